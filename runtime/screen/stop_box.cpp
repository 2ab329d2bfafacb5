/*
 * Shows a message in a framed box and holds the program in its own event loop until Enter, Esc or
 * a left click. The text is first split into lines and wrapped, because the size and position of
 * the box follow from the result. The cells beneath are saved before the first one is painted and
 * put back after the loop, so a caller finds its screen as it was. The key that closed the box is
 * left in the key code.
 */
#include "runtime/screen/stop_box.h"

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/screen/accept.h"
#include "runtime/screen/input_queue.h"
#include "runtime/screen/key_help.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/text/fixed.h"
#include "runtime/text/width.h"
#include "runtime/text/wrap.h"

namespace rt {

namespace {

// Shown by showKeyHelp() when F1 is pressed; keep it in step with the keys the loop in stopBox()
// accepts.
constexpr KeyHelp kStopBoxKeys[] = {
    {"Enter, Esc, click", "closes the box"},
    {"F1", "this window; Esc or F1 closes it"},
};

}  // namespace

void stopBox(std::string_view text) {
    std::vector<std::string> lines;
    std::string cur;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(cur);
            cur.clear();
            // "\n\r" (or "\r\n") is one line end.
            if (i + 1 < text.size() && (text[i + 1] == '\n' || text[i + 1] == '\r') &&
                text[i + 1] != c)
                ++i;
            continue;
        }
        cur += c;
    }
    // A last line without a line end still counts, and an empty text gives one empty line, so the
    // box has at least one row of text.
    if (!cur.empty() || lines.empty()) lines.push_back(cur);
    while (lines.size() > 1 && trimRight(lines.back()).empty()) lines.pop_back();

    // A line wider than the box can be breaks between words.
    const std::string hint = "Press Enter to continue";
    int cols = screenCols();
    // Six columns go to the frame and two blanks on either side: 80 columns leave 74 for text.
    const std::size_t widest = static_cast<std::size_t>(std::max(cols - 6, 1));
    std::vector<std::string> wrapped;
    for (const std::string& l : lines) {
        std::vector<std::string> parts = wrapWords(l, widest);
        // An empty line must keep its row, so it goes in as one empty part if wrapping gives none.
        if (parts.empty()) parts.emplace_back();
        wrapped.insert(wrapped.end(), parts.begin(), parts.end());
    }
    lines = std::move(wrapped);
    std::size_t inner = hint.size();
    for (auto& l : lines) inner = std::max(inner, cellsOfUtf8(trimRight(l)));
    int w = std::min<int>(cols, static_cast<int>(inner) + 6);
    // Two frame rows, two blank rows and the hint make the five extra rows.
    int h = static_cast<int>(lines.size()) + 5;
    // Centred, 1-based: one short line gives w = 23 + 6 = 29 and h = 6, so on 25 x 80 the box
    // starts at row 10, column 26.
    int top = std::max(1, (screenRows() - h) / 2 + 1), left = std::max(1, (cols - w) / 2 + 1);
    const std::uint8_t a = 0x4F;

    SavedRect under = saveRect(top, left, h, w);
    fillCells(top, left, h, w, Cell{' ', a});
    for (int k = 1; k < w - 1; ++k) {
        putCell(top, left + k, {U'═', a});
        putCell(top + h - 1, left + k, {U'═', a});
    }
    for (int r = 1; r < h - 1; ++r) {
        putCell(top + r, left, {U'║', a});
        putCell(top + r, left + w - 1, {U'║', a});
    }
    putCell(top, left, {U'╔', a});
    putCell(top, left + w - 1, {U'╗', a});
    putCell(top + h - 1, left, {U'╚', a});
    putCell(top + h - 1, left + w - 1, {U'╝', a});
    for (std::size_t i = 0; i < lines.size(); ++i)
        putText(top + 1 + static_cast<int>(i), left + 3, lines[i], a);
    putText(top + h - 2, left + (w - static_cast<int>(hint.size())) / 2, hint, a);
    hideCursor();
    refresh();
    // Other events, a resize among them, are dropped and the wait goes on.
    for (;;) {
        InputEvent e = nextEvent();
        if (e.kind == InputEvent::kKey && e.key == kF1Key) {
            showKeyHelp(kStopBoxKeys);
            continue;
        }
        if (e.kind == InputEvent::kKey && (e.key == kEnterKey || e.key == kEscKey)) {
            setKeyCode(e.key);
            break;
        }
        if (e.kind == InputEvent::kMouse && e.key == kMouseLeftKey) {
            setKeyCode(e.key);
            break;
        }
    }
    restoreRect(under);
    refresh();
}

}  // namespace rt
