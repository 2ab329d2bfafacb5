#include "runtime/print/cell_line.h"

#include <algorithm>

#include "runtime/text/cluster.h"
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

void CellLine::clear() {
    std::fill(base_.begin(), base_.begin() + static_cast<std::ptrdiff_t>(touched_), U' ');
    for (std::u32string& m : marks_) m.clear();
    touched_ = 0;
}

void CellLine::clearCell(std::size_t i) {
    // A blank is no half of a wide character: most cells a column pads.
    if (base_[i] == U' ' && (marks_.empty() || marks_[i].empty())) return;
    // A wide character loses both halves when one is written over.
    if (base_[i] == 0 && i > 0) blank(i - 1);
    if (base_[i] != 0 && i + 1 < base_.size() && base_[i + 1] == 0) blank(i + 1);
    blank(i);
}

void CellLine::put(std::size_t at, std::u32string_view text, std::size_t cells, bool pad) {
    if (at >= base_.size()) return;
    const std::size_t end = std::min(base_.size(), at + cells);
    // Every cell this writes lies before `end`, and one more past it for the
    // right half of a wide character it cuts.
    touched_ = std::max(touched_, std::min(base_.size(), end + 1));
    std::size_t i = at;
    std::size_t last = end;  // the cell of the character written last
    for (char32_t c : text) {
        c = shownAs(c);
        const int cw = cellWidth(c);
        if (cw == 0) {
            // A soft hyphen takes no column here, but a terminal shows it as
            // one and would shift the columns after it: it is left out.
            if (c == U'\u00AD') continue;
            // A combining mark (or another character of no width) stays with
            // the character before it; without one in this text it is left out.
            if (last != end) {
                if (marks_.empty()) marks_.resize(base_.size());
                marks_[last] += c;
            }
            continue;
        }
        const std::size_t w = static_cast<std::size_t>(cw);
        if (i + w > end && isSpacingMark(c) && last != end) {
            // A vowel sign that does not fit leaves its letter out too.
            while (i > last) clearCell(--i);
            break;
        }
        if (i + w > end) {
            // A wide character at the edge: a blank takes the half cell.
            if (i < end) clearCell(i++);
            break;
        }
        clearCell(i);
        if (w == 2) clearCell(i + 1);
        base_[i] = c;
        if (w == 2) base_[i + 1] = 0;
        last = i;
        i += w;
    }
    if (pad)
        for (; i < end; ++i) clearCell(i);
}

std::size_t CellLine::usedCells() const {
    std::size_t n = touched_;
    while (n > 0 && base_[n - 1] == U' ' && (marks_.empty() || marks_[n - 1].empty())) --n;
    return n;
}

std::u32string CellLine::text() const {
    std::u32string out;
    const std::size_t n = usedCells();
    for (std::size_t i = 0; i < n; ++i) {
        if (base_[i] != 0) out += base_[i];
        if (!marks_.empty()) out += marks_[i];
    }
    return out;
}

void CellLine::appendUtf8(std::string& out) const {
    const std::size_t n = usedCells();
    std::size_t most = n;
    if (!marks_.empty())
        for (std::size_t i = 0; i < n; ++i) most += marks_[i].size();
    // At most four bytes a character, written in place.
    const std::size_t from = out.size();
    out.resize(from + most * 4);
    char* o = out.data() + from;
    auto add = [&o](char32_t u) {
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
            return;
        }
        if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) u = 0xFFFD;
        o = encodeUtf8(o, u);
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (base_[i] != 0) add(base_[i]);
        if (!marks_.empty())
            for (char32_t m : marks_[i]) add(m);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
}

}  // namespace rt
