#include "runtime/text/fixed.h"

#include <gtest/gtest.h>

#include "app/data_files.h"

namespace {

TEST(Fixed, HoldsNCharactersOfAnyScript) {
    struct Case {
        const char* in;
        const char* trimmed;  // what a Fixed<8> keeps
    } cases[] = {
        {"Acme", "Acme"},
        {"Łódź", "Łódź"},
        {"Ελληνικά Τρόφιμα", "Ελληνικά"},
        {"北京贸易有限公司", "北京贸易有限公司"},
        {"최유림", "최유림"},
        {"שלום עולם", "שלום עול"},
        {"Cafe\u0301", "Café"},            // NFC: one character
        {"S\xF8ren", "S\uFFFDren"},        // a stray byte stays visible
        {"AcmeLtd\u0301x", "AcmeLtd\u0301"}, // the mark joins before the cut
        {"AcmeLtde\u0301", "AcmeLtdé"},   // the mark after the cut joins the last
        {"\u212B", "Å"},                   // a sign NFC replaces by the letter
        {"q\u0307\u0323", "q\u0323\u0307"},  // marks put in their canonical order
        {"\u1112\u1161\u11AB", "한"},       // Hangul letters joined to a syllable
    };
    for (const auto& c : cases) {
        rt::Fixed<8> f = c.in;
        EXPECT_EQ(f.trimmed(), c.trimmed) << c.in;
        EXPECT_EQ(f.chars().size(), 8u);
        EXPECT_EQ(f.str().substr(0, f.trimmed().size()), c.trimmed);
    }
}

// What a field of 8 characters cannot hold, counted as it would hold it.
TEST(Fixed, CountsATextLongerThanItsField) {
    struct Case {
        const char* in;
        std::size_t beyond;
    } cases[] = {
        {"Acme", 0},
        {"Ελληνικά Τρόφιμα", 16},
        {"AcmeLtde\u0301", 0},  // nine code points, eight after NFC
        {"Acme Ltd      ", 0},   // trailing blanks are no text
        {"Acme Ltd.", 9},
    };
    for (const auto& c : cases) EXPECT_EQ(rt::charsBeyond(c.in, 8), c.beyond) << c.in;
}

TEST(Fixed, ComparesIgnoringTrailingBlanks) {
    rt::Fixed<10> f = "Müller";
    EXPECT_TRUE(f == "Müller");
    EXPECT_TRUE(f == "Müller   ");
    EXPECT_TRUE(f == "Mu\u0308ller");  // the same text decomposed
    EXPECT_FALSE(f == "Muller");
    EXPECT_FALSE(f == "Müller Ltd");
    rt::Fixed<6> g = f;
    EXPECT_TRUE(g == f);
    EXPECT_TRUE(rt::Fixed<4>().blank());
    g.clear();
    EXPECT_TRUE(g.blank());
    EXPECT_EQ(g.str(), "      ");
}

TEST(Fixed, ARecordIsItsCharacters) {
    EXPECT_EQ(sizeof(CompanyRecord), 218 * sizeof(char32_t));
    KEM.COMPANYNAME = "北京贸易有限公司";
    EXPECT_EQ(KEM.COMPANYNAME.data[0], U'北');
    EXPECT_EQ(KEM.COMPANYNAME.data[8], U' ');
    EXPECT_EQ(rt::fitChars("Ελληνικά", 4), "Ελλη");
}

}  // namespace
