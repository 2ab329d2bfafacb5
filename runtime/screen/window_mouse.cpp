// Mouse clicks on a window's controls.
#include <algorithm>
#include <optional>

#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/window_impl.h"
#include "runtime/text/cluster.h"
#include "runtime/text/width.h"

namespace rt {

// Maps a mouse event to a control and decides whether it ends the accept wait. controlAt turns a
// screen cell into a control number, and handleMouse acts on that control after leaveFor has
// completed the one being edited. A returned number ends the wait, while nullopt keeps it running.
int Window::Impl::controlAt(int row, int col, int* radio) const {
    for (const Control& c : controls) {
        const Element& e = *c.el;
        if (e.kind == ElementKind::kGroup) {
            // A group is hit only on one of its radios, so a cell between them can still match a
            // later control. A label of length 3 takes 7 cells.
            for (std::size_t i = 0; i < c.radios.size(); ++i) {
                int rr = scrRow(c.radios[i]->row), rc = scrCol(c.radios[i]->col);
                int w = 4 + static_cast<int>(c.radioLabels[i].text.size());
                if (row == rr && col >= rc && col < rc + w) {
                    if (radio) *radio = static_cast<int>(i);
                    return c.number;
                }
            }
            continue;
        }
        int rows = (e.kind == ElementKind::kList || e.kind == ElementKind::kTextBox) ? e.rows : 1;
        // With no width set the length counts, and at least one cell stays clickable.
        int w = (e.kind == ElementKind::kList || e.kind == ElementKind::kTextBox)
                    ? e.cols
                    : std::max(1, c.width > 0 ? c.width : static_cast<int>(c.length));
        int r0 = scrRow(e.row), c0 = scrCol(e.col);
        if (row >= r0 && row < r0 + rows && col >= c0 && col < c0 + w) return c.number;
    }
    return 0;
}

std::optional<int> Window::Impl::handleMouse(const InputEvent& e) {
    int row = e.row + 1, col = e.col + 1;
    if (menu && row == scrRow(menu->row) && col >= left && col < left + decl.cols &&
        e.key == kMouseLeftKey)
        return runMenu(-1, e);
    int radio = -1;
    int n = controlAt(row, col, &radio);
    if (!n) return std::nullopt;
    Control& c = ctl(n);
    if (!c.selectable()) return std::nullopt;
    // Tested before leaveFor, so a wheel turn off a list does not complete the field being edited.
    if (e.key == kMouseWheelUpKey || e.key == kMouseWheelDownKey) {
        if (c.el->kind != ElementKind::kList) return std::nullopt;
    }
    // If this returns, the event is queued again and the next wait brings it back with n already
    // selected.
    if (auto r = leaveFor(n, e, e.key)) return r;
    if (selected != n) {
        selected = n;
        beginEdit(n);
    }
    switch (c.el->kind) {
        case ElementKind::kButton:
            setKeyCode(kMouseLeftKey);
            return n;
        case ElementKind::kGroup:
            // radio is 0 or more here, as controlAt finds a group only through a radio.
            edit.groupCursor = radio;
            setGroupChoice(c, radio);
            setKeyCode(kMouseLeftKey);
            return n;
        case ElementKind::kList: {
            int rowIn = row - scrRow(c.el->row);
            const ListField& l = c.list;
            // Entries count from 1. With 2 heading rows and top 5, row 1 gives entry 2 and row 3
            // gives entry 6.
            std::size_t entry = rowIn < l.headingRows_
                                    ? static_cast<std::size_t>(rowIn) + 1
                                    : l.top() + static_cast<std::size_t>(rowIn - l.headingRows_);
            // 0 stands for a click below the last entry or a list without a queue.
            c.list.clicked_ = (c.queue && entry <= c.queue->count()) ? entry : 0;
            setKeyCode(e.key);
            return n;
        }
        case ElementKind::kEntry:
            if (c.mask.empty()) {
                // The character under the click, counted in cells from the
                // first that shows.
                std::u32string_view shown =
                    std::u32string_view(edit.buf).substr(std::min(edit.scroll, edit.buf.size()));
                // With scroll 4, a click 3 single-width cells in gives offset 7, then moved back
                // to its cluster's start.
                edit.cursor = clusterStart(
                    edit.buf,
                    std::min(edit.buf.size(),
                             edit.scroll + charsInCells(shown, static_cast<std::size_t>(
                                                                   col - scrCol(c.el->col)))));
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace rt
