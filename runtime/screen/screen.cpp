#include "runtime/screen/screen.h"

#include <algorithm>

#include "runtime/screen/input_queue.h"
#include "runtime/system/system.h"
#include "runtime/text/cluster.h"
#include "runtime/text/cp437.h"
#include "runtime/text/unicode.h"
#include "runtime/text/width.h"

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

// The runs of cells below find the image once and work a row at a time:
// looking the image up per cell was most of the cost of opening and closing
// a window.
namespace {

// The offsets from `col` of the columns of [col, col + cols) on the screen.
struct Span {
    int from, to;
};
Span clip(const Image& i, int col, int cols) {
    return {std::max(0, 1 - col), std::min(cols, i.cols - col + 1)};
}
Cell* rowAt(Image& i, int row, int col) {
    return i.cells.data() + (row - 1) * i.cols + (col - 1);
}

}  // namespace

namespace {

// After cells [from, to) of a row were written: a wide character cut in half
// at either edge of the run shows as a blank.
void mendEdges(Image& i, int row, int from, int to) {
    Cell* r = rowAt(i, row, 1);
    if (from > 1 && r[from - 2].ch != kWideTail && cellWidth(r[from - 2].ch) == 2)
        r[from - 2] = Cell{U' ', r[from - 2].attr};
    if (to <= i.cols && r[to - 1].ch == kWideTail) r[to - 1] = Cell{U' ', r[to - 1].attr};
}

}  // namespace

namespace {

// Lays characters out from (row, col), taken from `next` until it has none
// or the next would take the text past `cells` cells, then blanks up to
// `cells` when `pad`: the same as laying out the text cut (and padded) first.
template <class Next>
int layOut(int row, int col, Next next, std::size_t cells, bool pad, std::uint8_t attr) {
    Image& i = img();
    if (row < 1 || row > i.rows) return col;
    Cell* r = rowAt(i, row, 1);
    int c = col;     // the next cell
    int placed = 0;  // the cell of the last character written, 0 for none
    const int first = std::max(col, 1);
    std::size_t used = 0;
    int letter = col;  // the cell of the last character that is no spacing mark
    char32_t ch;
    // A spacing mark that does not fit: its letter and the marks before it
    // show as blanks, never the letter without it.
    auto blankLetter = [&] {
        for (int k = std::max(letter, 1); k < c && k <= i.cols; ++k) r[k - 1] = Cell{U' ', attr};
        placed = 0;
    };
    while (next(ch)) {
        int w = cellWidth(ch);
        const bool spacingMark = w == 1 && isSpacingMark(ch);
        if (w > 0 && !spacingMark) letter = c;
        if (w == 0) {
            if (!isCombining(ch) || placed == 0) continue;
            Cell& base = r[placed - 1];
            for (char32_t& m : base.marks) {
                if (m == 0) {
                    m = ch;
                    break;
                }
            }
            continue;
        }
        if (used + static_cast<std::size_t>(w) > cells) {
            if (spacingMark) blankLetter();
            break;
        }
        used += static_cast<std::size_t>(w);
        if (c > i.cols) {
            if (spacingMark) blankLetter();
            used = cells;  // the rest lies off the screen
            break;
        }
        if (w == 2 && c + 1 > i.cols) {
            if (c >= 1) r[c - 1] = Cell{U' ', attr};
            placed = 0;
            ++c;
            used = cells;
            break;
        }
        if (c >= 1) {
            r[c - 1] = Cell{ch, attr};
            placed = c;
            if (w == 2) r[c] = Cell{kWideTail, attr};
        } else if (w == 2 && c == 0) {
            r[0] = Cell{U' ', attr};  // the left half lies off the screen
            placed = 0;
        } else {
            placed = 0;
        }
        c += w;
    }
    if (pad)
        for (; used < cells && c <= i.cols; ++used, ++c)
            if (c >= 1) r[c - 1] = Cell{U' ', attr};
    if (c > first) mendEdges(i, row, first, std::min(c, i.cols + 1));
    return c;
}

// The characters of a text, one at a time.
struct CharsOf {
    std::u32string_view text;
    std::size_t at = 0;
    bool operator()(char32_t& ch) {
        if (at == text.size()) return false;
        ch = text[at++];
        return true;
    }
};

// The characters of UTF-8 text as they are, decoded one at a time.
struct Utf8CharsOf {
    std::string_view utf8;
    bool operator()(char32_t& ch) {
        if (utf8.empty()) return false;
        auto b = static_cast<unsigned char>(utf8[0]);
        if (b < 0x80) {
            ch = b;
            utf8.remove_prefix(1);
        } else {
            utf8.remove_prefix(decodeUtf8(utf8, ch));
        }
        return true;
    }
};

}  // namespace

int putText(int row, int col, std::u32string_view text, std::uint8_t attr) {
    return layOut(row, col, CharsOf{text}, static_cast<std::size_t>(-1), false, attr);
}

int putTextCells(int row, int col, std::u32string_view text, std::size_t cells, std::uint8_t attr) {
    return layOut(row, col, CharsOf{text}, cells, true, attr);
}

int putRowCells(int row, int col, std::string_view utf8, std::size_t cells, std::uint8_t attr) {
    return layOut(row, col, Utf8CharsOf{utf8}, cells, true, attr);
}

int putText(int row, int col, std::string_view utf8, std::uint8_t attr) {
    return putText(row, col, fromUtf8Nfc(utf8), attr);
}

void markMono(int row, int col, int cols, Mono mono) {
    Image& i = img();
    if (row < 1 || row > i.rows) return;
    const Span s = clip(i, col, cols);
    Cell* cells = rowAt(i, row, col);
    for (int k = s.from; k < s.to; ++k) cells[k].mono = mono;
}

void fillCells(int row, int col, int rows, int cols, Cell c) {
    Image& i = img();
    const Span s = clip(i, col, cols);
    for (int r = std::max(row, 1); r < row + rows && r <= i.rows; ++r) {
        if (s.from < s.to) {
            std::fill(rowAt(i, r, col) + s.from, rowAt(i, r, col) + s.to, c);
            mendEdges(i, r, col + s.from, col + s.to);
        }
    }
}

void clearScreen(std::uint8_t attr) {
    Image& i = img();
    std::fill(i.cells.begin(), i.cells.end(), Cell{' ', attr});
}

SavedRect saveRect(int row, int col, int rows, int cols) {
    SavedRect saved{row, col, rows, cols, {}};
    if (rows <= 0 || cols <= 0) return saved;
    saved.cells.assign(static_cast<std::size_t>(rows * cols), Cell{});
    Image& i = img();
    const Span s = clip(i, col, cols);
    for (int r = std::max(row, 1); r < row + rows && r <= i.rows; ++r)
        if (s.from < s.to)
            std::copy(rowAt(i, r, col) + s.from, rowAt(i, r, col) + s.to,
                      saved.cells.begin() + (r - row) * cols + s.from);
    return saved;
}

void restoreRect(const SavedRect& saved) {
    Image& i = img();
    const Span s = clip(i, saved.col, saved.cols);
    for (int r = std::max(saved.row, 1); r < saved.row + saved.rows && r <= i.rows; ++r)
        if (s.from < s.to &&
            saved.cells.size() >= static_cast<std::size_t>(saved.rows * saved.cols))
            std::copy(saved.cells.begin() + (r - saved.row) * saved.cols + s.from,
                      saved.cells.begin() + (r - saved.row) * saved.cols + s.to,
                      rowAt(i, r, saved.col) + s.from);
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
