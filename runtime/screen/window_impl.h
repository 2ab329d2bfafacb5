// The inside of a window: its controls, their prompts and the state of one
// open window, shared by the files that build, draw, edit and run it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/screen/list_field.h"
#include "runtime/screen/menu.h"
#include "runtime/screen/row_queue.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/screen_decl.h"
#include "runtime/screen/terminal.h"
#include "runtime/screen/window.h"

namespace rt {

// A declared text as it shows: its characters without the "&" marks and
// without a button's trailing "|"; `hot` is the index of the hot key letter
// or -1.
struct Label {
    std::u32string text;
    int hot = -1;
};

Label makeLabel(const char* utf8, bool button);
// The Alt key of a label's hot letter; 0 when it has none.
int hotKeyOf(const Label& l);

// The rows of a word-wrapped text: each a start offset and a length, in
// characters; a row takes at most `cols` cells.
struct WrapLine {
    std::size_t start, len;
};

std::vector<WrapLine> wrapText(std::u32string_view t, std::size_t cols);
// The row and column of offset `off` in a wrapped text.
std::pair<std::size_t, std::size_t> wrapPos(const std::vector<WrapLine>& lines, std::size_t off);

// The bottom row of the screen: whether a window's status text stands on it,
// and what lies beneath that text. One for the program: a window opened over
// another takes the row over and gives it back when it closes.
struct StatusLine {
    bool shown = false;
    SavedRect base;
};
StatusLine& statusLine();
// Takes characters [from, to) out of an edit's text, which keeps its length:
// blanks come in at its end.
void eraseChars(std::u32string& b, std::size_t from, std::size_t to);
// Moves `scroll` (a character offset, at the start of a cluster) so that the
// cursor's cell shows in a field of `cells` cells.
void scrollToCursor(std::u32string_view b, std::size_t cur, std::size_t cells, std::size_t& scroll);

struct Control {
    const Element* el = nullptr;
    int number = 0;
    bool enabled = true;
    bool immediate = false;
    Label label;  // buttons
    int hotKey = 0;
    // The bound variable: `length` characters.
    char32_t* text = nullptr;
    std::size_t length = 0;
    std::function<long long()> get;
    std::function<void(long long)> set;
    RowQueue* queue = nullptr;
    // Option groups.
    std::vector<const Element*> radios;
    std::vector<Label> radioLabels;
    // Lists.
    ListField list;
    // Entry fields: width on the screen in cells, the picture's digit mask.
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
    // The field whose check failed: its need shows on the bottom row until
    // the selection moves on.
    int needShown = 0;
    Window::Watch watch;
    std::string statusNote;
    // The status line as it was when the window was shown, and the bottom
    // row as it is without any window's status text.
    StatusLine statusBefore;
    SavedRect statusBase;
    // The edit copy of the selected control, alive during one wait (and
    // between the waits of an immediate field, for its cursor).
    struct Edit {
        int control = 0;
        std::u32string buf;
        std::size_t cursor = 0, scroll = 0;  // in characters (text box: scroll in rows)
        bool insert = true;
        bool keepCursor = false;
        // The cluster being typed: the text and cursor as they were before
        // its first character, while the keys since then only typed it. A
        // cluster that stops fitting is taken out whole.
        bool typing = false;
        std::u32string beforeTyping;
        std::size_t cursorBeforeTyping = 0;
        // The last key typed a character the field refused.
        bool refused = false;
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
    std::u32string valueText(const Control& c) const;
    std::u32string shownText(const Control& c) const;
    void store(Control& c);
    void beginEdit(int n);
    bool check(const Control& c) const;
    // What a pattern field needs to pass its check, in words.
    std::string needOf(const Control& c) const;
    int groupChoice(const Control& c) const;
    void setGroupChoice(Control& c, int index);
    // --- drawing --------------------------------------------------------
    void drawStatic();
    void drawPrompt(const Prompt& p);
    void drawControl(const Control& c);
    // Prompts and controls first to last (0, 0: all) into the screen image,
    // without showing it: the caller refreshes once when it is done.
    void drawControls(int first, int last);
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
    // Types a character at the cursor of the edit (field or text box): a
    // character that joins the cluster before the cursor goes with it, one
    // that starts a cluster is inserted or, in overwrite mode, takes the
    // place of the cluster under the cursor. False, with nothing changed,
    // when it does not fit; a cluster typed since the cursor last moved is
    // then taken out whole.
    bool typeChar(char32_t ch);
    // The cursor moved or the text changed by another key than typing.
    void endTyping() { edit.typing = false; }
    std::optional<int> breakTextBox(Control& c);
    void scrollTextBox(Control& c);
    std::optional<int> groupKey(Control& c, int key);
    std::optional<int> paste(const std::string& text);
    int controlAt(int row, int col, int* radio) const;
    std::optional<int> runMenu(int heading, std::optional<InputEvent> click);
};

}  // namespace rt
