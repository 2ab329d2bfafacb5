/*
 * Checks the conversions between code page 437 bytes, Unicode and UTF-8, the upper-casing of such
 * bytes, and the fixed-length strings that pad with blanks.
 */
#include "runtime/text/cp437.h"

#include <gtest/gtest.h>

#include "runtime/text/fixed.h"

namespace {

TEST(Cp437, EveryByteRoundTripsThroughUnicode) {
    // Byte 0 is left out; the graphic bytes below 0x20 are included.
    for (int c = 1; c < 256; ++c) {
        auto back = rt::unicodeToCp437(rt::cp437ToUnicode(static_cast<std::uint8_t>(c)));
        ASSERT_TRUE(back.has_value()) << "byte " << c;
        EXPECT_EQ(*back, c) << "byte " << c;
    }
}

TEST(Cp437, GlyphsOfTheControlRangeAndLines) {
    struct Case {
        std::uint8_t byte;
        const char* utf8;
    } cases[] = {
        {0x01, "☺"}, {0x03, "♥"}, {0x0D, "♪"}, {0x10, "►"}, {0x7F, "⌂"},
        {0xB0, "░"}, {0xB3, "│"}, {0xC4, "─"}, {0xDB, "█"}, {0xDC, "▄"},
        {0x81, "ü"}, {0xE1, "ß"}, {0xFF, "\u00a0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rt::cp437ToUtf8(std::string(1, static_cast<char>(c.byte))), c.utf8)
            << "byte " << int(c.byte);
        EXPECT_EQ(rt::utf8ToCp437(c.utf8), std::string(1, static_cast<char>(c.byte)))
            << "byte " << int(c.byte);
    }
}

TEST(Cp437, CharacterOutsideTheSetIsRefused) {
    std::string out;
    EXPECT_FALSE(rt::utf8ToCp437("a€b", out));
    // One '?' replaces the whole character, although the euro sign takes three bytes in UTF-8.
    EXPECT_EQ(out, "a?b");
    EXPECT_FALSE(rt::utf8ToCp437("\xff", out));  // not UTF-8 at all
    EXPECT_TRUE(rt::utf8ToCp437("Zürich", out));
    EXPECT_EQ(out, "Z\x81rich");
}

TEST(Cp437, UpperCaseCoversAccentedLetters) {
    EXPECT_EQ(rt::cp437Upper(rt::utf8ToCp437("acme äöü ñ é ç å æ")),
              rt::utf8ToCp437("ACME ÄÖÜ Ñ É Ç Å Æ"));
    // The code page has no capitals for these accented letters, so they fall back to the plain
    // letter, while ä above becomes Ä.
    EXPECT_EQ(rt::cp437Upper(rt::utf8ToCp437("âàá êëè ïîìí ôòó ûùú ÿ")),
              "AAA EEE IIII OOO UUU Y");
    EXPECT_EQ(rt::cp437Upper("1-2 \xb3\xc4"), "1-2 \xb3\xc4");  // lines stay lines
}

TEST(Fixed, AssignCutsOrPadsAndComparisonIgnoresTrailingBlanks) {
    rt::Fixed<5> f = "ab";
    EXPECT_EQ(f.str(), "ab   ");
    f = "abcdefg";
    EXPECT_EQ(f.str(), "abcde");
    EXPECT_EQ(f.trimmed(), "abcde");
    rt::Fixed<8> g = "ab";
    rt::Fixed<5> h = "ab";
    // Lengths 8 and 5 differ only in trailing blanks, so they compare equal.
    EXPECT_TRUE(g == h);
    EXPECT_TRUE(h == "ab ");
    EXPECT_FALSE(h == "abc");
    // The source holds "ab" and six blanks; the first three characters remain.
    rt::Fixed<3> cut = g;  // assignment between lengths cuts
    EXPECT_EQ(cut.str(), "ab ");
}

}  // namespace
