// The runs of cells (putText, fillCells, saveRect, restoreRect) against the
// image cell by cell, for rectangles inside, across every edge of and beyond
// the screen: each touches exactly the cells of its rectangle on the screen.
#include <gtest/gtest.h>

#include <string>

#include "runtime/screen/screen.h"
#include "runtime/screen/scripted_terminal.h"
#include "runtime/text/unicode.h"
#include "runtime/text/width.h"

using namespace rt;

namespace {

struct Rect {
    int row, col, rows, cols;
    bool has(int r, int c) const {
        return r >= row && r < row + rows && c >= col && c < col + cols;
    }
};

const Rect kRects[] = {
    {3, 5, 4, 10},    // inside
    {1, 1, 25, 80},   // the whole screen
    {-2, -3, 5, 6},   // across the top left corner
    {23, 76, 6, 9},   // across the bottom right corner
    {10, 79, 2, 40},  // across the right edge
    {0, 20, 1, 5},    // above the screen
    {26, 1, 2, 80},   // below it
    {5, 81, 3, 3},    // right of it
    {5, 5, 0, 4},     // empty
};

// A different cell everywhere.
Cell pattern(int r, int c) {
    return Cell{static_cast<std::uint8_t>((r * 80 + c) % 251), static_cast<std::uint8_t>(r)};
}

class ScreenCellsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        installScriptedTerminal(25);
        resetScreen();
    }
    void paint() {
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c) putCell(r, c, pattern(r, c));
    }
    // Every cell is `inside` within the rectangle and `outside` elsewhere.
    template <class In, class Out>
    void expectCells(const Rect& x, In inside, Out outside) {
        for (int r = 1; r <= 25; ++r)
            for (int c = 1; c <= 80; ++c)
                ASSERT_EQ(cellAt(r, c), x.has(r, c) ? inside(r, c) : outside(r, c))
                    << "cell " << r << "," << c;
    }
};

TEST_F(ScreenCellsTest, RunsTouchTheirRectangleOnTheScreenAndNothingElse) {
    const Cell blank{' ', 0x07}, mark{'X', 0x4F};
    for (const Rect& x : kRects) {
        SCOPED_TRACE(testing::Message()
                     << "rect " << x.row << "," << x.col << " " << x.rows << "x" << x.cols);
        paint();
        SavedRect saved = saveRect(x.row, x.col, x.rows, x.cols);
        ASSERT_EQ(saved.cells.size(), static_cast<std::size_t>(x.rows * x.cols));
        std::size_t n = 0;
        for (int r = x.row; r < x.row + x.rows; ++r)
            for (int c = x.col; c < x.col + x.cols; ++c, ++n)
                ASSERT_EQ(saved.cells[n], cellAt(r, c)) << "saved " << r << "," << c;

        clearScreen();
        restoreRect(saved);
        expectCells(x, pattern, [&](int, int) { return blank; });

        paint();
        fillCells(x.row, x.col, x.rows, x.cols, mark);
        expectCells(
            x, [&](int, int) { return mark; }, pattern);

        // Text on the rectangle's first row: its characters where they fall.
        paint();
        std::string text;
        for (int k = 0; k < x.cols; ++k) text += static_cast<char>('a' + k % 26);
        putText(x.row, x.col, text, 0x1E);
        const Rect line{x.row, x.col, x.cols > 0 ? 1 : 0, x.cols};
        expectCells(
            line,
            [&](int, int c) {
                return Cell{static_cast<std::uint8_t>(text[c - x.col]), 0x1E};
            },
            pattern);
    }
}

}  // namespace

namespace {

// The row's text as the terminal shows it, from column `col` (1-based) over
// `cells` cells.
std::string shown(int row, int col, int cells) {
    refresh();
    auto& t = static_cast<ScriptedTerminal&>(terminal());
    return t.text(row - 1, col - 1, cells);
}

TEST_F(ScreenCellsTest, TextTakesItsCellsWideCharactersTwoMarksNone) {
    struct Case {
        const char* name;
        int col;
        const char* text;
        int next;           // the column after the text
        const char* reads;  // columns 1 to 10
    } cases[] = {
        {"ASCII", 1, "Acme", 5, "Acme      "},
        {"wide", 2, "北京", 6, "x北京xxxxx"},
        {"a combining mark stays with its base", 1, "q\u0301r", 3, "q\u0301rxxxxxxxx"},
        {"controls take no cell", 1, "a\tb", 3, "abxxxxxxxx"},
        {"every mark of a cluster shows", 1, "q\u0301\u0302\u0303r", 3,
         "q\u0301\u0302\u0303rxxxxxxxx"},
        {"a spacing mark takes a cell", 1, "कि", 3, "किxxxxxxxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fillCells(1, 1, 1, 80, Cell{U'x', 0x07});
        if (std::string(c.name) == "ASCII") fillCells(1, 1, 1, 80, Cell{U' ', 0x07});
        EXPECT_EQ(putText(1, c.col, c.text, 0x1E), c.next);
        EXPECT_EQ(shown(1, 1, 10), c.reads);
    }
}

TEST_F(ScreenCellsTest, AWideCharacterIsNeverSplit) {
    // At the right edge a blank takes the half cell that is left.
    fillCells(2, 1, 1, 80, Cell{U'x', 0x07});
    EXPECT_EQ(putText(2, 79, "a北", 0x1E), 81);
    EXPECT_EQ(shown(2, 77, 4), "xxa ");
    // Writing over one half of a wide character blanks its other half.
    putText(3, 1, "北京贸", 0x07);
    putText(3, 2, "a", 0x07);  // over 北's right half
    putText(3, 5, "b", 0x07);  // over 贸's left half
    EXPECT_EQ(shown(3, 1, 6), " a京b ");
    fillCells(4, 1, 1, 80, Cell{U' ', 0x07});
    putText(4, 1, "최유림", 0x07);
    fillCells(4, 3, 1, 1, Cell{U'-', 0x07});  // 유's left half
    EXPECT_EQ(shown(4, 1, 6), "최- 림");
    fillCells(4, 6, 1, 1, Cell{U'-', 0x07});  // 림's right half
    EXPECT_EQ(shown(4, 1, 6), "최-  -");
}

TEST_F(ScreenCellsTest, ASpacingMarkIsNeverCutFromItsLetter) {
    // Where the vowel sign does not fit, its letter is left out with it: at
    // the end of a width and at the right edge of the screen.
    fillCells(1, 1, 1, 80, Cell{U'x', 0x07});
    EXPECT_EQ(putTextCells(1, 1, U"abकि", 3, 0x1E), 4);
    EXPECT_EQ(shown(1, 1, 5), "ab xx");
    EXPECT_EQ(putTextCells(1, 1, U"aकिि", 3, 0x1E), 4);
    EXPECT_EQ(shown(1, 1, 5), "a  xx");
    EXPECT_EQ(putRowCells(1, 1, "abकि", 4, 0x1E), 5);
    EXPECT_EQ(shown(1, 1, 5), "abकिx");
    fillCells(2, 1, 1, 80, Cell{U'x', 0x07});
    putText(2, 78, U"aकि", 0x1E);
    EXPECT_EQ(shown(2, 77, 4), "xaकि");
    fillCells(2, 1, 1, 80, Cell{U'x', 0x07});
    putText(2, 79, U"aकि", 0x1E);
    EXPECT_EQ(shown(2, 78, 3), "xa ");
}

TEST_F(ScreenCellsTest, TextLaidOutToAWidthIsTheTextCutOrPadded) {
    // putTextCells and putRowCells lay the text out in place; every cell and
    // the column they return are those of putText over the text cut or
    // padded first.
    struct Case {
        int col;
        const char* text;
        std::size_t cells;
    } cases[] = {
        {3, "Acme", 8},       {3, "Acme Ltd", 4},  {5, "北京贸易", 5},   {1, "q\u0301rs", 2},
        {-2, "abcdef", 6},    {0, "北京x", 4},      {75, "ab", 10},      {78, "a北京", 5},
        {79, "北", 1},         {80, "", 3},          {2, "a\tb", 3},      {81, "xy", 2},
        {1, "abकि", 3},        {1, "abकि x", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " at " + std::to_string(c.col));
        const std::u32string text = fromUtf8(c.text);
        paint();
        putText(4, 1, "北京贸易北京贸易北京贸易北京贸易北京贸易北京贸易北京贸易北京贸易北京贸易北京贸易", 0x07);
        const int wantNext = putText(4, c.col, padCutCells(text, c.cells), 0x1E);
        std::vector<Cell> want;
        for (int col = 1; col <= 80; ++col) want.push_back(cellAt(4, col));
        for (bool utf8 : {false, true}) {
            SCOPED_TRACE(utf8 ? "from UTF-8" : "from characters");
            paint();
            putText(4, 1, "北京贸易北京贸易北京贸易北京贸易北京贸易北京贸易北京贸易北京贸易北京贸易北京贸易", 0x07);
            EXPECT_EQ(utf8 ? putRowCells(4, c.col, c.text, c.cells, 0x1E)
                           : putTextCells(4, c.col, text, c.cells, 0x1E),
                      wantNext);
            for (int col = 1; col <= 80; ++col)
                ASSERT_EQ(cellAt(4, col), want[col - 1]) << "column " << col;
        }
    }
}

}  // namespace
