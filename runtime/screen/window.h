// Windows: one open instance of a screen declaration. A Window saves what
// lies beneath it when shown, draws itself, holds the bound variables and the
// state of each control, runs the accept loop, and restores the screen when
// it closes (the destructor closes it, also when leaving by an exception).
//
// Typical use:
//   rt::Window w(kCityScreen);
//   w.bind(CIT.CITY);             // fields that hold a variable, in field order
//   w.bind(rowQueue);
//   w.show();
//   for (;;) {
//       w.display();
//       int n = w.accept();        // the control that ended the wait
//       if (n == 7) break;         // rt::keyCode() says which key ended it
//   }
//
// The accept loop, one wait per call:
// - Entry fields edit a copy of the bound text through their picture (sNN
//   scrolls over the whole bound length; a pattern takes digits into its
//   digit cells only). Left, Right, Home, End, Backspace, Delete and Insert
//   (insert/overwrite) edit. Enter, Tab, Shift+Tab, Up, Down or a click
//   elsewhere completes the field: the value is stored in its stored form and
//   accept() returns the field with the completing key's code. Tab, Enter and
//   Down select the next enabled control, Shift+Tab and Up the previous one;
//   when Enter leaves the last field before the buttons, the default button
//   is selected, so that a second Enter presses it. An immediate field
//   (setImmediate, or kEntryImmediate) stores and returns after every key.
// - Buttons are pressed by Enter or Space while selected, by a click and by
//   Alt plus their hot key; the default button is the one that Enter reaches
//   from the last field (above). Esc presses the Esc button (setEscButton
//   changes or removes it); with none, Esc ends the wait on the selected
//   control with the key code 256. A click or hot key that leaves a field
//   being edited first ends the wait on that field (completed, with the key
//   code of the click or key); the next wait then presses the button.
// - An option group: arrows move the choice (stored at once), Space or a click
//   on a radio button chooses and ends the wait, Enter and Tab complete it.
// - A text box: arrows move in the wrapped text (Up on the first row and Down
//   on the last complete it), typing inserts or overwrites, Enter and Tab
//   complete it.
// - A list: Up, Down, PgUp, PgDn, Home, End, Ctrl+Home, Ctrl+End, Enter,
//   Insert, Delete, Left, Right, the wheel and a double click end the wait
//   with the list and that key; a click on a row ends it with kMouseLeftKey
//   and the row's entry in ListField::clickedEntry(). Tab moves on.
// - Alt plus a prompt's hot key selects the control after the prompt. Alert
//   keys (addAlertKey) end the wait on the selected control with that key.
// - Disabled controls are drawn in their disabled colour, skipped and never
//   returned; display-only fields are never selected.
// - The check-all pass (startCheckAll, or select(1) then select(0)): each
//   accept() takes the next enabled entry field, option group or text box
//   without waiting, runs its check and returns it with the key code 0,
//   moving the selection on; buttons, lists, display-only and disabled
//   fields are passed over. A check that fails (a pattern only partly
//   filled) stops the pass there and the wait goes to the user. Once the pass
//   has gone through the last field, selected() reads 0.
#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/screen/list_field.h"
#include "runtime/screen/menu.h"
#include "runtime/screen/row_queue.h"
#include "runtime/screen/screen_decl.h"
#include "runtime/text/fixed.h"

namespace rt {

class Window {
  public:
    explicit Window(const WindowDecl& decl);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Binding, in field order: each call binds the next control that holds a
    // variable (entry and display fields, groups, text boxes, lists).
    template <std::size_t N>
    void bind(Fixed<N>& v) {
        bindText(v.data, N);
    }
    void bindText(char32_t* text, std::size_t length);
    // A number (nN, d1, t1 fields) or an option group's radio index from 1.
    template <std::integral T>
    void bind(T& v) {
        bindNumber([&v] { return static_cast<long long>(v); },
                   [&v](long long x) { v = static_cast<T>(x); });
    }
    void bindNumber(std::function<long long()> get, std::function<void(long long)> set);
    void bind(RowQueue& queue);

    // Attaches a menu bar; its entries then end waits with negative numbers.
    void attachMenu(const MenuDecl& menu);

    // Saves what lies beneath and draws the window (again after close()).
    void show();
    // Restores what lay beneath; the window can be shown again.
    void close();
    bool shown() const;

    // Redraws controls first..last from their bound variables (0, 0: all).
    void display(int first = 0, int last = 0);
    // Enables or disables controls first..last (last 0: first alone).
    void enable(int first, int last = 0);
    void disable(int first, int last = 0);
    bool enabled(int n) const;

    // The control the next wait edits; select(0) starts the check-all pass.
    void select(int n);
    int selected() const;
    void startCheckAll();
    bool checkAllRunning() const;
    int lastField() const;
    ElementKind kind(int n) const;

    void setImmediate(int n, bool on);
    void addAlertKey(int key);
    void removeAlertKey(int key);
    // The button that Esc presses; 0 for none.
    void setEscButton(int n);

    // Screen position (1-based) of the window and of a control.
    int row() const;
    int col() const;
    int fieldRow(int n) const;
    int fieldCol(int n) const;

    ListField& list(int n);

    // Runs one wait; returns the number of the control or menu entry that
    // ended it and leaves the key in keyCode().
    int accept();

    // Something beside the terminal that this window's waits watch (another
    // station's changes): `check` runs when `descriptor` becomes readable
    // (-1: none) and every `periodMs` while nothing is typed. When it returns
    // true the wait ends on the selected control with the key code
    // kDataChanged, what was typed there kept, the cursor where it stood.
    struct Watch {
        int descriptor = -1;
        int periodMs = 500;
        std::function<bool()> check;
    };
    void setWatch(Watch watch);
    // A text the status line shows instead of the selected control's, until
    // it is set to "" again.
    void setStatusNote(std::string text);

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace rt
