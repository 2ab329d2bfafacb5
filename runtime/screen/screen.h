// The screen image: 80 columns by 25 (or 50) rows of cells, drawn on the
// terminal() back end. Text is laid out by cells (runtime/text/width.h): a
// wide character takes its cell and the next, a combining mark joins the
// cell before it, and a wide character that would cross the right edge, or
// the edge of what a call writes, shows as a blank. Windows draw into it and save and restore what lies
// beneath them; refresh() hands the image to the back end. Rows and columns
// here are 1-based screen positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/screen/terminal.h"

namespace rt {

int screenRows();
int screenCols();

Cell cellAt(int row, int col);
void putCell(int row, int col, Cell c);
// Writes text from (row, col), clipped at the right edge. Returns the
// column after the last cell written.
int putText(int row, int col, std::u32string_view text, std::uint8_t attr);
int putText(int row, int col, std::string_view utf8, std::uint8_t attr);
inline int putText(int row, int col, const char* utf8, std::uint8_t attr) {
    return putText(row, col, std::string_view(utf8), attr);
}
// Writes text from (row, col) cut or padded with blanks to exactly `cells`
// cells, as putText(row, col, padCutCells(text, cells), attr) does.
int putTextCells(int row, int col, std::u32string_view text, std::size_t cells,
                 std::uint8_t attr);
// The same for UTF-8 taken as it is, not normalised (a list's rows, formed
// from fields that are).
int putRowCells(int row, int col, std::string_view utf8, std::size_t cells, std::uint8_t attr);
void fillCells(int row, int col, int rows, int cols, Cell c);
// Says how a run of cells drawn on one row shows without colours (a list's
// rows, a menu's entries); drawing a cell again takes the mark away.
void markMono(int row, int col, int cols, Mono mono);
// Clears the whole image to blanks in `attr`.
void clearScreen(std::uint8_t attr = 0x07);

// A saved rectangle of the image, put back by restoreRect (clipped to the
// image as it is then, so a rows switch in between does no harm).
struct SavedRect {
    int row = 1, col = 1, rows = 0, cols = 0;
    std::vector<Cell> cells;
};
SavedRect saveRect(int row, int col, int rows, int cols);
void restoreRect(const SavedRect& r);

// The cursor (1-based); hidden when row is 0.
void placeCursor(int row, int col);
void hideCursor();
int cursorRow();
int cursorCol();

// Hands the image and the cursor to the back end.
void refresh();

// The rows switch: 'Z' when the display can show 50 rows, else ' '.
char displayQuery();
// Switches to 25 or 50 rows; the image is cleared. Returns false (and changes
// nothing) when the display cannot show that many rows.
bool setScreenRows(int rows);

// Runs a command with the terminal handed over: suspend, runProgram, resume,
// then a full redraw of the image. Returns the command's exit status (-1
// when it could not be started).
int runCommand(const std::vector<std::string>& argv);

// Takes the screen size from the back end again and forgets the image (for a
// new back end, as tests install one).
void resetScreen();

}  // namespace rt
