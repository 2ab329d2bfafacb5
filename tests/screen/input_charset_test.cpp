#include "runtime/screen/input_charset.h"

#include <gtest/gtest.h>

#include <string>

namespace rt {
namespace {

TEST(InputCharset, TypedBytesOfTheLocaleBecomeUtf8) {
    CharsetToUtf8 latin1("ISO-8859-1");
    ASSERT_TRUE(latin1.ok());
    // Letters convert, escape sequences pass as they are.
    EXPECT_EQ(latin1.convert("M\xFCller \x1b[A\xE9"), "Müller \x1b[Aé");
    CharsetToUtf8 latin9("ISO-8859-15");
    EXPECT_EQ(latin9.convert("\xA4"), "€");

    // A character of a multibyte set cut between two reads waits for the
    // rest; a byte that is none is dropped and what follows it kept.
    CharsetToUtf8 euc("EUC-JP");
    ASSERT_TRUE(euc.ok());
    EXPECT_EQ(euc.convert("a\xC6"), "a");
    EXPECT_EQ(euc.convert("\xFC"
                          "b"),
              "日b");
    EXPECT_EQ(euc.convert("\xFF"
                          "c"),
              "c");

    EXPECT_FALSE(CharsetToUtf8("NO-SUCH-CHARSET").ok());
}

TEST(InputCharset, Utf8AndAsciiLocalesAreReadAsUtf8) {
    for (const char* set : {"UTF-8", "utf8", "ANSI_X3.4-1968", ""})
        EXPECT_TRUE(inputIsUtf8(set)) << set;
    for (const char* set : {"ISO-8859-1", "KOI8-R", "EUC-JP"})
        EXPECT_FALSE(inputIsUtf8(set)) << set;
}

}  // namespace
}  // namespace rt
