/*
 * Checks helpers for blank-padded text, comparing whole strings so that a lost or misplaced blank
 * fails.
 */
#include "runtime/text/strings.h"

#include <gtest/gtest.h>

namespace {

// "ab" in 5 leaves three blanks, one before and two after; text wider than the field keeps its
// left end.
TEST(Strings, CentreGivesTheOddBlankToTheRight) {
    struct Case {
        const char* in;
        std::size_t width;
        const char* out;
    } cases[] = {
        {"ab", 5, " ab  "},      {"ab", 6, "  ab  "},
        {"   ab  ", 5, " ab  "},  // surrounding blanks do not count
        {"abcdef", 4, "abcd"},   {"", 3, "   "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rt::centre(c.in, c.width), c.out) << '"' << c.in << "\" in " << c.width;
}

TEST(Strings, PadCutAndLeftJustifyKeepTheWidth) {
    EXPECT_EQ(rt::padCut("abc", 5), "abc  ");
    EXPECT_EQ(rt::padCut("abcdef", 3), "abc");
    EXPECT_EQ(rt::padCut("", 2), "  ");
    // The two leading blanks move to the end, so the length stays five.
    EXPECT_EQ(rt::leftJustify("  ab "), "ab   ");
}

// Blanks may surround the number but not split it; at least one digit is needed.
TEST(Strings, IsNumeric) {
    struct Case {
        const char* in;
        bool numeric;
    } cases[] = {
        {"42", true},     {" -3.5 ", true}, {"+7", true},   {".5", true},
        {"5.", true},     {"", false},      {"   ", false}, {"-", false},
        {"1.2.3", false}, {"12a", false},   {"1 2", false}, {".", false},
    };
    for (const auto& c : cases) EXPECT_EQ(rt::isNumeric(c.in), c.numeric) << '"' << c.in << '"';
}

}  // namespace
