#include "runtime/screen/screen.h"

#include <algorithm>

#include "runtime/screen/input_queue.h"
#include "runtime/system/system.h"

namespace rt {
namespace {

struct Image {
    bool ready = false;
    const Terminal* owner = nullptr;  // the back end the image was made for
    int rows = 25, cols = 80;
    std::vector<Cell> cells;
    int curRow = 0, curCol = 0;
};

Image& img() {
    static Image i;
    // A new back end (each test installs one) starts a fresh image and input.
    if (!i.ready || i.owner != &terminal()) {
        i.owner = &terminal();
        clearQueuedEvents();
        i.rows = terminal().rows();
        i.cols = terminal().cols();
        if (i.rows <= 0) i.rows = 25;
        if (i.cols <= 0) i.cols = 80;
        i.cells.assign(static_cast<std::size_t>(i.rows * i.cols), Cell{});
        i.ready = true;
    }
    return i;
}

bool inside(const Image& i, int row, int col) {
    return row >= 1 && row <= i.rows && col >= 1 && col <= i.cols;
}

}  // namespace

int screenRows() {
    return img().rows;
}
int screenCols() {
    return img().cols;
}

Cell cellAt(int row, int col) {
    Image& i = img();
    if (!inside(i, row, col)) return {};
    return i.cells[(row - 1) * i.cols + (col - 1)];
}

void putCell(int row, int col, Cell c) {
    Image& i = img();
    if (inside(i, row, col)) i.cells[(row - 1) * i.cols + (col - 1)] = c;
}

// The runs of cells below find the image once: looking it up per cell was
// most of the cost of opening and closing a window.
void putText(int row, int col, std::string_view cp437, std::uint8_t attr) {
    Image& i = img();
    if (row < 1 || row > i.rows) return;
    // The part of the text that falls on the row.
    const long first = std::max(0L, 1L - col);
    const long last =
        std::min(static_cast<long>(cp437.size()), static_cast<long>(i.cols) - col + 1);
    Cell* out = i.cells.data() + (row - 1) * i.cols + (col - 1);
    for (long k = first; k < last; ++k) out[k] = Cell{static_cast<std::uint8_t>(cp437[k]), attr};
}

void fillCells(int row, int col, int rows, int cols, Cell c) {
    Image& i = img();
    for (int r = row; r < row + rows; ++r)
        for (int k = col; k < col + cols; ++k)
            if (inside(i, r, k)) i.cells[(r - 1) * i.cols + (k - 1)] = c;
}

void clearScreen(std::uint8_t attr) {
    Image& i = img();
    std::fill(i.cells.begin(), i.cells.end(), Cell{' ', attr});
}

SavedRect saveRect(int row, int col, int rows, int cols) {
    SavedRect s{row, col, rows, cols, {}};
    s.cells.reserve(static_cast<std::size_t>(std::max(0, rows * cols)));
    Image& i = img();
    for (int r = row; r < row + rows; ++r)
        for (int k = col; k < col + cols; ++k)
            s.cells.push_back(inside(i, r, k) ? i.cells[(r - 1) * i.cols + (k - 1)] : Cell{});
    return s;
}

void restoreRect(const SavedRect& s) {
    Image& i = img();
    std::size_t n = 0;
    for (int r = s.row; r < s.row + s.rows; ++r)
        for (int k = s.col; k < s.col + s.cols; ++k, ++n)
            if (inside(i, r, k)) i.cells[(r - 1) * i.cols + (k - 1)] = s.cells[n];
}

void placeCursor(int row, int col) {
    img().curRow = row;
    img().curCol = col;
}
void hideCursor() {
    img().curRow = 0;
}
int cursorRow() {
    return img().curRow;
}
int cursorCol() {
    return img().curCol;
}

void refresh() {
    Image& i = img();
    terminal().draw(i.cells, i.curRow - 1, i.curCol - 1);
}

char displayQuery() {
    return terminal().canShow50() ? 'Z' : ' ';
}

bool setScreenRows(int rows) {
    if (rows != 25 && rows != 50) return false;
    if (rows == 50 && !terminal().canShow50()) return false;
    terminal().setRows(rows);
    Image& i = img();
    i.rows = rows;
    i.cells.assign(static_cast<std::size_t>(i.rows * i.cols), Cell{});
    refresh();
    return true;
}

int runCommand(const std::vector<std::string>& argv) {
    terminal().suspend();
    int status = runProgram(argv);
    terminal().resume();
    refresh();
    return status;
}

void resetScreen() {
    img().ready = false;
}

}  // namespace rt
