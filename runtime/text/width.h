// Cells: how many columns of the screen, a report line or a card a character
// takes. One answer for the whole program, whatever the machine's locale: a
// wide character (East Asian width W or F) takes two cells, a combining mark
// none (it stays with the character before it), a control none, any other
// character one. Layouts cut and pad by cells and never split a wide
// character: where one would stand across the edge a blank takes the half
// cell. Nor do they cut a letter from its spacing mark (a vowel sign of an
// Indic script): the two are left out together.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/text/fixed.h"

namespace rt {

int cellWidthOther(char32_t c);
// 0, 1 or 2.
inline int cellWidth(char32_t c) {
    return (c >= 0x20 && c < 0x7F) ? 1 : cellWidthOther(c);
}
// True for a mark that joins the character before it (width 0, not a control).
bool isCombining(char32_t c);

// The cells the text takes.
std::size_t cellsOf(std::u32string_view text);
std::size_t cellsOfUtf8(std::string_view utf8);

// How many characters from the front of `text` fit into `cells` cells; the
// combining marks after the last character that fits come with it, and a
// spacing mark that does not fit leaves its letter out too.
std::size_t charsInCells(std::u32string_view text, std::size_t cells);

// The text cut or padded with blanks to exactly `cells` cells. A wide
// character that would cross the edge is left out and a blank takes its half.
std::u32string padCutCells(std::u32string_view text, std::size_t cells);
std::string padCutCellsUtf8(std::string_view utf8, std::size_t cells);
// The longest front of the text that fits in `cells` cells, not padded.
std::u32string cutCells(std::u32string_view text, std::size_t cells);
std::string cutCellsUtf8(std::string_view utf8, std::size_t cells);

// A field as a column of a list row or a report line: its N characters cut
// or padded to N cells, so that the columns after it stay in place.
std::string columnUtf8(std::u32string_view chars, std::size_t cells);
template <std::size_t N>
std::string column(const Fixed<N>& f) {
    return columnUtf8(f.chars(), N);
}

// The text from cell `first` on, as a row scrolled sideways shows it: a wide
// character cut by the left edge leaves a blank in its right half.
std::u32string dropCells(std::u32string_view text, std::size_t first);

}  // namespace rt
