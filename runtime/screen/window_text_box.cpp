// The text box: its word wrap and its editing.
#include <algorithm>
#include <string>
#include <vector>

#include "runtime/screen/keys.h"
#include "runtime/screen/window_impl.h"
#include "runtime/text/cluster.h"
#include "runtime/text/strings.h"
#include "runtime/text/width.h"

namespace rt {

std::vector<WrapLine> wrapText(std::u32string_view t, std::size_t cols) {
    std::vector<WrapLine> lines;
    std::size_t n = trimRight(t).size(), pos = 0;
    if (cols == 0) return lines;
    bool fullLast = false;  // the last row takes all its cells
    while (pos < n) {
        // The characters that fit in the row (one at least: a wide character
        // in a box one cell wide).
        std::size_t fit = std::max<std::size_t>(1, charsInCells(t.substr(pos, n - pos), cols));
        // A line break of the memo (imported, or written by another tool)
        // ends its row, there or right after a full one.
        std::size_t eol = t.substr(pos, std::min(fit + 1, n - pos)).find(U'\n');
        if (eol != std::u32string_view::npos) {
            lines.push_back({pos, eol});
            pos += eol + 1;
            fullLast = false;
            continue;
        }
        if (pos + fit >= n) {
            lines.push_back({pos, n - pos});
            fullLast = cellsOf(t.substr(pos, n - pos)) >= cols;
            pos = n;
            break;
        }
        fullLast = false;
        if (t[pos + fit] == U' ') {
            lines.push_back({pos, fit});
            pos += fit + 1;
            continue;
        }
        std::size_t s = pos + fit;
        while (s > pos && t[s - 1] != U' ') --s;
        if (s > pos) {
            lines.push_back({pos, s - 1 - pos});
            pos = s;
        } else {
            lines.push_back({pos, fit});
            pos += fit;
        }
    }
    // A cursor after a full last row, or in an empty text, needs a row.
    if (lines.empty() || lines.back().start + lines.back().len < pos || fullLast)
        lines.push_back({pos, 0});
    return lines;
}

// The row and column of offset `off` in a wrapped text.
std::pair<std::size_t, std::size_t> wrapPos(const std::vector<WrapLine>& lines, std::size_t off) {
    for (std::size_t r = lines.size(); r-- > 0;)
        if (off >= lines[r].start) return {r, std::min(off - lines[r].start, lines[r].len)};
    return {0, 0};
}

std::optional<int> Window::Impl::editTextBox(Control& c, int key) {
    std::u32string& b = edit.buf;
    std::size_t& cur = edit.cursor;
    std::size_t cols = static_cast<std::size_t>(c.el->cols);
    auto lines = wrapText(b, cols);
    auto [lr, lc] = wrapPos(lines, cur);
    std::size_t end = trimRight(b).size();
    edit.refused = false;
    if (isCharKey(key)) {
        if (!typeChar(keyChar(key))) {
            edit.refused = true;
            terminal().beep();
            return std::nullopt;
        }
    } else {
        endTyping();
        switch (key) {
            case kLeftKey:
                cur = prevCluster(b, cur);
                break;
            case kRightKey:
                if (cur < std::min(end, b.size())) cur = nextCluster(b, cur);
                break;
            case kUpKey:
                if (lr == 0) return complete(kUpKey, -1);
                cur = clusterStart(b, lines[lr - 1].start + std::min(lc, lines[lr - 1].len));
                break;
            case kDownKey:
                if (lr + 1 >= lines.size()) return complete(kDownKey, 1);
                cur = clusterStart(b, lines[lr + 1].start + std::min(lc, lines[lr + 1].len));
                break;
            case kHomeKey:
                cur = lines[lr].start;
                break;
            case kEndKey:
                cur = lines[lr].start + lines[lr].len;
                break;
            case kCtrlHomeKey:
                cur = 0;
                break;
            case kCtrlEndKey:
                cur = end;
                break;
            case kBackspaceKey:
                if (cur > 0) {
                    std::size_t from = prevCluster(b, cur);
                    eraseChars(b, from, cur);
                    cur = from;
                }
                break;
            case kDeleteKey:
                if (cur < b.size()) eraseChars(b, cur, nextCluster(b, cur));
                break;
            case kInsertKey:
                edit.insert = !edit.insert;
                break;
            default:
                return std::nullopt;
        }
    }
    scrollTextBox(c);
    return std::nullopt;
}

// A line break of the memo at the cursor: one of the box's characters, as
// any other. No key types it; a paste's line ends do.
std::optional<int> Window::Impl::breakTextBox(Control& c) {
    endTyping();
    if (!typeChar(U'\n')) {
        edit.refused = true;
        terminal().beep();
        return std::nullopt;
    }
    scrollTextBox(c);
    return std::nullopt;
}

// The rows shown follow the cursor.
void Window::Impl::scrollTextBox(Control& c) {
    auto lines = wrapText(edit.buf, static_cast<std::size_t>(c.el->cols));
    std::size_t row = wrapPos(lines, edit.cursor).first;
    std::size_t rows = static_cast<std::size_t>(c.el->rows);
    if (row < edit.scroll) edit.scroll = row;
    if (row >= edit.scroll + rows) edit.scroll = row - rows + 1;
}

}  // namespace rt
