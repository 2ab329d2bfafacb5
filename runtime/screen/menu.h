// Menu bars: a constant table of headings, items, separators and submenus,
// attached to a window (Window::attachMenu). Entries are numbered -1, -2,
// -3 ... in declaration order, headings included; accept() returns the
// number of the entry chosen, with the key code of the key that chose it.
//
//   constexpr rt::MenuEntry kEntries[] = {
//       rt::heading("Main Menu"),
//       rt::item("View/Edit by &Name", rt::ctrlKey('N')),
//       rt::separator(),
//       rt::heading("Reports"),
//       rt::submenu("Print \"ROLODEX\" &Cards"),
//       rt::subitem("Print &One Card"),
//       rt::heading("Exit"),                // a heading without items
//   };
//
// A heading followed by items opens its pull-down; one without items is
// chosen directly. A submenu heading opens its submenu. Headings with items,
// submenu headings and separators are never returned. F10 opens the bar on
// its first heading and Alt plus a heading's hot key on that heading; Left
// and Right move along the bar, Up and Down in a pull-down, Enter or the hot
// key letter chooses, Esc closes one level. A click on a heading opens it, a
// click on an item chooses it, a click elsewhere closes the menu. Shortcut
// keys choose their entry from anywhere in the window.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/screen/keys.h"
#include "runtime/screen/screen_decl.h"

namespace rt {

struct MenuEntry {
    int level = 0;  // 0 a bar heading, 1 a pull-down entry, 2 a submenu entry
    const char* text = "";
    int shortcut = 0;
    bool isSeparator = false;
};

constexpr MenuEntry heading(const char* s, int shortcut = 0) {
    return {0, s, shortcut, false};
}
constexpr MenuEntry item(const char* s, int shortcut = 0) {
    return {1, s, shortcut, false};
}
constexpr MenuEntry separator() {
    return {1, "-", 0, true};
}
// An entry of a pull-down that opens the subitems that follow it.
constexpr MenuEntry submenu(const char* s) {
    return {1, s, 0, false};
}
constexpr MenuEntry subitem(const char* s, int shortcut = 0) {
    return {2, s, shortcut, false};
}

struct MenuDecl {
    int row = 1;         // the bar's row inside the window
    Colors5 bar;         // the bar's headings
    Colors5 pullDown;    // the entries of the pull-downs and submenus
    std::uint8_t frame;  // the pull-downs' frame
    std::span<const MenuEntry> entries;
};

}  // namespace rt
