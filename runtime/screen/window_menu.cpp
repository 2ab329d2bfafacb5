// A window's menu bar and its pull-downs.
#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "runtime/screen/accept.h"
#include "runtime/screen/input_queue.h"
#include "runtime/screen/key_help.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/window_impl.h"
#include "runtime/text/strings.h"
#include "runtime/text/unicode.h"
#include "runtime/text/width.h"

namespace rt {

namespace {

// Runs a window's menu from its own event loop. The flat entry list becomes a tree of headings,
// pull-down entries and submenu entries, and three positions (`cur`, `item`, `sub`) say what is
// highlighted at each level. Key and mouse handling changes only those positions and which boxes
// are open; the loop then repaints the bar and the open boxes from them. Opening a box saves the
// screen beneath it and closing puts that back, so boxes must close in the reverse order of
// opening.
struct MenuNode {
    int index;  // in the entries
    Label label;
    std::vector<MenuNode> children;
};

// Anything but a Ctrl key or the one special key gives an empty name, and the box then reserves no
// room for a shortcut.
std::string shortcutName(int key) {
    if (key > kCtrlKeyBase && key < kCtrlKeyBase + 128)
        return std::string("Ctrl+") + static_cast<char>(key - kCtrlKeyBase);
    if (key == kDosShellKey) return "F12";
    return {};
}

}  // namespace

// Runs the open menu until an entry is chosen (its number) or the menu is
// closed (nothing: the wait goes on). `heading` is the heading to open, -1
// when `click` says where the user clicked.
std::optional<int> Window::Impl::runMenu(int heading, std::optional<InputEvent> click) {
    // The nodes keep their index in `menu->entries`, because the result is counted in that flat
    // list and not in the tree.
    std::vector<MenuNode> bar;
    for (std::size_t i = 0; i < menu->entries.size(); ++i) {
        const MenuEntry& me = menu->entries[i];
        MenuNode node{static_cast<int>(i), makeLabel(me.text, false), {}};
        // An entry goes under the latest one of the level above: levels 0, 1, 2, 1 make one
        // heading with two children, the first having a child of its own. An entry without such a
        // parent, or of a deeper level, is left out.
        if (me.level == 0)
            bar.push_back(node);
        else if (me.level == 1 && !bar.empty())
            bar.back().children.push_back(node);
        else if (me.level == 2 && !bar.empty() && !bar.back().children.empty())
            bar.back().children.back().children.push_back(node);
    }
    if (bar.empty()) return std::nullopt;
    std::vector<int> barCol;
    // These columns must advance exactly as in drawMenuBar, or highlights and clicks miss the
    // headings. From column 2, a four-letter heading puts the next one at 8.
    int x = scrCol(2);
    for (const MenuNode& h : bar) {
        barCol.push_back(x);
        x += static_cast<int>(h.label.text.size()) + 2;
    }
    int barRow = scrRow(menu->row);
    // With a click, `heading` is -1 and 0 only stands in until the click is matched to a heading
    // below.
    int cur = std::max(0, heading);
    int item = -1, sub = -1;  // the highlighted entry of the pull-down and submenu
    SavedRect savedPull, savedSub;
    bool pullShown = false, subShown = false;

    auto selectable = [](const MenuNode& n, const MenuDecl* m) {
        return !m->entries[n.index].isSeparator;
    };
    // Gives -1 when the list holds nothing but separators; `choose` tests for that before it uses
    // the index.
    auto firstItem = [&](const std::vector<MenuNode>& v) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (selectable(v[i], menu)) return static_cast<int>(i);
        return -1;
    };
    // Steps over separators and wraps at both ends: up from 0 in a list of 3 gives (-1 % 3 + 3) %
    // 3 = 2. The last try is `from` itself, so a list with nothing to select leaves the position
    // alone.
    auto step = [&](const std::vector<MenuNode>& v, int from, int d) {
        int n = static_cast<int>(v.size());
        for (int k = 1; k <= n; ++k) {
            int i = ((from + d * k) % n + n) % n;
            if (selectable(v[i], menu)) return i;
        }
        return from;
    };
    // The widest entry decides. Label "Open" with shortcut "Ctrl+O" needs 4 + 6 + 2 = 12, so the
    // box is 16 wide with 14 cells inside its frame.
    auto boxWidth = [&](const std::vector<MenuNode>& v) {
        std::size_t w = 0;
        for (const MenuNode& n : v) {
            std::string sc = shortcutName(menu->entries[n.index].shortcut);
            w = std::max(w, n.label.text.size() + (sc.empty() ? 0 : sc.size() + 2));
        }
        return static_cast<int>(w) + 4;
    };
    auto drawBox = [&](const std::vector<MenuNode>& v, int r0, int c0, int hl) {
        int w = boxWidth(v);
        int h = static_cast<int>(v.size()) + 2;
        std::uint8_t f = menu->frame;
        for (int r = 0; r < h; ++r)
            for (int k = 0; k < w; ++k) {
                char32_t ch = U' ';
                bool tb = r == 0 || r == h - 1, lr = k == 0 || k == w - 1;
                if (tb && lr)
                    ch = r == 0 ? (k == 0 ? U'┌' : U'┐') : (k == 0 ? U'└' : U'┘');
                else if (tb)
                    ch = U'─';
                else if (lr)
                    ch = U'│';
                putCell(r0 + r, c0 + k, {ch, lr || tb ? f : menu->pullDown.normal});
            }
        for (std::size_t i = 0; i < v.size(); ++i) {
            int r = r0 + 1 + static_cast<int>(i);
            // A separator's line runs into the frame on both sides, so it overwrites the border
            // cells drawn above.
            if (menu->entries[v[i].index].isSeparator) {
                putCell(r, c0, {U'├', f});
                for (int k = 1; k < w - 1; ++k) putCell(r, c0 + k, {U'─', f});
                putCell(r, c0 + w - 1, {U'┤', f});
                continue;
            }
            bool on = static_cast<int>(i) == hl;
            std::uint8_t a = on ? menu->pullDown.selected : menu->pullDown.normal;
            std::uint8_t ha = on ? menu->pullDown.hotSelected : menu->pullDown.hot;
            Label l = v[i].label;
            std::string sc = shortcutName(menu->entries[v[i].index].shortcut);
            std::u32string t = U" " + l.text;
            // The label is padded so that the shortcut ends at the right border: with 14 cells
            // inside and a shortcut of 6, blank and label get 8.
            t = padCutCells(t, static_cast<std::size_t>(w - 2 - static_cast<int>(sc.size()))) +
                fromUtf8(sc);
            // The leading blank moves the hot letter on by one.
            Label shown{t, l.hot >= 0 ? l.hot + 1 : -1};
            drawLabel(r, c0 + 1, w - 2, shown, a, ha);
            markMono(r, c0 + 1, w - 2, on ? Mono::kHighlight : Mono::kPlain);
        }
    };
    auto pullCol = [&] { return barCol[cur] - 1; };
    auto closeSub = [&] {
        if (subShown) restoreRect(savedSub);
        subShown = false;
        sub = -1;
    };
    // The submenu goes first: its saved cells include part of the pull-down's border, which would
    // otherwise be put back onto the restored screen.
    auto closePull = [&] {
        closeSub();
        if (pullShown) restoreRect(savedPull);
        pullShown = false;
        item = -1;
    };
    // The screen is saved here, before `redraw` paints the box in the next pass of the loop.
    auto openPull = [&] {
        closePull();
        const auto& v = bar[cur].children;
        if (v.empty()) return;
        savedPull = saveRect(barRow + 1, pullCol(), static_cast<int>(v.size()) + 2, boxWidth(v));
        pullShown = true;
        item = firstItem(v);
    };
    auto openSub = [&] {
        closeSub();
        const auto& v = bar[cur].children[item].children;
        if (v.empty()) return;
        // The submenu's left border lies on the pull-down's right border, and its top border is
        // level with the entry that opened it. `redraw` and the click test repeat this arithmetic
        // and must change with it.
        int c0 = pullCol() + boxWidth(bar[cur].children) - 1;
        int r0 = barRow + 1 + item + 1;
        savedSub = saveRect(r0, c0, static_cast<int>(v.size()) + 2, boxWidth(v));
        subShown = true;
        sub = firstItem(v);
    };
    auto redraw = [&] {
        drawMenuBar(-1);
        Label hl = bar[cur].label;
        // The highlight takes in a blank on each side of the heading, hence the start one column
        // earlier and the hot index moved by one.
        Label shown{U" " + hl.text + U" ", hl.hot >= 0 ? hl.hot + 1 : -1};
        drawLabel(barRow, barCol[cur] - 1, 0, shown, menu->bar.selected, menu->bar.hotSelected);
        markMono(barRow, barCol[cur] - 1, static_cast<int>(shown.text.size()), Mono::kHighlight);
        if (pullShown) drawBox(bar[cur].children, barRow + 1, pullCol(), item);
        if (subShown)
            drawBox(bar[cur].children[item].children, barRow + 1 + item + 1,
                    pullCol() + boxWidth(bar[cur].children) - 1, sub);
    };
    // Both boxes are taken off and the bar loses its highlight. There is no call to `refresh`
    // here, so that is left to whoever draws next.
    auto close = [&] {
        closePull();
        drawMenuBar(-1);
    };
    // Choosing the highlighted entry: a number, or nothing when it only opens.
    auto choose = [&](int key) -> std::optional<int> {
        // The innermost open list decides. If a pull-down has only separators, `item` is -1 and
        // control falls through to opening it again.
        if (subShown && sub >= 0) {
            // The index is read before `close`, which sets `item` and `sub` back to -1.
            int idx = bar[cur].children[item].children[sub].index;
            close();
            setKeyCode(key);
            // Entries count from 1 and come back negative, apart from the positive control numbers
            // that editEntry returns: the entry at index 4 gives -5.
            return -(idx + 1);
        }
        if (pullShown && item >= 0) {
            if (!bar[cur].children[item].children.empty()) {
                openSub();
                return std::nullopt;
            }
            int idx = bar[cur].children[item].index;
            close();
            setKeyCode(key);
            return -(idx + 1);
        }
        // A heading without children is itself a command.
        if (bar[cur].children.empty()) {
            close();
            setKeyCode(key);
            return -(bar[cur].index + 1);
        }
        openPull();
        return std::nullopt;
    };
    // Borders do not count as hits, but separator rows do, so callers must still check
    // `selectable`.
    auto hitBox = [&](const std::vector<MenuNode>& v, int r0, int c0, int row, int col) {
        int w = boxWidth(v);
        int i = row - r0 - 1;
        if (col > c0 && col < c0 + w - 1 && i >= 0 && i < static_cast<int>(v.size())) return i;
        return -1;
    };

    // A click on the bar opens the heading under it.
    auto clickBar = [&](int col) {
        // Each heading owns the blank on either side: four letters at column 3 take columns 2 to
        // 7, and the next heading's area starts at 8. The areas meet without gap or overlap.
        for (std::size_t i = 0; i < bar.size(); ++i)
            if (col >= barCol[i] - 1 &&
                col < barCol[i] + static_cast<int>(bar[i].label.text.size()) + 1)
                return static_cast<int>(i);
        return -1;
    };
    if (click) {
        // Mouse positions count from 0, screen columns from 1. Only the column is looked at, so
        // the caller must pass a click on the bar's row.
        int h = clickBar(click->col + 1);
        if (h < 0) return std::nullopt;
        cur = h;
        if (auto r = choose(kMouseLeftKey)) return r;
    } else if (!bar[cur].children.empty()) {
        openPull();
    }
    for (;;) {
        redraw();
        hideCursor();
        refresh();
        InputEvent ev = nextEvent();
        if (ev.kind == InputEvent::kMouse) {
            if (ev.key != kMouseLeftKey && ev.key != kMouseDoubleKey) continue;
            int row = ev.row + 1, col = ev.col + 1;
            if (row == barRow) {
                int h = clickBar(col);
                if (h < 0) {
                    close();
                    return std::nullopt;
                }
                cur = h;
                // With the old pull-down still open, `choose` would take its highlighted entry
                // instead of acting on the clicked heading.
                closePull();
                if (auto r = choose(kMouseLeftKey)) return r;
                continue;
            }
            if (subShown) {
                int i = hitBox(bar[cur].children[item].children, barRow + 1 + item + 1,
                               pullCol() + boxWidth(bar[cur].children) - 1, row, col);
                if (i >= 0) {
                    // A click on a separator is swallowed and the menu stays open.
                    if (!selectable(bar[cur].children[item].children[i], menu)) continue;
                    sub = i;
                    if (auto r = choose(kMouseLeftKey)) return r;
                    continue;
                }
            }
            if (pullShown) {
                int i = hitBox(bar[cur].children, barRow + 1, pullCol(), row, col);
                if (i >= 0) {
                    if (!selectable(bar[cur].children[i], menu)) continue;
                    // An open submenu would make `choose` act on `sub` rather than on the entry
                    // clicked.
                    closeSub();
                    item = i;
                    if (auto r = choose(kMouseLeftKey)) return r;
                    continue;
                }
            }
            // Clicks on a box's border end up here too and close the menu.
            close();
            return std::nullopt;
        }
        if (ev.kind != InputEvent::kKey) continue;
        int key = translateKey(ev.key);
        // Shortcuts come before the menu's own keys and reach entries whose list is not open. With
        // the same shortcut on two entries the first wins; 0 means none.
        for (std::size_t i = 0; i < menu->entries.size(); ++i)
            if (menu->entries[i].shortcut && menu->entries[i].shortcut == key) {
                close();
                setKeyCode(key);
                return -static_cast<int>(i + 1);
            }
        switch (key) {
            case kF1Key:
                // The keys of the screen the menu belongs to, over the open
                // menu, which stays as it is.
                if (!decl.keys.empty()) showKeyHelp(decl.keys);
                break;
            case kEscKey:
                // Esc goes back one level at a time, while the key in the next case leaves the
                // whole menu at once.
                if (subShown) {
                    closeSub();
                    break;
                }
                close();
                return std::nullopt;
            case kF1Key + 9:
                close();
                return std::nullopt;
            case kLeftKey:
            case kRightKey: {
                if (subShown && key == kLeftKey) {
                    closeSub();
                    break;
                }
                // Right opens the submenu of the highlighted entry. When a submenu is already
                // open, nothing happens here and the key moves on to the next heading.
                if (subShown || (pullShown && key == kRightKey && item >= 0 &&
                                 !bar[cur].children[item].children.empty() && !subShown)) {
                    if (!subShown) {
                        openSub();
                        break;
                    }
                }
                // Kept before closePull clears it: the neighbouring heading opens only if this one
                // was open.
                bool wasOpen = pullShown;
                closePull();
                int n = static_cast<int>(bar.size());
                // Adding n - 1 steps left without going negative: from 0 of 3 headings, (0 + 2) %
                // 3 = 2.
                cur = (cur + (key == kRightKey ? 1 : n - 1)) % n;
                if (wasOpen) openPull();
                break;
            }
            case kDownKey:
            case kUpKey: {
                int d = key == kDownKey ? 1 : -1;
                if (subShown)
                    sub = step(bar[cur].children[item].children, sub, d);
                else if (pullShown)
                    item = step(bar[cur].children, item, d);
                else
                    openPull();
                break;
            }
            case kEnterKey:
                if (auto r = choose(key)) return r;
                break;
            default: {
                // A hot key letter in the open list, or Alt plus a heading's.
                int letter = key;
                if (key > kAltKeyBase && key < kAltKeyBase + 256) {
                    for (std::size_t i = 0; i < bar.size(); ++i)
                        if (hotKeyOf(bar[i].label) == key) {
                            cur = static_cast<int>(i);
                            closePull();
                            if (auto r = choose(key)) return r;
                        }
                    break;
                }
                // std::toupper is defined only for unsigned char values and EOF, so other key
                // codes must stop here. The hot letter is held below 0x80 for the comparison, so
                // letters outside ASCII do not match.
                if (letter < 32 || letter > 255) break;
                // Letters work on the innermost open list, and do nothing while only the bar is
                // active.
                const std::vector<MenuNode>* v = subShown    ? &bar[cur].children[item].children
                                                 : pullShown ? &bar[cur].children
                                                             : nullptr;
                if (!v) break;
                for (std::size_t i = 0; i < v->size(); ++i) {
                    const Label& l = (*v)[i].label;
                    if (l.hot >= 0 && l.text[l.hot] < 0x80 &&
                        std::toupper(static_cast<int>(l.text[l.hot])) == std::toupper(letter)) {
                        if (subShown)
                            sub = static_cast<int>(i);
                        else
                            item = static_cast<int>(i);
                        if (auto r = choose(key)) return r;
                        // `choose` may just have opened a submenu. Going on through `v`, still the
                        // pull-down's list, would then set `sub` to an index from the wrong list.
                        break;
                    }
                }
                break;
            }
        }
    }
}

// Paints every heading unhighlighted; `redraw` then lays the current one over it.
void Window::Impl::drawMenuBar(int) {
    if (!menu || !shown) return;
    int r = scrRow(menu->row);
    // The whole width of the window is cleared first, which also wipes the highlight of the
    // heading left behind.
    fillCells(r, left, 1, decl.cols, Cell{' ', menu->bar.normal});
    int x = scrCol(2);
    for (const MenuEntry& me : menu->entries) {
        if (me.level != 0) continue;
        Label l = makeLabel(me.text, false);
        drawLabel(r, x, 0, l, menu->bar.normal, menu->bar.hot);
        x += static_cast<int>(l.text.size()) + 2;
    }
}

}  // namespace rt
