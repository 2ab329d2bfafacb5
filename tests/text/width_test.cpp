#include "runtime/text/width.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>

#include "runtime/text/unicode.h"

namespace {

TEST(Width, CellsOfEachKindOfCharacter) {
    struct Case {
        char32_t c;
        int cells;
    } cases[] = {
        {U'A', 1},    {U'é', 1},      {U'Ł', 1},  {U'Ω', 1},      {U'Ж', 1},          {U'ש', 1},
        {U'北', 2},   {U'최', 2},     {U'Ａ', 2}, {U'\u0301', 0}, {U'\u05B8', 0},     {U'\t', 0},
        {U'\x7F', 0}, {U'\u200B', 0}, {U'│', 1},  {U'█', 1},      {U'\U0001F600', 2},
    };
    for (const Case& c : cases) EXPECT_EQ(rt::cellWidth(c.c), c.cells) << std::hex << +c.c;
    EXPECT_TRUE(rt::isCombining(U'\u0301'));
    EXPECT_FALSE(rt::isCombining(U'e'));
    EXPECT_FALSE(rt::isCombining(U'\t'));
}

TEST(Width, TheAnswerDoesNotDependOnTheLocale) {
    // The width function never asks the C library, so a C locale changes
    // nothing (wcwidth would give -1 for every non-ASCII character there).
    setlocale(LC_ALL, "C");
    EXPECT_EQ(rt::cellsOfUtf8("北京 Łódź"), 9u);
}

TEST(Width, CutAndPadByCellsNeverSplitAWideCharacter) {
    struct Case {
        const char* text;
        std::size_t cells;
        const char* padded;
        const char* cut;
    } cases[] = {
        {"Acme", 6, "Acme  ", "Acme"},
        {"Acme Ltd", 4, "Acme", "Acme"},
        {"北京贸易", 5, "北京 ", "北京"},
        {"北京贸易", 4, "北京", "北京"},
        {"a北", 2, "a ", "a"},
        {"Cafe\u0301", 4, "Cafe\u0301", "Cafe\u0301"},
        {"", 3, "   ", ""},
        {"최유림", 1, " ", ""},
        {"a\xFF" "b", 3, "a\uFFFDb", "a\uFFFDb"},  // a stray byte shows, one cell
        {"a\tb\xE2\x82", 2, "a\tb", "a\tb"},   // a control takes none
        {"Øster │ Łódź", 9, "Øster │ Ł", "Øster │ Ł"},
        // A vowel sign that does not fit leaves its letter out too.
        {"abकि", 3, "ab ", "ab"},
        {"abकि", 4, "abकि", "abकि"},
        {"Acme Ltdकि", 9, "Acme Ltd ", "Acme Ltd"},  // after eight ASCII at once
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rt::padCutCellsUtf8(c.text, c.cells), c.padded) << c.text << " " << c.cells;
        EXPECT_EQ(rt::toUtf8(rt::padCutCells(rt::fromUtf8(c.text), c.cells)), c.padded);
        EXPECT_EQ(rt::columnUtf8(rt::fromUtf8(c.text), c.cells), c.padded);
        EXPECT_EQ(rt::cutCellsUtf8(c.text, c.cells), c.cut) << c.text << " " << c.cells;
        EXPECT_EQ(rt::cellsOfUtf8(rt::padCutCellsUtf8(c.text, c.cells)), c.cells);
    }
}

TEST(Width, DropCellsCutsAtTheLeftEdgeByCells) {
    struct Case {
        std::u32string text;
        std::size_t first;
        std::u32string rest;
    } cases[] = {
        {U"abc", 1, U"bc"},       {U"北京x", 2, U"京x"},
        {U"北京x", 1, U" 京x"},  // the right half of 北 is a blank
        {U"e\u0301fg", 1, U"fg"}, {U"ab", 5, U""},
        {U"कि x", 1, U"  x"},  // the vowel sign leaves a blank in its cell
    };
    for (const Case& c : cases)
        EXPECT_EQ(rt::toUtf8(rt::dropCells(c.text, c.first)), rt::toUtf8(c.rest))
            << rt::toUtf8(c.text) << " from " << c.first;
}

TEST(Unicode, Utf8RoundTripKeepsEveryCharacterAndShowsBadBytes) {
    const char* texts[] = {"Øster Fisk AS",    "Łódź",      "Ελληνικά Τρόφιμα ΑΕ",
                           "北京贸易有限公司", "שלום",      "Москва",
                           "최유림",           "\U0001F600"};
    for (const char* t : texts) EXPECT_EQ(rt::toUtf8(rt::fromUtf8(t)), t);
    EXPECT_EQ(rt::fromUtf8("S\xF8ren"), U"S\uFFFDren");
    EXPECT_EQ(rt::fromUtf8("\xE2\x82"), U"\uFFFD\uFFFD");
    EXPECT_EQ(rt::toUtf8(std::u32string(1, char32_t(0xD800))), "\uFFFD");
}

TEST(Unicode, NfcJoinsACombiningMarkWithItsBase) {
    EXPECT_EQ(rt::fromUtf8Nfc("Cafe\u0301"), U"Café");
    EXPECT_EQ(rt::fromUtf8Nfc("A\u030Angstro\u0308m"), U"Ångström");
    // A mark that has no composed form with its base stays after it.
    EXPECT_EQ(rt::fromUtf8Nfc("q\u0301"), U"q\u0301");
    EXPECT_EQ(rt::fromUtf8Nfc("plain"), U"plain");
}

TEST(Unicode, InertCharactersAreThoseNfcNeverChanges) {
    // Below the combining marks every character is taken as inert without
    // asking ICU: ICU must agree.
    for (UChar32 c = 0; c < 0x300; ++c)
        ASSERT_TRUE(u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK) == UNORM_YES &&
                    u_getCombiningClass(c) == 0)
            << std::hex << c;
    for (char32_t c : {U'é', U'│', U'Ж', U'北', U'\uFFFD', U'\U0001F600'}) EXPECT_TRUE(rt::nfcInert(c));
    // A mark, a sign NFC replaces, a Hangul vowel that joins the consonant
    // before it, a mark that joins nothing but is reordered.
    for (char32_t c : {U'\u0301', U'\u212B', U'\u1161', U'\u0323', char32_t(0x110000)})
        EXPECT_FALSE(rt::nfcInert(c)) << std::hex << +c;
}

}  // namespace
