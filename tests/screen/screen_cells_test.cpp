// The runs of cells (putText, fillCells, saveRect, restoreRect) against the
// image cell by cell, for rectangles inside, across every edge of and beyond
// the screen: each touches exactly the cells of its rectangle on the screen.
#include <gtest/gtest.h>

#include <string>

#include "runtime/screen/screen.h"
#include "runtime/screen/scripted_terminal.h"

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
