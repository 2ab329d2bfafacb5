// The terminal back end: the one small interface between the screen services
// and a real or scripted terminal. The screen services keep an 80-column
// image of cells (a character and a PC text attribute) and hand the whole
// image to the back end, which shows what changed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace rt {

// How a cell shows on a terminal without colours: by its colour (reverse
// video on a light background), plain, or in reverse video as the highlight
// of a list or menu, whatever its colour.
enum class Mono : std::uint8_t { kByColour, kPlain, kHighlight };

// The right half of a wide character: the cell after the one that holds it.
inline constexpr char32_t kWideTail = 0xFFFFFFFF;

// One cell: a character with the combining marks that stay with it (as NFC
// leaves them; unused marks are 0), or kWideTail. Four marks are as many as
// a terminal's cell takes through the terminal library; the stored text
// keeps any more.
inline constexpr int kCellMarks = 4;
struct Cell {
    char32_t ch = U' ';
    std::uint8_t attr = 0x07;  // background in the high four bits
    Mono mono = Mono::kByColour;
    char32_t marks[kCellMarks] = {0, 0, 0, 0};
    bool operator==(const Cell&) const = default;
};

struct InputEvent {
    enum Kind { kKey, kMouse, kResize, kNone, kPaste } kind = kNone;
    int key = 0;  // a key code (keys.h); for kMouse one of kMouse*Key
    int row = 0;  // for kMouse: 0-based cell of the screen image
    int col = 0;
    // For kPaste: the pasted text, UTF-8, with "\n" for each line end and
    // no control characters or escape sequences left in it.
    std::string text;

    InputEvent() = default;
    InputEvent(Kind k, int keyCode, int r, int c, std::string pasted = {})
        : kind(k), key(keyCode), row(r), col(c), text(std::move(pasted)) {}
};

class Terminal {
  public:
    virtual ~Terminal() = default;

    // The screen image's size: 80 columns and 25 or 50 rows.
    virtual int rows() const = 0;
    virtual int cols() const = 0;
    // True when the terminal can show 50 rows.
    virtual bool canShow50() const = 0;
    virtual void setRows(int rows) = 0;

    // Shows the image (rows() x cols() cells, row by row) and the cursor
    // (row, col 0-based; a negative row hides it).
    virtual void draw(const std::vector<Cell>& image, int cursorRow, int cursorCol) = 0;

    // Waits for the next event. `timeoutMs` < 0 waits for ever; a timeout
    // gives kNone.
    virtual InputEvent next(int timeoutMs = -1) = 0;
    virtual bool keyWaiting() = 0;
    // A descriptor next() also waits on (-1: none): when it becomes
    // readable, next() gives kNone, and reading it is the watcher's business.
    virtual void watchDescriptor(int /*fd*/) {}

    // Hands the terminal over to another program and takes it back.
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void beep() = 0;
};

// The terminal the program runs on; the ncurses back end unless a test has
// installed another.
Terminal& terminal();
void setTerminal(std::unique_ptr<Terminal> t);
std::unique_ptr<Terminal> makeNcursesTerminal();

// Before the screen program opens anything: when it cannot run here
// (standard input or output not a terminal, TERM unset, a terminal type
// terminfo does not know or one that cannot move the cursor) this writes one
// line on standard error, "<program>: <what is wrong>", and ends the program
// with exit code 1.
void requireUsableTerminal(const char* program);

}  // namespace rt
