// A line laid out by cells, as a report band or a card prints it. Each cell
// holds one character with the combining marks that follow it, or the right
// half of a wide character. Text is written from a cell and cut at a number
// of cells: a wide character that would cross the edge is left out and a
// blank takes its half cell, and writing over one half of a wide character
// blanks its other half, so that every column stays where the layout put it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

class CellLine {
  public:
    explicit CellLine(std::size_t cells) : base_(cells, U' ') {}

    // Every cell blank again, for the next line of the same width.
    void clear();

    // Writes `text` from cell `at` (from 0) into at most `cells` cells and the
    // line's end; with `pad` the cells the text leaves free become blanks.
    // A control shows as its PC glyph: no text can send a form feed or an
    // escape sequence to the printer.
    void put(std::size_t at, std::u32string_view text, std::size_t cells, bool pad = false);

    // The line without its trailing blanks.
    std::u32string text() const;
    // The same as UTF-8, appended to `out`.
    void appendUtf8(std::string& out) const;

  private:
    // An empty cell is the right half of the wide character before it.
    void clearCell(std::size_t i);
    void blank(std::size_t i) {
        base_[i] = U' ';
        if (!marks_.empty()) marks_[i].clear();
    }
    // The cells after the line's last one that is not a plain blank.
    std::size_t usedCells() const;

    // Each cell's character: a blank, or 0 for the right half of a wide
    // character. Its combining marks apart, made when a line first has one,
    // since most lines of a report have none.
    std::vector<char32_t> base_;
    std::vector<std::u32string> marks_;
    // The cells from the first on that may hold anything but a blank.
    std::size_t touched_ = 0;
};

}  // namespace rt
