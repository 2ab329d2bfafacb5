#include "runtime/text/picture.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kMobile = "P(###) ###-####P";
constexpr const char* kFax = "p(###) ###-####p";
constexpr const char* kVoice = "p(###) ###-####pb";
constexpr const char* kZip = "P#####-####P";

TEST(Picture, Widths) {
    struct Case {
        const char* picture;
        std::size_t width;
    } cases[] = {
        {"s30", 30},   {"s2", 2},   {"n3", 3},     {"n6", 6},  {"d1", 8}, {"t1", 5},
        {kMobile, 14}, {kFax, 14},  {kVoice, 14},  {kZip, 10}, {"", 0},   {"x9", 0},
        {"s", 0},      {"P###", 0}, {"p###pq", 0}, {"d2", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(rt::pictureWidth(c.picture), c.width) << c.picture;
}

TEST(Picture, FormatTable) {
    struct Case {
        const char* value;
        const char* picture;
        const char* out;
    } cases[] = {
        // Patterns: digits fill the '#' cells, right-aligned like a number
        // unless they fill the first groups exactly; no digit is made up.
        {"5551234567", kMobile, "(555) 123-4567"},
        {"5551234567", kVoice, "(555) 123-4567"},
        {"(555) 123-4567", kFax, "(555) 123-4567"},   // already laid out
        {"555.123.4567", kMobile, "(555) 123-4567"},  // other characters ignored
        {"5551234", kMobile, "(   ) 555-1234"},
        {"330555", kMobile, "(330) 555-    "},
        {"(330) 555-    ", kMobile, "(330) 555-    "},  // typed in part, shown as typed
        {"15551234567", kMobile, "(555) 123-4567"},  // the rightmost digits stay
        {"123456789", kZip, "12345-6789"},
        {"012345678", kZip, "01234-5678"},
        {"44308", kZip, "44308-    "},  // written without the hyphen by another tool
        {"44308-    ", kZip, "44308-    "},
        {"4430", kZip, "     -4430"},
        // An empty number is blank in every pattern; zero only with 'b'.
        {"", kMobile, "              "},
        {"              ", kFax, "              "},
        {"(   )    -    ", kMobile, "              "},
        {"", kZip, "          "},
        {"0", kVoice, "              "},
        {"(000) 000-0000", kVoice, "              "},
        {"0", kMobile, "(   )    -   0"},
        {"10", "p(#)pb", "   "},      // zero is what shows, after the cut
        {"555", "P1-###P", "1-555"},  // digits among the literals
        {"1-555", "P1-###P", "1-555"},
        // Strings cut or pad.
        {"Acme", "s6", "Acme  "},
        {"Acme Industries", "s4", "Acme"},
        // Numbers right-align; too wide shows '#'.
        {"7", "n3", "  7"},
        {"123456", "n6", "123456"},
        {"-12", "n3", "-12"},
        {"1000", "n3", "###"},
        {"0", "n3", "  0"},
        {"", "n3", "   "},
        // Dates from day numbers; 0 is no date.
        {"4", "d1", "01/01/01"},
        {"72746", "d1", "02/29/00"},
        {"72686", "d1", "12/31/99"},
        {"36222", "d1", "03/01/00"},  // 1900 had no February 29
        {"81638", "d1", "07/04/24"},
        {"0", "d1", "        "},
        {"", "d1", "        "},
        {"-5", "d1", "        "},
        // Times: hundredths since midnight plus one; 0 is no time.
        {"1", "t1", "00:00"},
        {"6001", "t1", "00:01"},
        {"4500001", "t1", "12:30"},
        {"8640000", "t1", "23:59"},
        {"0", "t1", "     "},
        {"8640001", "t1", "     "},
        // A picture we do not know leaves the text alone.
        {"as is", "", "as is"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rt::formatPicture(c.value, c.picture), c.out)
            << '"' << c.value << "\" through " << c.picture;
    }
}

TEST(Picture, DeformatTable) {
    struct Case {
        const char* text;
        const char* picture;
        const char* value;
    } cases[] = {
        {"(555) 123-4567", kMobile, "5551234567"},
        {"(000) 555-1234", kVoice, "0005551234"},
        {"(555) x12-34z7", kFax, "55512347"},
        {"              ", kFax, ""},
        {"01234-5678", kZip, "012345678"},
        {"1-555", "P1-###P", "555"},  // laid out by this pattern: its cells only
        {"1555", "P1-###P", "1555"},
        {"  7", "n3", "7"},
        {"007", "n3", "7"},
        {" -5", "n6", "-5"},
        {"   ", "n3", ""},
        {"1,234", "n6", "1234"},
        {"02/29/00", "d1", "72746"},
        {"12/31/99", "d1", "72686"},
        {"1/1/1801", "d1", "4"},
        {"02/29/99", "d1", ""},  // not a real date
        {"13/01/99", "d1", ""},
        {"        ", "d1", ""},
        {"00:00", "t1", "1"},
        {"12:30", "t1", "4500001"},
        {"24:00", "t1", ""},
        {"12:60", "t1", ""},
        {"Acme  ", "s6", "Acme  "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rt::deformatPicture(c.text, c.picture), c.value)
            << '"' << c.text << "\" through " << c.picture;
    }
}

// What the company file stores: a phone typed through the form's picture is
// taken out and laid out through the stored picture, filling 14 characters.
TEST(Picture, StoredFormRoundTrips) {
    const char* typed[] = {"(555) 123-4567", "(000) 555-1234", "(999) 999-9999", ""};
    const char* pictures[] = {kMobile, kFax, kVoice};
    for (const char* pic : pictures) {
        for (const char* t : typed) {
            std::string stored = rt::formatPicture(rt::deformatPicture(t, kMobile), pic);
            ASSERT_EQ(stored.size(), 14u) << t << " via " << pic;
            EXPECT_EQ(rt::formatPicture(rt::deformatPicture(stored, pic), pic), stored)
                << t << " via " << pic;
            EXPECT_EQ(stored, *t ? std::string(t) : std::string(14, ' ')) << t << " via " << pic;
        }
    }
    // A browse row shows the voice number again through the mobile picture.
    std::string voice = rt::formatPicture("", kVoice);
    EXPECT_EQ(rt::formatPicture(rt::deformatPicture(voice, kVoice), kMobile), std::string(14, ' '));
    // Dates of the two-digit years' window and times come back as the numbers
    // they were made from.
    for (long day : {54425L, 72686L, 72746L, 81638L, 90949L}) {
        std::string n = std::to_string(day);
        EXPECT_EQ(rt::deformatPicture(rt::formatPicture(n, "d1"), "d1"), n) << day;
    }
    for (long t : {1L, 6001L, 4500001L, 8634001L}) {
        std::string n = std::to_string(t);
        EXPECT_EQ(rt::deformatPicture(rt::formatPicture(n, "t1"), "t1"), n) << t;
    }
}

TEST(Picture, CompleteIsEmptyFullOrTheShortForm) {
    struct Case {
        const char* text;
        const char* picture;
        std::size_t shortDigits;
        bool complete;
    } cases[] = {
        {"          ", kZip, 5, true},      {"12345-6789", kZip, 5, true},
        {"44308-    ", kZip, 5, true},      {"44308", kZip, 5, true},
        {"44308-    ", kZip, 0, false},     {"4430 -    ", kZip, 5, false},
        {"44308-67  ", kZip, 5, false},     {"     -6789", kZip, 5, false},
        {"(330) 555-1234", kMobile, 0, true}, {"(330) 555-    ", kMobile, 0, false},
        {"5551234", kMobile, 0, false},     {"3305551234", kMobile, 0, true},
        {"anything", "s20", 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt::patternComplete(c.text, c.picture, c.shortDigits), c.complete)
            << '"' << c.text << "\" through " << c.picture << " short " << c.shortDigits;
}

TEST(Picture, PrintedWithoutTheEmptyPart) {
    struct Case {
        const char* stored;
        const char* printed;
    } cases[] = {
        {"44308-    ", "44308"},     {"12345-6789", "12345-6789"}, {"44308     ", "44308"},
        {"          ", ""},          {"K1A 0B6   ", "K1A 0B6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt::patternPrinted(c.stored, kZip), c.printed) << '"' << c.stored << '"';
    EXPECT_EQ(rt::patternPrinted("(330) 555-1234", kMobile), "(330) 555-1234");
}

TEST(Picture, MaskTellsDigitCellsFromLiterals) {
    EXPECT_EQ(rt::pictureMask(kMobile), "(###) ###-####");
    EXPECT_EQ(rt::pictureMask(kVoice), "(###) ###-####");
    EXPECT_EQ(rt::pictureMask(kZip), "#####-####");
    EXPECT_EQ(rt::pictureMask("d1"), "##/##/##");
    EXPECT_EQ(rt::pictureMask("t1"), "##:##");
    EXPECT_EQ(rt::pictureMask("n3"), "###");
    EXPECT_EQ(rt::pictureMask("s20"), "");
    // The literals of the mask are those of every laid-out text.
    std::string mask = rt::pictureMask(kMobile), text = rt::formatPicture("5551234567", kMobile);
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (mask[i] == '#')
            EXPECT_TRUE(text[i] >= '0' && text[i] <= '9') << i;
        else
            EXPECT_EQ(text[i], mask[i]) << i;
    }
}

}  // namespace
