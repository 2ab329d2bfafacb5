// Building a window from its declaration and drawing it.
#include <algorithm>
#include <cctype>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/screen/window_impl.h"
#include "runtime/text/cp437.h"
#include "runtime/text/picture.h"
#include "runtime/text/strings.h"
#include "runtime/text/unicode.h"
#include "runtime/text/width.h"

namespace rt {

// Splits a declared text into what is drawn and the index of its hot character. Each '&' with a
// character after it is left out, and the first one sets `hot`, which counts in the text without
// the marks: "Save &As" gives "Save As" with hot 5. An '&' at the very end is kept as text. For a
// button one trailing '|' is cut off first. Null gives an empty label.
Label makeLabel(const char* utf8, bool button) {
    Label l;
    std::u32string s = utf8 ? fromUtf8Nfc(utf8) : std::u32string();
    if (button && !s.empty() && s.back() == U'|') s.pop_back();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == U'&' && i + 1 < s.size()) {
            if (l.hot < 0) l.hot = static_cast<int>(l.text.size());
            continue;
        }
        l.text += s[i];
    }
    return l;
}

// The Alt key code for the label's hot character, or 0 when there is none or it lies outside
// ASCII. That limit also keeps the argument of toupper() in its valid range. Upper case makes
// "&save" and "&Save" answer to the same key.
int hotKeyOf(const Label& l) {
    if (l.hot < 0 || l.text[l.hot] >= 0x80) return 0;
    return altKey(static_cast<char>(std::toupper(static_cast<int>(l.text[l.hot]))));
}

namespace {

char32_t firstChar(const char* utf8, char32_t dflt) {
    if (!utf8) return dflt;
    std::u32string s = fromUtf8Nfc(utf8);
    return s.empty() ? dflt : s[0];
}

}  // namespace

// Turns the declaration into the control and prompt tables the other methods work on. Controls and
// prompts keep pointers into decl.elements, so those elements must stay where they are as long as
// the window exists. A declaration that breaks the numbering or radio button rules throws
// std::logic_error.
void Window::Impl::build() {
    std::vector<int> explicitNo;
    for (const Element& e : decl.elements)
        if (e.isControl() && e.no) explicitNo.push_back(e.no);
    // The explicit numbers are collected before any control is built, so that automatic numbering
    // can step round a number that is declared further down. A set smaller than the list means a
    // duplicate.
    std::set<int> taken(explicitNo.begin(), explicitNo.end());
    if (taken.size() != explicitNo.size()) throw std::logic_error("a control number twice");
    int next = 1;
    Control* lastGroup = nullptr;
    std::vector<std::size_t> pendingPrompts;
    std::vector<Control> list;
    for (const Element& e : decl.elements) {
        if (e.kind == ElementKind::kRadio) {
            if (!lastGroup) throw std::logic_error("a radio button outside a group");
            lastGroup->radios.push_back(&e);
            lastGroup->radioLabels.push_back(makeLabel(e.text, false));
            continue;
        }
        if (e.kind == ElementKind::kPrompt) {
            // The control a prompt belongs to is not known yet; target 0 stands until the next
            // control is reached.
            prompts.push_back({&e, makeLabel(e.text, false), 0});
            pendingPrompts.push_back(prompts.size() - 1);
            continue;
        }
        if (!e.isControl()) continue;
        Control c;
        c.el = &e;
        // A control without a number takes the lowest one still free: with declared numbers 0, 2,
        // 0 the controls become 1, 2 and 3.
        if (e.no) {
            c.number = e.no;
        } else {
            while (taken.count(next)) ++next;
            c.number = next++;
        }
        c.immediate = (e.flags & kEntryImmediate) != 0;
        if (e.kind == ElementKind::kButton) {
            c.label = makeLabel(e.text, true);
            c.hotKey = hotKeyOf(c.label);
            // Without a declared width a button is as wide as its label, counted after the '&'
            // marks are gone.
            c.width = e.cols ? e.cols : static_cast<int>(c.label.text.size());
            if (e.isEsc) escButton = c.number;
        }
        if (e.kind == ElementKind::kEntry || e.kind == ElementKind::kDisplay) {
            c.width = static_cast<int>(pictureWidth(e.picture ? e.picture : ""));
            c.mask = pictureMask(e.picture ? e.picture : "");
        }
        if (e.kind == ElementKind::kList) {
            c.list.rows_ = e.rows;
            c.list.cols_ = e.cols;
            c.list.headingRows_ = e.headingRows;
        }
        // All prompts since the previous control point to this one. Prompts after the last control
        // keep target 0 and are drawn in their normal colours.
        for (std::size_t p : pendingPrompts) prompts[p].target = c.number;
        pendingPrompts.clear();
        list.push_back(std::move(c));
        // Radio buttons follow their group before any other control is added,
        // so the pointer stays valid while they are collected.
        lastGroup = list.back().el->kind == ElementKind::kGroup ? &list.back() : nullptr;
    }
    // Sorting puts control n at index n - 1, and the check below proves there is no gap: numbers
    // 1, 2, 4 fail at index 2, where 3 is expected. The radio pointers survive the move because
    // they point to declaration elements, not to controls.
    std::sort(list.begin(), list.end(),
              [](const Control& a, const Control& b) { return a.number < b.number; });
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].number != static_cast<int>(i) + 1)
            throw std::logic_error("control numbers must run 1, 2, 3 ...");
    controls = std::move(list);
    for (const Control& c : controls)
        if (c.el->statusText || (c.el->kind == ElementKind::kEntry && !c.mask.empty()))
            hasStatus = true;
    if (decl.statusText) hasStatus = true;
}

// Draws a label one character at a time so that the hot one can have its own attribute. Each
// putText() returns the column for the next character, so `at` need not equal col + i when a
// character is wide. Width 0 draws the label at its own length; otherwise it is padded or cut to
// that many cells, and a hot character that is cut off is simply not marked.
void Window::Impl::drawLabel(int row, int col, int width, const Label& l, std::uint8_t attr,
                             std::uint8_t hotAttr) {
    std::u32string t =
        width > 0 ? padCutCells(l.text, static_cast<std::size_t>(width)) : l.text;
    int at = col;
    for (std::size_t i = 0; i < t.size(); ++i)
        at = putText(row, at, std::u32string_view(&t[i], 1),
                     static_cast<int>(i) == l.hot ? hotAttr : attr);
}

// Paints the background and the fixed decoration. Elements are drawn in declaration order, so a
// later one covers an earlier one where they overlap. Since the fill wipes the whole window,
// prompts and controls have to be drawn after this.
void Window::Impl::drawStatic() {
    fillCells(top, left, decl.rows, decl.cols, Cell{' ', decl.colour});
    for (const Element& e : decl.elements) {
        std::uint8_t a = colour(e.colors.normal);
        switch (e.kind) {
            case ElementKind::kText:
                // The text repeats on each row down to toRow; a toRow above the element's own row
                // still gives one row.
                for (int r = e.row; r <= std::max(e.row, e.toRow); ++r)
                    putText(scrRow(r), scrCol(e.col), e.text ? e.text : "", a);
                break;
            case ElementKind::kArea:
                fillCells(scrRow(e.row), scrCol(e.col), e.rows, e.cols,
                          Cell{firstChar(e.fill, U' '), a});
                break;
            case ElementKind::kBox: {
                bool dbl = e.box == BoxStyle::kDouble;
                char32_t h = dbl ? U'═' : U'─', v = dbl ? U'║' : U'│';
                // r1 and c1 are the last row and column inside the box: 3 rows from screen row 5
                // end at row 7. The edges leave out the corners, which get their own characters
                // below.
                int r0 = scrRow(e.row), c0 = scrCol(e.col), r1 = r0 + e.rows - 1,
                    c1 = c0 + e.cols - 1;
                for (int k = c0 + 1; k < c1; ++k) {
                    putCell(r0, k, {h, a});
                    putCell(r1, k, {h, a});
                }
                for (int r = r0 + 1; r < r1; ++r) {
                    putCell(r, c0, {v, a});
                    putCell(r, c1, {v, a});
                }
                putCell(r0, c0, {dbl ? U'╔' : U'┌', a});
                putCell(r0, c1, {dbl ? U'╗' : U'┐', a});
                putCell(r1, c0, {dbl ? U'╚' : U'└', a});
                putCell(r1, c1, {dbl ? U'╝' : U'┘', a});
                break;
            }
            case ElementKind::kLine: {
                int r = scrRow(e.row), c0 = scrCol(e.col);
                for (int k = 0; k < e.cols; ++k) {
                    // The first cell takes `text`, the last `right`, the rest `fill`. A missing or
                    // empty end falls back to the fill character, and a missing fill to '─'. A
                    // line one cell wide counts as a first cell.
                    const char* s = k == 0 ? e.text : (k == e.cols - 1 ? e.right : e.fill);
                    putCell(r, c0 + k, {firstChar(s, firstChar(e.fill, U'─')), a});
                }
                break;
            }
            default:
                break;
        }
    }
}

// A prompt takes its state from the control it leads to, so it must be redrawn when that control
// is selected, left, enabled or disabled. Disabled goes before selected and also hides the hot key
// colour.
void Window::Impl::drawPrompt(const Prompt& p) {
    const Colors5& k = p.el->colors;
    bool disabled = p.target && !ctl(p.target).enabled;
    bool sel = p.target && p.target == selected;
    std::uint8_t a = colour(disabled ? k.disabled : sel ? k.selected : k.normal);
    std::uint8_t h = colour(disabled ? k.disabled : sel ? k.hotSelected : k.hot);
    drawLabel(scrRow(p.el->row), scrCol(p.el->col), p.el->cols, p.label, a, h);
}

// Draws one control from its bound value or, while it is being edited, from the edit state, so
// that unfinished typing shows before it is stored. Nothing is drawn as selected until the window
// is shown, and the disabled colour goes before the selected one.
void Window::Impl::drawControl(const Control& c) {
    const Element& e = *c.el;
    const Colors5& k = e.colors;
    bool sel = c.number == selected && shown;
    std::uint8_t a = colour(!c.enabled ? k.disabled : sel ? k.selected : k.normal);
    int r = scrRow(e.row), col = scrCol(e.col);
    switch (e.kind) {
        case ElementKind::kEntry:
        case ElementKind::kDisplay: {
            std::u32string t;
            // A picture that gives no width leaves the field as wide as the bound text is long.
            std::size_t w =
                static_cast<std::size_t>(c.width > 0 ? c.width : static_cast<int>(c.length));
            if (sel && edit.control == c.number && e.kind == ElementKind::kEntry) {
                if (!c.mask.empty()) {
                    // Until a digit is typed, a pattern field shows blanks instead of its fixed
                    // characters: a buffer of "  .  " is drawn as five spaces.
                    bool anyDigit = std::any_of(edit.buf.begin(), edit.buf.end(),
                                                [](char32_t ch) { return ch >= U'0' && ch <= U'9'; });
                    t = anyDigit ? edit.buf : std::u32string(edit.buf.size(), U' ');
                } else {
                    // Text scrolled off to the left is skipped; the min keeps substr() from
                    // throwing if the scroll lies beyond the end of the buffer.
                    t = edit.buf.substr(std::min(edit.scroll, edit.buf.size()));
                }
            } else {
                t = shownText(c);
            }
            putTextCells(r, col, t, w, a);
            break;
        }
        case ElementKind::kButton: {
            std::uint8_t h = colour(!c.enabled ? k.disabled : sel ? k.hotSelected : k.hot);
            drawLabel(r, col, c.width, c.label, a, h);
            break;
        }
        case ElementKind::kGroup: {
            // The stored choice decides which button has the dot, the edit cursor which one has
            // the selected colours.
            int choice = groupChoice(c);
            for (std::size_t i = 0; i < c.radios.size(); ++i) {
                bool here = sel && static_cast<int>(i) == edit.groupCursor;
                std::uint8_t ra = colour(!c.enabled ? k.disabled : here ? k.selected : k.normal);
                std::uint8_t rh = colour(!c.enabled ? k.disabled : here ? k.hotSelected : k.hot);
                int rr = scrRow(c.radios[i]->row), rc = scrCol(c.radios[i]->col);
                std::u32string mark = U"( ) ";
                if (static_cast<int>(i) == choice) mark[1] = U'•';
                putText(rr, rc, mark, ra);
                // The mark "( ) " takes four cells, so the label starts at rc + 4.
                drawLabel(rr, rc + 4, 0, c.radioLabels[i], ra, rh);
            }
            break;
        }
        case ElementKind::kTextBox: {
            // Only the box being edited uses the edit buffer and its scroll, which counts wrapped
            // rows; any other shows its stored value from the first row. The wrapped lines are
            // positions in `t`, so both must come from the same text.
            std::u32string t = (sel && edit.control == c.number) ? edit.buf : valueText(c);
            auto lines = wrapText(t, static_cast<std::size_t>(e.cols));
            std::size_t first = (sel && edit.control == c.number) ? edit.scroll : 0;
            for (int row = 0; row < e.rows; ++row) {
                std::size_t li = first + static_cast<std::size_t>(row);
                std::u32string s =
                    li < lines.size() ? t.substr(lines[li].start, lines[li].len) : U"";
                putTextCells(r + row, col, s, static_cast<std::size_t>(e.cols), a);
            }
            break;
        }
        case ElementKind::kList: {
            const ListField& l = c.list;
            for (int row = 0; row < l.rows_; ++row) {
                // Heading rows stay on the first entries while the rest scrolls. With one heading
                // row and top() at 5, the rows show entries 1, 5, 6 and so on.
                std::size_t entry = row < l.headingRows_
                                        ? static_cast<std::size_t>(row) + 1
                                        : l.top() + static_cast<std::size_t>(row - l.headingRows_);
                std::string_view s = c.queue ? c.queue->get(entry) : std::string_view();
                // Unscrolled, the row shows from its first cell: a mark
                // before any character joins nothing either way.
                const bool lit = c.enabled && entry == l.highlight_ && !s.empty();
                // An empty entry is not lit even when the highlight is on its number, so a list
                // without rows shows no bar.
                std::uint8_t ra = colour(!c.enabled ? k.disabled : lit ? k.selected : k.normal);
                const auto cells = static_cast<std::size_t>(l.cols_);
                if (l.firstColumn_ > 0)
                    putTextCells(r + row, col, dropCells(fromUtf8(s), l.firstColumn_), cells, ra);
                else
                    putRowCells(r + row, col, s, cells, ra);
                // Without colours the highlight has to be marked explicitly, and kPlain keeps the
                // other rows from turning to reverse video because of a light background.
                markMono(r + row, col, l.cols_, lit ? Mono::kHighlight : Mono::kPlain);
            }
            break;
        }
        default:
            break;
    }
}

// Chooses the status text in this order: what the control in `needShown` still needs, the status
// note, the selected control's text, the window's own. A window that covers the bottom row draws
// none, as the line would overwrite its content: 25 rows from row 1 cover row 25.
void Window::Impl::drawStatus() {
    if (!shown) return;
    int bottom = screenRows();
    if (bottom >= top && bottom < top + decl.rows) return;
    const char* s = (selected >= 1 && selected <= count()) ? ctl(selected).el->statusText : nullptr;
    if (!s) s = decl.statusText;
    // Declared out here because `s` points into it until the text is drawn.
    std::string need;
    // The message about a field ends as soon as another control is selected.
    if (needShown && needShown != selected) needShown = 0;
    if (needShown) {
        need = needOf(ctl(needShown));
        s = need.c_str();
    } else if (!statusNote.empty()) {
        s = statusNote.c_str();
    }
    // Each window shows its own status line: a control without a status
    // text clears what another window left there.
    if (s) {
        // Padding to the full screen width wipes what is left of a longer text shown before.
        putText(bottom, 1, padCutCells(fromUtf8Nfc(s), static_cast<std::size_t>(screenCols())),
                decl.colour);
        statusLine() = {true, statusBase};
    } else if (statusLine().shown) {
        restoreRect(statusBase);
        statusLine().shown = false;
    }
}

// The one record all windows share of whether a status text is on the screen; through it a window
// without a text knows that there is something to clear.
StatusLine& statusLine() {
    static StatusLine line;
    return line;
}

// Puts the cursor where typing goes in the selected control, or hides it when none is selected. It
// reads the edit state, so `edit` must already belong to that control.
void Window::Impl::placeEditCursor() {
    if (selected < 1 || selected > count()) {
        hideCursor();
        return;
    }
    const Control& c = ctl(selected);
    const Element& e = *c.el;
    int r = scrRow(e.row), col = scrCol(e.col);
    switch (e.kind) {
        case ElementKind::kEntry: {
            std::size_t w = static_cast<std::size_t>(c.width > 0 ? c.width : 1);
            std::size_t from = std::min(edit.scroll, edit.cursor);
            // Counts the cells between the scroll position and the cursor, since a wide character
            // takes two. Scroll 5 and cursor 9 measure characters 5 to 8, which is 4 cells if all
            // are narrow. As `from` is never beyond the cursor, the length cannot go below zero.
            std::size_t vis = cellsOf(std::u32string_view(edit.buf).substr(
                from, std::min(edit.cursor, edit.buf.size()) - std::min(from, edit.buf.size())));
            // After the last character of a full field the cursor stays on the last cell: width 10
            // allows offsets 0 to 9.
            placeCursor(r, col + static_cast<int>(std::min(vis, w - 1)));
            break;
        }
        case ElementKind::kTextBox: {
            auto lines = wrapText(edit.buf, static_cast<std::size_t>(e.cols));
            // wrapPos() gives a row and a character offset in it; the offset is turned into cells
            // before it is used as a column.
            auto [lr, lc] = wrapPos(lines, edit.cursor);
            std::size_t cells =
                lr < lines.size() ? cellsOf(std::u32string_view(edit.buf).substr(lines[lr].start, lc))
                                  : lc;
            // With scroll 2, a cursor in wrapped row 4 lands on the box's third row.
            placeCursor(r + static_cast<int>(lr - edit.scroll),
                        col + static_cast<int>(std::min<std::size_t>(cells, e.cols - 1)));
            break;
        }
        case ElementKind::kGroup:
            // One column in is the cell between the brackets, where the dot goes.
            if (!c.radios.empty())
                placeCursor(scrRow(c.radios[edit.groupCursor]->row),
                            scrCol(c.radios[edit.groupCursor]->col) + 1);
            break;
        case ElementKind::kButton:
            placeCursor(r, col);
            hideCursor();
            break;
        default:
            hideCursor();
    }
}

}  // namespace rt
