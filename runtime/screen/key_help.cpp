/*
 * Lays out a table of keys and descriptions as two columns in a framed box, draws it over the
 * current cells and blocks in its own event loop until a closing key. Sizes are all worked out
 * before anything is drawn, because the box's rectangle must be saved first and that same copy is
 * restored at the end. Widths are counted in screen cells, not bytes.
 */
#include "runtime/screen/key_help.h"

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/screen/input_queue.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/text/unicode.h"
#include "runtime/text/width.h"
#include "runtime/text/wrap.h"

namespace rt {

namespace {

constexpr std::uint8_t kFrame = 0x1F;
constexpr std::uint8_t kKeys = 0x1E;
constexpr std::uint8_t kText = 0x1F;
constexpr const char* kTitle = " Keys ";
constexpr const char* kHint = "Esc or F1 closes";

}  // namespace

void showKeyHelp(std::span<const KeyHelp> keys) {
    const int screenW = screenCols(), screenH = screenRows();
    std::size_t keyCells = 0;
    for (const KeyHelp& k : keys) keyCells = std::max(keyCells, cellsOfUtf8(k.keys));
    // A description too long for the screen wraps under itself.
    const int inner = screenW - 4;
    // The key column gets at most half the inner width: on 80 columns inner is 76, so keys take up
    // to 38 cells and descriptions keep at least 36 after the two-cell gap.
    keyCells = std::min<std::size_t>(keyCells, static_cast<std::size_t>(inner / 2));
    const std::size_t doesRoom = static_cast<std::size_t>(inner) - keyCells - 2;
    struct Row {
        std::string keys, does;
    };
    std::vector<Row> rows;
    std::size_t widest = cellsOfUtf8(kHint);
    for (const KeyHelp& k : keys) {
        std::vector<std::string> parts = wrapWords(k.does, doesRoom);
        // An empty description still needs one row, or its key would not be listed.
        if (parts.empty()) parts.emplace_back();
        for (std::size_t i = 0; i < parts.size(); ++i) {
            rows.push_back({i == 0 ? k.keys : "", parts[i]});
            widest = std::max(widest, keyCells + 2 + cellsOfUtf8(parts[i]));
        }
    }
    // What does not fit the screen's height is left out at the end.
    const int most = std::max(0, screenH - 4);
    if (static_cast<int>(rows.size()) > most) rows.resize(static_cast<std::size_t>(most));

    const int w = std::min(screenW, static_cast<int>(widest) + 4);
    // Besides the rows: two frame lines, a blank line and the hint.
    const int h = static_cast<int>(rows.size()) + 4;
    // Screen positions count from 1: a box 40 wide on 80 columns starts at column 21.
    const int top = std::max(1, (screenH - h) / 2 + 1);
    const int left = std::max(1, (screenW - w) / 2 + 1);
    // Noted before hideCursor(), for putting the cursor back after closing.
    const int cursorR = cursorRow(), cursorC = cursorCol();

    SavedRect under = saveRect(top, left, h, w);
    fillCells(top, left, h, w, Cell{' ', kText});
    for (int k = 1; k < w - 1; ++k) {
        putCell(top, left + k, {U'─', kFrame});
        putCell(top + h - 1, left + k, {U'─', kFrame});
    }
    for (int r = 1; r < h - 1; ++r) {
        putCell(top + r, left, {U'│', kFrame});
        putCell(top + r, left + w - 1, {U'│', kFrame});
    }
    putCell(top, left, {U'┌', kFrame});
    putCell(top, left + w - 1, {U'┐', kFrame});
    putCell(top + h - 1, left, {U'└', kFrame});
    putCell(top + h - 1, left + w - 1, {U'┘', kFrame});
    putText(top, left + (w - static_cast<int>(cellsOfUtf8(kTitle))) / 2, kTitle, kFrame);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = top + 1 + static_cast<int>(i);
        putTextCells(r, left + 2, fromUtf8(rows[i].keys), keyCells, kKeys);
        putText(r, left + 2 + static_cast<int>(keyCells) + 2, rows[i].does, kText);
    }
    putText(top + h - 2, left + (w - static_cast<int>(cellsOfUtf8(kHint))) / 2, kHint, kText);
    hideCursor();
    refresh();
    for (;;) {
        // Other keys and mouse events are consumed here, so they do not reach the screen beneath.
        InputEvent e = nextEvent();
        if (e.kind == InputEvent::kKey && (e.key == kEscKey || e.key == kF1Key)) break;
        if (e.kind == InputEvent::kResize) refresh();
    }
    restoreRect(under);
    if (cursorR > 0) placeCursor(cursorR, cursorC);
    refresh();
}

}  // namespace rt
