#include "runtime/print/cell_line.h"

#include <algorithm>

#include "runtime/text/cp437.h"
#include "runtime/text/width.h"

namespace rt {
namespace {

// What a control prints as: its PC glyph; the C1 controls have none.
char32_t shownAs(char32_t c) {
    if (c < 0x20 || c == 0x7F) return cp437ToUnicode(static_cast<std::uint8_t>(c));
    if (c >= 0x80 && c <= 0x9F) return 0xFFFD;
    return c;
}

}  // namespace

void CellLine::clearCell(std::size_t i) {
    // A wide character loses both halves when one is written over.
    if (cells_[i].empty() && i > 0) cells_[i - 1] = U" ";
    if (!cells_[i].empty() && i + 1 < cells_.size() && cells_[i + 1].empty()) cells_[i + 1] = U" ";
    cells_[i] = U" ";
}

void CellLine::put(std::size_t at, std::u32string_view text, std::size_t cells, bool pad) {
    if (at >= cells_.size()) return;
    const std::size_t end = std::min(cells_.size(), at + cells);
    std::size_t i = at;
    std::size_t last = end;  // the cell of the character written last
    for (char32_t c : text) {
        c = shownAs(c);
        const int cw = cellWidth(c);
        if (cw == 0) {
            // A combining mark (or another character of no width) stays with
            // the character before it; without one in this text it is left out.
            if (last != end) cells_[last] += c;
            continue;
        }
        const std::size_t w = static_cast<std::size_t>(cw);
        if (i + w > end) {
            // A wide character at the edge: a blank takes the half cell.
            if (i < end) clearCell(i++);
            break;
        }
        clearCell(i);
        if (w == 2) clearCell(i + 1);
        cells_[i] = std::u32string(1, c);
        if (w == 2) cells_[i + 1].clear();
        last = i;
        i += w;
    }
    if (pad)
        for (; i < end; ++i) clearCell(i);
}

std::u32string CellLine::text() const {
    std::u32string out;
    for (const std::u32string& c : cells_) out += c;
    while (!out.empty() && out.back() == U' ') out.pop_back();
    return out;
}

}  // namespace rt
