#include "runtime/screen/window.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

#include "runtime/screen/accept.h"
#include "runtime/screen/input_queue.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/text/cp437.h"
#include "runtime/text/picture.h"
#include "runtime/text/strings.h"

namespace rt {
namespace {

// A declared text as it shows: CP437, without the "&" marks and without a
// button's trailing "|"; `hot` is the index of the hot key letter or -1.
struct Label {
    std::string text;
    int hot = -1;
};

Label makeLabel(const char* utf8, bool button) {
    Label l;
    std::string s = utf8 ? utf8ToCp437(utf8) : std::string();
    if (button && !s.empty() && s.back() == '|') s.pop_back();
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size()) {
            if (l.hot < 0) l.hot = static_cast<int>(l.text.size());
            continue;
        }
        l.text += s[i];
    }
    return l;
}

int hotKeyOf(const Label& l) {
    if (l.hot < 0) return 0;
    return altKey(static_cast<char>(std::toupper(static_cast<unsigned char>(l.text[l.hot]))));
}

std::uint8_t firstCp437(const char* utf8, std::uint8_t dflt) {
    if (!utf8) return dflt;
    std::string s = utf8ToCp437(utf8);
    return s.empty() ? dflt : static_cast<std::uint8_t>(s[0]);
}

bool isDigitCell(const std::string& mask, std::size_t i) {
    return i < mask.size() && mask[i] == '#';
}

// The rows of a word-wrapped text: each a start offset and a length.
struct WrapLine {
    std::size_t start, len;
};

std::vector<WrapLine> wrapText(std::string_view t, std::size_t cols) {
    std::vector<WrapLine> lines;
    std::size_t n = trimRight(t).size(), pos = 0;
    if (cols == 0) return lines;
    while (pos < n) {
        if (n - pos <= cols) {
            lines.push_back({pos, n - pos});
            pos = n;
            break;
        }
        if (t[pos + cols] == ' ') {
            lines.push_back({pos, cols});
            pos += cols + 1;
            continue;
        }
        std::size_t s = pos + cols;
        while (s > pos && t[s - 1] != ' ') --s;
        if (s > pos) {
            lines.push_back({pos, s - 1 - pos});
            pos = s;
        } else {
            lines.push_back({pos, cols});
            pos += cols;
        }
    }
    // A cursor after a full last row, or in an empty text, needs a row.
    if (lines.empty() || lines.back().start + lines.back().len < pos || lines.back().len == cols)
        lines.push_back({pos, 0});
    return lines;
}

// The row and column of offset `off` in a wrapped text.
std::pair<std::size_t, std::size_t> wrapPos(const std::vector<WrapLine>& lines, std::size_t off) {
    for (std::size_t r = lines.size(); r-- > 0;)
        if (off >= lines[r].start) return {r, std::min(off - lines[r].start, lines[r].len)};
    return {0, 0};
}

}  // namespace

struct Control {
    const Element* el = nullptr;
    int number = 0;
    bool enabled = true;
    bool immediate = false;
    Label label;  // buttons
    int hotKey = 0;
    // The bound variable.
    char* text = nullptr;
    std::size_t length = 0;
    std::function<long long()> get;
    std::function<void(long long)> set;
    RowQueue* queue = nullptr;
    // Option groups.
    std::vector<const Element*> radios;
    std::vector<Label> radioLabels;
    // Lists.
    ListField list;
    // Entry fields: width on the screen, the picture's digit mask.
    int width = 0;
    std::string mask;

    bool bindable() const { return el->kind != ElementKind::kButton; }
    bool selectable() const { return enabled && el->kind != ElementKind::kDisplay; }
    bool checked() const {
        return enabled && (el->kind == ElementKind::kEntry || el->kind == ElementKind::kGroup ||
                           el->kind == ElementKind::kTextBox);
    }
};

struct Prompt {
    const Element* el;
    Label label;
    int target;  // the control after it, 0 when none
};

struct Window::Impl {
    const WindowDecl& decl;
    int top = 1, left = 1;
    std::vector<Control> controls;
    std::vector<Prompt> prompts;
    std::size_t nextBind = 0;
    bool shown = false;
    int selected = 0;
    bool checkAll = false;
    std::set<int> alerts;
    int escButton = 0;
    const MenuDecl* menu = nullptr;
    SavedRect under, bottomRow;
    bool hasStatus = false;
    // The edit copy of the selected control, alive during one wait (and
    // between the waits of an immediate field, for its cursor).
    struct Edit {
        int control = 0;
        std::string buf;
        std::size_t cursor = 0, scroll = 0;
        bool insert = true;
        bool keepCursor = false;
        int groupCursor = 0;
    } edit;

    explicit Impl(const WindowDecl& d) : decl(d) {}

    Control& ctl(int n) {
        if (n < 1 || n > static_cast<int>(controls.size()))
            throw std::out_of_range("no control " + std::to_string(n));
        return controls[n - 1];
    }
    const Control& ctl(int n) const { return const_cast<Impl*>(this)->ctl(n); }
    int count() const { return static_cast<int>(controls.size()); }

    std::uint8_t colour(std::uint8_t c) const { return c ? c : decl.colour; }
    int scrRow(int r) const { return top + r - 1; }
    int scrCol(int c) const { return left + c - 1; }

    // --- building -------------------------------------------------------
    void build();
    // --- values ---------------------------------------------------------
    std::string valueText(const Control& c) const;
    std::string shownText(const Control& c) const;
    void store(Control& c);
    void beginEdit(int n);
    bool check(const Control& c) const;
    int groupChoice(const Control& c) const;
    void setGroupChoice(Control& c, int index);
    // --- drawing --------------------------------------------------------
    void drawStatic();
    void drawPrompt(const Prompt& p);
    void drawControl(const Control& c);
    void drawLabel(int row, int col, int width, const Label& l, std::uint8_t attr,
                   std::uint8_t hotAttr);
    void drawStatus();
    void drawMenuBar(int open);
    void placeEditCursor();
    // --- the wait -------------------------------------------------------
    int nextSelectable(int from, int step) const;
    int firstSelectable() const { return nextSelectable(0, 1); }
    std::optional<int> handleKey(int key);
    std::optional<int> handleMouse(const InputEvent& e);
    std::optional<int> complete(int key, int step);
    std::optional<int> leaveFor(int target, const InputEvent& replay, int key);
    std::optional<int> editEntry(Control& c, int key);
    std::optional<int> editTextBox(Control& c, int key);
    std::optional<int> groupKey(Control& c, int key);
    int controlAt(int row, int col, int* radio) const;
    std::optional<int> runMenu(int heading, std::optional<InputEvent> click);
};

// ------------------------------------------------------------------------

void Window::Impl::build() {
    std::vector<int> explicitNo;
    for (const Element& e : decl.elements)
        if (e.isControl() && e.no) explicitNo.push_back(e.no);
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
            prompts.push_back({&e, makeLabel(e.text, false), 0});
            pendingPrompts.push_back(prompts.size() - 1);
            continue;
        }
        if (!e.isControl()) continue;
        Control c;
        c.el = &e;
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
        for (std::size_t p : pendingPrompts) prompts[p].target = c.number;
        pendingPrompts.clear();
        list.push_back(std::move(c));
        // Radio buttons follow their group before any other control is added,
        // so the pointer stays valid while they are collected.
        lastGroup = list.back().el->kind == ElementKind::kGroup ? &list.back() : nullptr;
    }
    std::sort(list.begin(), list.end(),
              [](const Control& a, const Control& b) { return a.number < b.number; });
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].number != static_cast<int>(i) + 1)
            throw std::logic_error("control numbers must run 1, 2, 3 ...");
    controls = std::move(list);
    for (const Control& c : controls)
        if (c.el->statusText) hasStatus = true;
}

// ------------------------------------------------------------------------
// Values

std::string Window::Impl::valueText(const Control& c) const {
    if (c.text) return std::string(c.text, c.length);
    if (c.get) return decimal(c.get());
    return {};
}

// The text an entry or display field shows when it is not being edited.
std::string Window::Impl::shownText(const Control& c) const {
    std::string pic = c.el->picture ? c.el->picture : "";
    std::string v = valueText(c);
    std::size_t w = c.width > 0 ? static_cast<std::size_t>(c.width) : v.size();
    if (!c.mask.empty() && c.text) {
        // A text already laid out in the picture's cells (a pattern left partly
        // filled, say) shows as it stands; anything else is laid out anew.
        bool laidOut = v.size() >= c.mask.size();
        bool anyDigit = false;
        for (std::size_t i = 0; laidOut && i < c.mask.size(); ++i) {
            if (c.mask[i] == '#') {
                if (std::isdigit(static_cast<unsigned char>(v[i])))
                    anyDigit = true;
                else if (v[i] != ' ')
                    laidOut = false;
            } else if (v[i] != c.mask[i]) {
                laidOut = false;
            }
        }
        if (laidOut && anyDigit) return v.substr(0, w);
        return padCut(formatPicture(v, pic), w);
    }
    if (pictureWidth(pic) > 0 && pic[0] != 's' && pic[0] != 'S')
        return padCut(formatPicture(v, pic), w);
    return padCut(v, w);
}

void Window::Impl::beginEdit(int n) {
    Control& c = ctl(n);
    bool keep = edit.keepCursor && edit.control == n;
    std::size_t oldCursor = edit.cursor, oldScroll = edit.scroll;
    edit.control = n;
    edit.keepCursor = false;
    edit.scroll = 0;
    edit.cursor = 0;
    edit.insert = !(c.el->flags & kEntryOverwrite);
    if (c.el->kind == ElementKind::kEntry) {
        if (!c.mask.empty()) {
            std::string s = shownText(c);
            std::string cells = c.mask;
            for (std::size_t i = 0; i < cells.size(); ++i)
                if (cells[i] == '#')
                    cells[i] = (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
                                   ? s[i]
                                   : ' ';
            edit.buf = cells;
            while (edit.cursor < edit.buf.size() && !isDigitCell(c.mask, edit.cursor))
                ++edit.cursor;
            // A pattern left partly filled (where the check-all pass stops)
            // takes the user to its first empty digit cell, so typing on
            // completes the number instead of overwriting its start.
            bool anyFilled = false;
            std::size_t firstEmpty = edit.buf.size();
            for (std::size_t i = 0; i < edit.buf.size(); ++i) {
                if (!isDigitCell(c.mask, i)) continue;
                if (edit.buf[i] == ' ') {
                    firstEmpty = std::min(firstEmpty, i);
                } else {
                    anyFilled = true;
                }
            }
            if (anyFilled && firstEmpty < edit.buf.size()) edit.cursor = firstEmpty;
        } else {
            edit.buf = valueText(c);
        }
    } else if (c.el->kind == ElementKind::kTextBox) {
        edit.buf = valueText(c);
    } else if (c.el->kind == ElementKind::kGroup) {
        edit.groupCursor = std::max(0, groupChoice(c));
    }
    if (keep) {
        edit.cursor = std::min(oldCursor, edit.buf.size());
        edit.scroll = oldScroll;
    }
}

void Window::Impl::store(Control& c) {
    if (edit.control != c.number) return;
    if (c.el->kind == ElementKind::kEntry) {
        std::string v = edit.buf;
        if (!c.mask.empty()) {
            bool anyDigit = std::any_of(v.begin(), v.end(), [](char ch) {
                return std::isdigit(static_cast<unsigned char>(ch));
            });
            if (!anyDigit) v.assign(v.size(), ' ');
            if (c.set) {
                std::string d = deformatPicture(v, c.el->picture ? c.el->picture : "");
                c.set(d.empty() ? 0 : std::stoll(d));
                return;
            }
        } else if (c.set) {
            std::string t(trimRight(v));
            c.set(isNumeric(t) ? std::stoll(t) : 0);
            return;
        }
        if (c.text) {
            std::string p = padCut(v, c.length);
            std::copy(p.begin(), p.end(), c.text);
        }
    } else if (c.el->kind == ElementKind::kTextBox && c.text) {
        std::string p = padCut(edit.buf, c.length);
        std::copy(p.begin(), p.end(), c.text);
    }
}

// A pattern is either empty or filled in every digit cell; other fields pass.
bool Window::Impl::check(const Control& c) const {
    if (c.el->kind != ElementKind::kEntry || c.mask.empty()) return true;
    std::string s = shownText(c);
    std::size_t digits = 0, filled = 0;
    for (std::size_t i = 0; i < c.mask.size(); ++i) {
        if (c.mask[i] != '#') continue;
        ++digits;
        if (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++filled;
    }
    return filled == 0 || filled == digits;
}

int Window::Impl::groupChoice(const Control& c) const {
    if (c.get) return static_cast<int>(c.get()) - 1;
    if (!c.text) return -1;
    std::string_view v(c.text, c.length);
    for (std::size_t i = 0; i < c.radioLabels.size(); ++i)
        if (compareBlankPadded(v, trimRight(c.radioLabels[i].text)) == 0)
            return static_cast<int>(i);
    return -1;
}

void Window::Impl::setGroupChoice(Control& c, int index) {
    if (index < 0 || index >= static_cast<int>(c.radios.size())) return;
    if (c.set) c.set(index + 1);
    if (c.text) {
        std::string p = padCut(trimRight(c.radioLabels[index].text), c.length);
        std::copy(p.begin(), p.end(), c.text);
    }
}

// ------------------------------------------------------------------------
// Drawing

void Window::Impl::drawLabel(int row, int col, int width, const Label& l, std::uint8_t attr,
                             std::uint8_t hotAttr) {
    std::string t = width > 0 ? padCut(l.text, static_cast<std::size_t>(width)) : l.text;
    for (std::size_t i = 0; i < t.size(); ++i)
        putCell(
            row, col + static_cast<int>(i),
            Cell{static_cast<std::uint8_t>(t[i]), static_cast<int>(i) == l.hot ? hotAttr : attr});
}

void Window::Impl::drawStatic() {
    fillCells(top, left, decl.rows, decl.cols, Cell{' ', decl.colour});
    for (const Element& e : decl.elements) {
        std::uint8_t a = colour(e.colors.normal);
        switch (e.kind) {
            case ElementKind::kText:
                for (int r = e.row; r <= std::max(e.row, e.toRow); ++r)
                    putText(scrRow(r), scrCol(e.col), utf8ToCp437(e.text ? e.text : ""), a);
                break;
            case ElementKind::kArea:
                fillCells(scrRow(e.row), scrCol(e.col), e.rows, e.cols,
                          Cell{firstCp437(e.fill, ' '), a});
                break;
            case ElementKind::kBox: {
                bool dbl = e.box == BoxStyle::kDouble;
                std::uint8_t h = dbl ? 0xCD : 0xC4, v = dbl ? 0xBA : 0xB3;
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
                putCell(r0, c0, {static_cast<std::uint8_t>(dbl ? 0xC9 : 0xDA), a});
                putCell(r0, c1, {static_cast<std::uint8_t>(dbl ? 0xBB : 0xBF), a});
                putCell(r1, c0, {static_cast<std::uint8_t>(dbl ? 0xC8 : 0xC0), a});
                putCell(r1, c1, {static_cast<std::uint8_t>(dbl ? 0xBC : 0xD9), a});
                break;
            }
            case ElementKind::kLine: {
                int r = scrRow(e.row), c0 = scrCol(e.col);
                for (int k = 0; k < e.cols; ++k) {
                    const char* s = k == 0 ? e.text : (k == e.cols - 1 ? e.right : e.fill);
                    putCell(r, c0 + k, {firstCp437(s, firstCp437(e.fill, 0xC4)), a});
                }
                break;
            }
            default:
                break;
        }
    }
}

void Window::Impl::drawPrompt(const Prompt& p) {
    const Colors5& k = p.el->colors;
    bool disabled = p.target && !ctl(p.target).enabled;
    bool sel = p.target && p.target == selected;
    std::uint8_t a = colour(disabled ? k.disabled : sel ? k.selected : k.normal);
    std::uint8_t h = colour(disabled ? k.disabled : sel ? k.hotSelected : k.hot);
    drawLabel(scrRow(p.el->row), scrCol(p.el->col), p.el->cols, p.label, a, h);
}

void Window::Impl::drawControl(const Control& c) {
    const Element& e = *c.el;
    const Colors5& k = e.colors;
    bool sel = c.number == selected && shown;
    std::uint8_t a = colour(!c.enabled ? k.disabled : sel ? k.selected : k.normal);
    int r = scrRow(e.row), col = scrCol(e.col);
    switch (e.kind) {
        case ElementKind::kEntry:
        case ElementKind::kDisplay: {
            std::string t;
            std::size_t w =
                static_cast<std::size_t>(c.width > 0 ? c.width : static_cast<int>(c.length));
            if (sel && edit.control == c.number && e.kind == ElementKind::kEntry) {
                if (!c.mask.empty()) {
                    bool anyDigit = std::any_of(edit.buf.begin(), edit.buf.end(), [](char ch) {
                        return std::isdigit(static_cast<unsigned char>(ch));
                    });
                    t = anyDigit ? edit.buf : std::string(edit.buf.size(), ' ');
                } else {
                    t = edit.buf.substr(std::min(edit.scroll, edit.buf.size()));
                }
            } else {
                t = shownText(c);
            }
            putText(r, col, padCut(t, w), a);
            break;
        }
        case ElementKind::kButton: {
            std::uint8_t h = colour(!c.enabled ? k.disabled : sel ? k.hotSelected : k.hot);
            drawLabel(r, col, c.width, c.label, a, h);
            break;
        }
        case ElementKind::kGroup: {
            int choice = groupChoice(c);
            for (std::size_t i = 0; i < c.radios.size(); ++i) {
                bool here = sel && static_cast<int>(i) == edit.groupCursor;
                std::uint8_t ra = colour(!c.enabled ? k.disabled : here ? k.selected : k.normal);
                std::uint8_t rh = colour(!c.enabled ? k.disabled : here ? k.hotSelected : k.hot);
                int rr = scrRow(c.radios[i]->row), rc = scrCol(c.radios[i]->col);
                std::string mark = "( ) ";
                if (static_cast<int>(i) == choice) mark[1] = 0x07;
                putText(rr, rc, mark, ra);
                drawLabel(rr, rc + 4, 0, c.radioLabels[i], ra, rh);
            }
            break;
        }
        case ElementKind::kTextBox: {
            std::string t = (sel && edit.control == c.number) ? edit.buf : valueText(c);
            auto lines = wrapText(t, static_cast<std::size_t>(e.cols));
            std::size_t first = (sel && edit.control == c.number) ? edit.scroll : 0;
            for (int row = 0; row < e.rows; ++row) {
                std::size_t li = first + static_cast<std::size_t>(row);
                std::string s = li < lines.size() ? t.substr(lines[li].start, lines[li].len) : "";
                putText(r + row, col, padCut(s, static_cast<std::size_t>(e.cols)), a);
            }
            break;
        }
        case ElementKind::kList: {
            const ListField& l = c.list;
            for (int row = 0; row < l.rows_; ++row) {
                std::size_t entry = row < l.headingRows_
                                        ? static_cast<std::size_t>(row) + 1
                                        : l.top() + static_cast<std::size_t>(row - l.headingRows_);
                std::string_view s = c.queue ? c.queue->get(entry) : std::string_view();
                std::string shown(s.substr(std::min(l.firstColumn_, s.size())));
                std::uint8_t ra = colour(!c.enabled                              ? k.disabled
                                         : (entry == l.highlight_ && !s.empty()) ? k.selected
                                                                                 : k.normal);
                putText(r + row, col, padCut(shown, static_cast<std::size_t>(l.cols_)), ra);
            }
            break;
        }
        default:
            break;
    }
}

void Window::Impl::drawStatus() {
    if (!hasStatus || !shown) return;
    int bottom = screenRows();
    if (bottom >= top && bottom < top + decl.rows) return;
    const char* s = (selected >= 1 && selected <= count()) ? ctl(selected).el->statusText : nullptr;
    if (s)
        putText(bottom, 1, padCut(utf8ToCp437(s), static_cast<std::size_t>(screenCols())),
                decl.colour);
    else
        restoreRect(bottomRow);
}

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
            std::size_t vis = edit.cursor - std::min(edit.scroll, edit.cursor);
            placeCursor(r, col + static_cast<int>(std::min(vis, w - 1)));
            break;
        }
        case ElementKind::kTextBox: {
            auto lines = wrapText(edit.buf, static_cast<std::size_t>(e.cols));
            auto [lr, lc] = wrapPos(lines, edit.cursor);
            placeCursor(r + static_cast<int>(lr - edit.scroll),
                        col + static_cast<int>(std::min<std::size_t>(lc, e.cols - 1)));
            break;
        }
        case ElementKind::kGroup:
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

// ------------------------------------------------------------------------
// The wait

int Window::Impl::nextSelectable(int from, int step) const {
    int n = count();
    if (n == 0) return 0;
    int i = from;
    for (int k = 0; k < n; ++k) {
        i += step;
        if (i > n) i = 1;
        if (i < 1) i = n;
        if (ctl(i).selectable()) return i;
    }
    return 0;
}

// Completes the selected control: stores its edit, moves the selection and
// ends the wait on it with `key`.
std::optional<int> Window::Impl::complete(int key, int step) {
    int n = selected;
    store(ctl(n));
    int next = nextSelectable(n, step);
    if (key == kEnterKey && next && ctl(next).el->kind == ElementKind::kButton) {
        for (const Control& c : controls)
            if (c.el->isDefault && c.enabled) next = c.number;
    }
    if (next) selected = next;
    setKeyCode(key);
    return n;
}

// Leaving the selected control for another (a click, a hot key): a control
// being edited is completed first, and the event is read again by the next
// wait, which then acts on the new control.
std::optional<int> Window::Impl::leaveFor(int target, const InputEvent& replay, int key) {
    int n = selected;
    bool edits =
        n >= 1 && n <= count() &&
        (ctl(n).el->kind == ElementKind::kEntry || ctl(n).el->kind == ElementKind::kTextBox ||
         ctl(n).el->kind == ElementKind::kGroup || ctl(n).el->kind == ElementKind::kList);
    if (!edits || n == target) return std::nullopt;
    store(ctl(n));
    selected = target;
    pushBackEvent(replay);
    setKeyCode(key);
    return n;
}

std::optional<int> Window::Impl::editEntry(Control& c, int key) {
    std::string& b = edit.buf;
    std::size_t& cur = edit.cursor;
    bool pattern = !c.mask.empty();
    auto prevCell = [&](std::size_t from) -> std::optional<std::size_t> {
        for (std::size_t i = from; i-- > 0;)
            if (isDigitCell(c.mask, i)) return i;
        return std::nullopt;
    };
    auto nextCell = [&](std::size_t from) {
        std::size_t i = from + 1;
        while (i < b.size() && !isDigitCell(c.mask, i)) ++i;
        return std::min(i, b.size());
    };
    bool changed = false;
    if (key >= 32 && key <= 255) {
        char ch = static_cast<char>(key);
        if (pattern) {
            if (!std::isdigit(static_cast<unsigned char>(ch)) || cur >= b.size()) {
                terminal().beep();
                return std::nullopt;
            }
            b[cur] = ch;
            cur = nextCell(cur);
        } else if (cur >= b.size() || (edit.insert && b.back() != ' ')) {
            terminal().beep();
            return std::nullopt;
        } else {
            if (edit.insert)
                b.insert(b.begin() + static_cast<long>(cur), ch), b.pop_back();
            else
                b[cur] = ch;
            ++cur;
        }
        changed = true;
    } else {
        switch (key) {
            case kLeftKey:
                if (pattern) {
                    if (auto p = prevCell(cur)) cur = *p;
                } else if (cur > 0) {
                    --cur;
                }
                break;
            case kRightKey:
                if (pattern)
                    cur = nextCell(cur);
                else if (cur < b.size())
                    ++cur;
                break;
            case kHomeKey:
                cur = 0;
                if (pattern && !isDigitCell(c.mask, 0)) cur = nextCell(0);
                break;
            case kEndKey:
                if (pattern) {
                    // After the last digit typed, or on the first cell.
                    std::size_t to = 0;
                    for (std::size_t i = 0; i < b.size(); ++i)
                        if (isDigitCell(c.mask, i) && b[i] != ' ') to = nextCell(i);
                    if (to == 0 && !isDigitCell(c.mask, 0)) to = nextCell(0);
                    cur = to;
                } else {
                    cur = trimRight(b).size();
                }
                break;
            case kBackspaceKey:
                if (pattern) {
                    if (auto p = prevCell(cur)) {
                        cur = *p;
                        b[cur] = ' ';
                        changed = true;
                    }
                } else if (cur > 0) {
                    b.erase(b.begin() + static_cast<long>(--cur));
                    b.push_back(' ');
                    changed = true;
                }
                break;
            case kDeleteKey:
                if (cur < b.size()) {
                    if (pattern) {
                        if (isDigitCell(c.mask, cur)) b[cur] = ' ';
                    } else {
                        b.erase(b.begin() + static_cast<long>(cur));
                        b.push_back(' ');
                    }
                    changed = true;
                }
                break;
            case kInsertKey:
                edit.insert = !edit.insert;
                break;
            default:
                return std::nullopt;
        }
    }
    std::size_t w = static_cast<std::size_t>(c.width > 0 ? c.width : 1);
    if (cur < edit.scroll) edit.scroll = cur;
    if (cur >= edit.scroll + w) edit.scroll = cur - w + 1;
    if (c.immediate && changed) {
        store(c);
        edit.keepCursor = true;
        setKeyCode(key);
        return c.number;
    }
    return std::nullopt;
}

std::optional<int> Window::Impl::editTextBox(Control& c, int key) {
    std::string& b = edit.buf;
    std::size_t& cur = edit.cursor;
    std::size_t cols = static_cast<std::size_t>(c.el->cols);
    auto lines = wrapText(b, cols);
    auto [lr, lc] = wrapPos(lines, cur);
    std::size_t end = trimRight(b).size();
    if (key >= 32 && key <= 255) {
        char ch = static_cast<char>(key);
        if (cur >= b.size() || (edit.insert && b.back() != ' ')) {
            terminal().beep();
            return std::nullopt;
        }
        if (edit.insert)
            b.insert(b.begin() + static_cast<long>(cur), ch), b.pop_back();
        else
            b[cur] = ch;
        ++cur;
    } else {
        switch (key) {
            case kLeftKey:
                if (cur > 0) --cur;
                break;
            case kRightKey:
                if (cur < std::min(end, b.size())) ++cur;
                break;
            case kUpKey:
                if (lr == 0) return complete(kUpKey, -1);
                cur = lines[lr - 1].start + std::min(lc, lines[lr - 1].len);
                break;
            case kDownKey:
                if (lr + 1 >= lines.size()) return complete(kDownKey, 1);
                cur = lines[lr + 1].start + std::min(lc, lines[lr + 1].len);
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
                    b.erase(b.begin() + static_cast<long>(--cur));
                    b.push_back(' ');
                }
                break;
            case kDeleteKey:
                if (cur < b.size()) {
                    b.erase(b.begin() + static_cast<long>(cur));
                    b.push_back(' ');
                }
                break;
            case kInsertKey:
                edit.insert = !edit.insert;
                break;
            default:
                return std::nullopt;
        }
    }
    lines = wrapText(b, cols);
    std::size_t row = wrapPos(lines, cur).first;
    std::size_t rows = static_cast<std::size_t>(c.el->rows);
    if (row < edit.scroll) edit.scroll = row;
    if (row >= edit.scroll + rows) edit.scroll = row - rows + 1;
    return std::nullopt;
}

std::optional<int> Window::Impl::groupKey(Control& c, int key) {
    int n = static_cast<int>(c.radios.size());
    if (n == 0) return std::nullopt;
    bool arrow = key == kLeftKey || key == kUpKey || key == kRightKey || key == kDownKey;
    if (arrow && groupChoice(c) < 0) {
        // With nothing chosen yet, the first arrow chooses the radio under
        // the cursor.
        setGroupChoice(c, edit.groupCursor);
        return std::nullopt;
    }
    switch (key) {
        case kLeftKey:
        case kUpKey:
            edit.groupCursor = (edit.groupCursor + n - 1) % n;
            setGroupChoice(c, edit.groupCursor);
            return std::nullopt;
        case kRightKey:
        case kDownKey:
            edit.groupCursor = (edit.groupCursor + 1) % n;
            setGroupChoice(c, edit.groupCursor);
            return std::nullopt;
        case ' ':
            setGroupChoice(c, edit.groupCursor);
            setKeyCode(key);
            return c.number;
        default:
            return std::nullopt;
    }
}

std::optional<int> Window::Impl::handleKey(int key) {
    // Shortcut keys of the menu choose from anywhere.
    if (menu) {
        for (std::size_t i = 0; i < menu->entries.size(); ++i)
            if (menu->entries[i].shortcut && menu->entries[i].shortcut == key) {
                if (selected >= 1) store(ctl(selected));
                setKeyCode(key);
                return -static_cast<int>(i + 1);
            }
        if (key == kF1Key + 9) return runMenu(0, std::nullopt);
        if (key > kAltKeyBase && key < kAltKeyBase + 256) {
            int h = 0;
            for (std::size_t i = 0; i < menu->entries.size(); ++i) {
                if (menu->entries[i].level != 0) continue;
                Label l = makeLabel(menu->entries[i].text, false);
                if (l.hot >= 0 && hotKeyOf(l) == key) return runMenu(h, std::nullopt);
                ++h;
            }
        }
    }
    if (alerts.count(key)) {
        if (selected >= 1) store(ctl(selected));
        setKeyCode(key);
        return selected;
    }
    if (key == kEscKey) {
        if (escButton && ctl(escButton).enabled) {
            setKeyCode(key);
            return escButton;
        }
        setKeyCode(key);
        return selected;
    }
    // Hot keys: a button is pressed, a prompt's control selected.
    if (key > kAltKeyBase && key < kAltKeyBase + 256) {
        for (const Control& c : controls)
            if (c.el->kind == ElementKind::kButton && c.hotKey == key && c.enabled) {
                InputEvent replay{InputEvent::kKey, key, 0, 0};
                if (auto r = leaveFor(c.number, replay, key)) return r;
                selected = c.number;
                setKeyCode(key);
                return c.number;
            }
        for (const Prompt& p : prompts)
            if (p.target && hotKeyOf(p.label) == key && ctl(p.target).selectable()) {
                InputEvent replay{InputEvent::kKey, kNoKey, 0, 0};
                if (auto r = leaveFor(p.target, replay, key)) return r;
                selected = p.target;
                beginEdit(selected);
                return std::nullopt;
            }
        return std::nullopt;
    }
    if (selected < 1) return std::nullopt;
    Control& c = ctl(selected);
    switch (c.el->kind) {
        case ElementKind::kEntry:
            switch (key) {
                case kEnterKey:
                case kTabKey:
                case kDownKey:
                    return complete(key, 1);
                case kShiftTabKey:
                case kUpKey:
                    return complete(key, -1);
                default:
                    return editEntry(c, key);
            }
        case ElementKind::kTextBox:
            switch (key) {
                case kEnterKey:
                case kTabKey:
                    return complete(key, 1);
                case kShiftTabKey:
                    return complete(key, -1);
                default:
                    return editTextBox(c, key);
            }
        case ElementKind::kGroup:
            switch (key) {
                case kEnterKey:
                case kTabKey:
                    return complete(key, 1);
                case kShiftTabKey:
                    return complete(key, -1);
                default:
                    return groupKey(c, key);
            }
        case ElementKind::kButton:
            switch (key) {
                case kEnterKey:
                case ' ':
                    setKeyCode(key);
                    return c.number;
                case kTabKey:
                case kDownKey:
                case kRightKey:
                    if (int n = nextSelectable(selected, 1)) selected = n;
                    beginEdit(selected);
                    return std::nullopt;
                case kShiftTabKey:
                case kUpKey:
                case kLeftKey:
                    if (int n = nextSelectable(selected, -1)) selected = n;
                    beginEdit(selected);
                    return std::nullopt;
                default:
                    return std::nullopt;
            }
        case ElementKind::kList:
            switch (key) {
                case kTabKey:
                    return complete(key, 1);
                case kShiftTabKey:
                    return complete(key, -1);
                case kUpKey:
                case kDownKey:
                case kPgUpKey:
                case kPgDnKey:
                case kHomeKey:
                case kEndKey:
                case kCtrlHomeKey:
                case kCtrlEndKey:
                case kCtrlPgUpKey:
                case kCtrlPgDnKey:
                case kEnterKey:
                case kInsertKey:
                case kDeleteKey:
                case kLeftKey:
                case kRightKey:
                case kMouseWheelUpKey:
                case kMouseWheelDownKey:
                case kMouseDoubleKey:
                    setKeyCode(key);
                    return c.number;
                default:
                    if (key == kChangeRequest || (key >= kF1Key && key < kF1Key + 12)) {
                        setKeyCode(key);
                        return c.number;
                    }
                    return std::nullopt;
            }
        default:
            return std::nullopt;
    }
}

int Window::Impl::controlAt(int row, int col, int* radio) const {
    for (const Control& c : controls) {
        const Element& e = *c.el;
        if (e.kind == ElementKind::kGroup) {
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
    if (e.key == kMouseWheelUpKey || e.key == kMouseWheelDownKey) {
        if (c.el->kind != ElementKind::kList) return std::nullopt;
    }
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
            edit.groupCursor = radio;
            setGroupChoice(c, radio);
            setKeyCode(kMouseLeftKey);
            return n;
        case ElementKind::kList: {
            int rowIn = row - scrRow(c.el->row);
            const ListField& l = c.list;
            std::size_t entry = rowIn < l.headingRows_
                                    ? static_cast<std::size_t>(rowIn) + 1
                                    : l.top() + static_cast<std::size_t>(rowIn - l.headingRows_);
            c.list.clicked_ = (c.queue && entry <= c.queue->count()) ? entry : 0;
            setKeyCode(e.key);
            return n;
        }
        case ElementKind::kEntry:
            if (c.mask.empty()) {
                edit.cursor =
                    std::min(edit.buf.size(),
                             edit.scroll + static_cast<std::size_t>(col - scrCol(c.el->col)));
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// ------------------------------------------------------------------------
// The menu bar

namespace {

struct MenuNode {
    int index;  // in the entries
    Label label;
    std::vector<MenuNode> children;
};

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
    std::vector<MenuNode> bar;
    for (std::size_t i = 0; i < menu->entries.size(); ++i) {
        const MenuEntry& me = menu->entries[i];
        MenuNode node{static_cast<int>(i), makeLabel(me.text, false), {}};
        if (me.level == 0)
            bar.push_back(node);
        else if (me.level == 1 && !bar.empty())
            bar.back().children.push_back(node);
        else if (me.level == 2 && !bar.empty() && !bar.back().children.empty())
            bar.back().children.back().children.push_back(node);
    }
    if (bar.empty()) return std::nullopt;
    std::vector<int> barCol;
    int x = scrCol(2);
    for (const MenuNode& h : bar) {
        barCol.push_back(x);
        x += static_cast<int>(h.label.text.size()) + 2;
    }
    int barRow = scrRow(menu->row);
    int cur = std::max(0, heading);
    int item = -1, sub = -1;  // the highlighted entry of the pull-down and submenu
    SavedRect savedPull, savedSub;
    bool pullShown = false, subShown = false;

    auto selectable = [](const MenuNode& n, const MenuDecl* m) {
        return !m->entries[n.index].isSeparator;
    };
    auto firstItem = [&](const std::vector<MenuNode>& v) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (selectable(v[i], menu)) return static_cast<int>(i);
        return -1;
    };
    auto step = [&](const std::vector<MenuNode>& v, int from, int d) {
        int n = static_cast<int>(v.size());
        for (int k = 1; k <= n; ++k) {
            int i = ((from + d * k) % n + n) % n;
            if (selectable(v[i], menu)) return i;
        }
        return from;
    };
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
                std::uint8_t ch = ' ';
                bool tb = r == 0 || r == h - 1, lr = k == 0 || k == w - 1;
                if (tb && lr)
                    ch = r == 0 ? (k == 0 ? 0xDA : 0xBF) : (k == 0 ? 0xC0 : 0xD9);
                else if (tb)
                    ch = 0xC4;
                else if (lr)
                    ch = 0xB3;
                putCell(r0 + r, c0 + k, {ch, lr || tb ? f : menu->pullDown.normal});
            }
        for (std::size_t i = 0; i < v.size(); ++i) {
            int r = r0 + 1 + static_cast<int>(i);
            if (menu->entries[v[i].index].isSeparator) {
                putCell(r, c0, {0xC3, f});
                for (int k = 1; k < w - 1; ++k) putCell(r, c0 + k, {0xC4, f});
                putCell(r, c0 + w - 1, {0xB4, f});
                continue;
            }
            bool on = static_cast<int>(i) == hl;
            std::uint8_t a = on ? menu->pullDown.selected : menu->pullDown.normal;
            std::uint8_t ha = on ? menu->pullDown.hotSelected : menu->pullDown.hot;
            Label l = v[i].label;
            std::string sc = shortcutName(menu->entries[v[i].index].shortcut);
            std::string t = " " + l.text;
            t = padCut(t, static_cast<std::size_t>(w - 2 - static_cast<int>(sc.size()))) + sc;
            Label shown{t, l.hot >= 0 ? l.hot + 1 : -1};
            drawLabel(r, c0 + 1, w - 2, shown, a, ha);
        }
    };
    auto pullCol = [&] { return barCol[cur] - 1; };
    auto closeSub = [&] {
        if (subShown) restoreRect(savedSub);
        subShown = false;
        sub = -1;
    };
    auto closePull = [&] {
        closeSub();
        if (pullShown) restoreRect(savedPull);
        pullShown = false;
        item = -1;
    };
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
        int c0 = pullCol() + boxWidth(bar[cur].children) - 1;
        int r0 = barRow + 1 + item + 1;
        savedSub = saveRect(r0, c0, static_cast<int>(v.size()) + 2, boxWidth(v));
        subShown = true;
        sub = firstItem(v);
    };
    auto redraw = [&] {
        drawMenuBar(-1);
        Label hl = bar[cur].label;
        Label shown{" " + hl.text + " ", hl.hot >= 0 ? hl.hot + 1 : -1};
        drawLabel(barRow, barCol[cur] - 1, 0, shown, menu->bar.selected, menu->bar.hotSelected);
        if (pullShown) drawBox(bar[cur].children, barRow + 1, pullCol(), item);
        if (subShown)
            drawBox(bar[cur].children[item].children, barRow + 1 + item + 1,
                    pullCol() + boxWidth(bar[cur].children) - 1, sub);
    };
    auto close = [&] {
        closePull();
        drawMenuBar(-1);
    };
    // Choosing the highlighted entry: a number, or nothing when it only opens.
    auto choose = [&](int key) -> std::optional<int> {
        if (subShown && sub >= 0) {
            int idx = bar[cur].children[item].children[sub].index;
            close();
            setKeyCode(key);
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
        if (bar[cur].children.empty()) {
            close();
            setKeyCode(key);
            return -(bar[cur].index + 1);
        }
        openPull();
        return std::nullopt;
    };
    auto hitBox = [&](const std::vector<MenuNode>& v, int r0, int c0, int row, int col) {
        int w = boxWidth(v);
        int i = row - r0 - 1;
        if (col > c0 && col < c0 + w - 1 && i >= 0 && i < static_cast<int>(v.size())) return i;
        return -1;
    };

    // A click on the bar opens the heading under it.
    auto clickBar = [&](int col) {
        for (std::size_t i = 0; i < bar.size(); ++i)
            if (col >= barCol[i] - 1 &&
                col < barCol[i] + static_cast<int>(bar[i].label.text.size()) + 1)
                return static_cast<int>(i);
        return -1;
    };
    if (click) {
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
                closePull();
                if (auto r = choose(kMouseLeftKey)) return r;
                continue;
            }
            if (subShown) {
                int i = hitBox(bar[cur].children[item].children, barRow + 1 + item + 1,
                               pullCol() + boxWidth(bar[cur].children) - 1, row, col);
                if (i >= 0) {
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
                    closeSub();
                    item = i;
                    if (auto r = choose(kMouseLeftKey)) return r;
                    continue;
                }
            }
            close();
            return std::nullopt;
        }
        if (ev.kind != InputEvent::kKey) continue;
        int key = translateKey(ev.key);
        for (std::size_t i = 0; i < menu->entries.size(); ++i)
            if (menu->entries[i].shortcut && menu->entries[i].shortcut == key) {
                close();
                setKeyCode(key);
                return -static_cast<int>(i + 1);
            }
        switch (key) {
            case kEscKey:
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
                if (subShown || (pullShown && key == kRightKey && item >= 0 &&
                                 !bar[cur].children[item].children.empty() && !subShown)) {
                    if (!subShown) {
                        openSub();
                        break;
                    }
                }
                bool wasOpen = pullShown;
                closePull();
                int n = static_cast<int>(bar.size());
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
                if (letter < 32 || letter > 255) break;
                const std::vector<MenuNode>* v = subShown    ? &bar[cur].children[item].children
                                                 : pullShown ? &bar[cur].children
                                                             : nullptr;
                if (!v) break;
                for (std::size_t i = 0; i < v->size(); ++i) {
                    const Label& l = (*v)[i].label;
                    if (l.hot >= 0 && std::toupper(static_cast<unsigned char>(l.text[l.hot])) ==
                                          std::toupper(letter)) {
                        if (subShown)
                            sub = static_cast<int>(i);
                        else
                            item = static_cast<int>(i);
                        if (auto r = choose(key)) return r;
                        break;
                    }
                }
                break;
            }
        }
    }
}

void Window::Impl::drawMenuBar(int) {
    if (!menu || !shown) return;
    int r = scrRow(menu->row);
    fillCells(r, left, 1, decl.cols, Cell{' ', menu->bar.normal});
    int x = scrCol(2);
    for (const MenuEntry& me : menu->entries) {
        if (me.level != 0) continue;
        Label l = makeLabel(me.text, false);
        drawLabel(r, x, 0, l, menu->bar.normal, menu->bar.hot);
        x += static_cast<int>(l.text.size()) + 2;
    }
}

// ------------------------------------------------------------------------
// Window

Window::Window(const WindowDecl& decl) : impl_(std::make_unique<Impl>(decl)) {
    impl_->build();
    impl_->top = decl.row ? decl.row : std::max(1, (screenRows() - decl.rows) / 2 + 1);
    impl_->left = decl.col ? decl.col : std::max(1, (screenCols() - decl.cols) / 2 + 1);
}

Window::~Window() {
    close();
}

void Window::bindText(char* text, std::size_t length) {
    Impl& m = *impl_;
    while (m.nextBind < m.controls.size() && !m.controls[m.nextBind].bindable()) ++m.nextBind;
    if (m.nextBind >= m.controls.size()) throw std::logic_error("more variables than fields");
    Control& c = m.controls[m.nextBind++];
    c.text = text;
    c.length = length;
    if (c.width == 0 && c.el->kind != ElementKind::kTextBox) c.width = static_cast<int>(length);
}

void Window::bindNumber(std::function<long long()> get, std::function<void(long long)> set) {
    Impl& m = *impl_;
    while (m.nextBind < m.controls.size() && !m.controls[m.nextBind].bindable()) ++m.nextBind;
    if (m.nextBind >= m.controls.size()) throw std::logic_error("more variables than fields");
    Control& c = m.controls[m.nextBind++];
    c.get = std::move(get);
    c.set = std::move(set);
}

void Window::bind(RowQueue& queue) {
    Impl& m = *impl_;
    while (m.nextBind < m.controls.size() && !m.controls[m.nextBind].bindable()) ++m.nextBind;
    if (m.nextBind >= m.controls.size()) throw std::logic_error("more variables than fields");
    Control& c = m.controls[m.nextBind++];
    c.queue = &queue;
    c.list.queue_ = &queue;
}

void Window::attachMenu(const MenuDecl& menu) {
    impl_->menu = &menu;
    impl_->drawMenuBar(-1);
    if (impl_->shown) refresh();
}

void Window::show() {
    Impl& m = *impl_;
    if (!m.shown) {
        m.under = saveRect(m.top, m.left, m.decl.rows, m.decl.cols);
        m.bottomRow = saveRect(screenRows(), 1, 1, screenCols());
        m.shown = true;
    }
    m.drawStatic();
    m.drawMenuBar(-1);
    display();
}

void Window::close() {
    Impl& m = *impl_;
    if (!m.shown) return;
    if (m.hasStatus) restoreRect(m.bottomRow);
    restoreRect(m.under);
    m.shown = false;
    hideCursor();
    refresh();
}

bool Window::shown() const {
    return impl_->shown;
}
int Window::selected() const {
    return impl_->selected;
}
bool Window::checkAllRunning() const {
    return impl_->checkAll;
}
int Window::row() const {
    return impl_->top;
}
int Window::col() const {
    return impl_->left;
}

void Window::display(int first, int last) {
    Impl& m = *impl_;
    if (!m.shown) return;
    if (first == 0 && last == 0) {
        first = 1;
        last = m.count();
    }
    if (last < first) last = first;
    // Where two controls share cells, the enabled one stands on top.
    for (bool enabled : {false, true}) {
        for (const Prompt& p : m.prompts)
            if (p.target >= first && p.target <= last && m.ctl(p.target).enabled == enabled)
                m.drawPrompt(p);
        for (int n = std::max(1, first); n <= std::min(last, m.count()); ++n)
            if (m.ctl(n).enabled == enabled) m.drawControl(m.ctl(n));
    }
    refresh();
}

void Window::enable(int first, int last) {
    for (int n = first; n <= std::max(first, last); ++n) impl_->ctl(n).enabled = true;
    display(first, std::max(first, last));
}

void Window::disable(int first, int last) {
    for (int n = first; n <= std::max(first, last); ++n) impl_->ctl(n).enabled = false;
    display(first, std::max(first, last));
}

bool Window::enabled(int n) const {
    return impl_->ctl(n).enabled;
}

void Window::select(int n) {
    Impl& m = *impl_;
    if (n == 0) {
        // The check-all pass from the selected control on; with nothing left
        // to check it is over at once.
        int from = std::max(1, m.selected);
        m.selected = 0;
        for (int i = from; i <= m.count(); ++i)
            if (m.ctl(i).checked()) {
                m.selected = i;
                break;
            }
        m.checkAll = m.selected != 0;
        return;
    }
    m.ctl(n);  // a number out of range throws
    m.checkAll = false;
    m.selected = n;
    m.edit.control = 0;
}

void Window::startCheckAll() {
    select(1);
    select(0);
}

int Window::lastField() const {
    return impl_->count();
}
ElementKind Window::kind(int n) const {
    return impl_->ctl(n).el->kind;
}
void Window::setImmediate(int n, bool on) {
    impl_->ctl(n).immediate = on;
}
void Window::addAlertKey(int key) {
    impl_->alerts.insert(key);
}
void Window::removeAlertKey(int key) {
    impl_->alerts.erase(key);
}
void Window::setEscButton(int n) {
    impl_->escButton = n;
}
int Window::fieldRow(int n) const {
    return impl_->scrRow(impl_->ctl(n).el->row);
}
int Window::fieldCol(int n) const {
    return impl_->scrCol(impl_->ctl(n).el->col);
}

ListField& Window::list(int n) {
    Control& c = impl_->ctl(n);
    if (c.el->kind != ElementKind::kList) throw std::logic_error("not a list");
    return c.list;
}

int Window::accept() {
    Impl& m = *impl_;
    if (!m.shown) show();
    if (m.checkAll) {
        int n = m.selected;
        Control& c = m.ctl(n);
        if (m.check(c)) {
            int next = 0;
            for (int i = n + 1; i <= m.count(); ++i)
                if (m.ctl(i).checked()) {
                    next = i;
                    break;
                }
            m.selected = next;
            m.checkAll = next != 0;
            setKeyCode(0);
            return n;
        }
        m.checkAll = false;  // the check failed: the user corrects the field
    }
    if (m.selected < 1 || m.selected > m.count() || !m.ctl(m.selected).selectable())
        m.selected = m.nextSelectable(m.selected < 1 ? 0 : m.selected - 1, 1);
    if (m.selected) m.beginEdit(m.selected);
    int shownSel = -1;
    for (;;) {
        if (shownSel != m.selected) {
            // The prompts and controls show which one is selected.
            display();
            m.drawStatus();
            shownSel = m.selected;
        }
        if (m.selected) m.drawControl(m.ctl(m.selected));
        m.placeEditCursor();
        refresh();
        InputEvent e = nextEvent();
        std::optional<int> r;
        if (e.kind == InputEvent::kKey) {
            if (e.key == kNoKey) continue;
            r = m.handleKey(translateKey(e.key));
        } else if (e.kind == InputEvent::kMouse) {
            r = m.handleMouse(e);
        } else if (e.kind == InputEvent::kResize) {
            refresh();
        }
        if (r) {
            int n = *r;
            if (n >= 1) m.edit.keepCursor = m.edit.keepCursor && m.edit.control == n;
            display();
            m.drawStatus();
            hideCursor();
            refresh();
            return n;
        }
        if (m.selected && m.edit.control != m.selected) m.beginEdit(m.selected);
    }
}

}  // namespace rt
