// Screen declarations: a screen is a constant table of elements that mirrors
// its screen table row by row. A Window (window.h) opens one instance of it.
//
// Rows and columns count from 1 inside the window. Texts are written as UTF-8
// in the source ("┌", "│", "↑") and drawn in CP437. In prompt, button, radio
// and menu texts "&" marks the hot key letter and is not shown; a button's
// trailing "|" is a separator and is not shown either. A colour of 0 means the
// window's base colour.
//
// Controls (entry and display fields, option groups, text boxes, lists and
// buttons) are numbered 1, 2, 3 ... in declaration order; texts, areas, boxes,
// lines, prompts and radio buttons have no number. Where a table gives a
// control a number out of row order, `.number(n)` states it; the other
// controls take the free numbers in declaration order.
//
//   constexpr rt::Element kCityElements[] = {
//       rt::text(1, 1, "┌────", 0x73),
//       rt::list(3, 6, 8, 30, {0x30, 0x0F, 0x78}).number(2),
//       rt::prompt(12, 6, "Ci&Ty:", {0x71, 0x74, 0x78, 0x7F, 0x7F}),
//       rt::entry(12, 12, "s25", {0x7E, 0x07, 0x78}, 0x0060)
//           .number(1).status("Enter a Catagory for Search"),
//       rt::button(16, 3, "  &Insert  |", 12, kButtonColors),
//       rt::button(18, 29, "  E&xit  |", 10, kButtonColors).escKey(),
//   };
//   constexpr rt::WindowDecl kCityScreen{20, 42, 0x70, kCityElements};
#pragma once

#include <cstdint>
#include <span>

namespace rt {

// Normal, selected, disabled.
struct Colors3 {
    std::uint8_t normal = 0, selected = 0, disabled = 0;
};
// Normal, selected, disabled, hot key, hot key when selected.
struct Colors5 {
    std::uint8_t normal = 0, selected = 0, disabled = 0, hot = 0, hotSelected = 0;
};

// Entry flags, as the screen tables give them in hexadecimal.
enum EntryFlag : unsigned {
    kEntryWrap = 0x0004,         // text box: words wrap at the box's width
    kEntryOverwrite = 0x0008,    // typing starts in overwrite mode (else insert)
    kEntryInsert = 0x0020,       // typing starts in insert mode (the default)
    kEntryEditable = 0x0040,     // an editable field (documentary)
    kEntryScroll = 0x0080,       // text box: scrolls past its rows
    kEntryDisplayOnly = 0x0200,  // shown, never edited nor selected
    kEntryImmediate = 0x1000,    // stores and ends the wait after every keystroke
};

enum class ElementKind : std::uint8_t {
    kText,     // a constant text; with toRow > row, repeated on every row
    kArea,     // a painted rectangle, rows x cols, in a colour and fill character
    kBox,      // a frame of single or double lines around rows x cols
    kLine,     // a horizontal run: left end, fill, right end, cols wide
    kPrompt,   // a prompt; its hot key selects the next control
    kEntry,    // an entry field shown through its picture
    kDisplay,  // a display-only field
    kButton,   // a push button
    kGroup,    // an option group: the radio buttons that follow it
    kRadio,    // a radio button of the group declared before it
    kTextBox,  // a multi-line word-wrapping text box over a memo
    kList,     // a list field over a row queue
};

enum class BoxStyle : std::uint8_t { kSingle, kDouble };

struct Element {
    ElementKind kind = ElementKind::kText;
    int row = 0, col = 0;
    int rows = 1, cols = 0;       // area, box, text box, list; width of a button or prompt
    int toRow = 0;                // kText: last row of a repeated text
    const char* text = nullptr;   // UTF-8; the text of texts, prompts, buttons, radios
    const char* fill = nullptr;   // kArea: the fill character (UTF-8), blank when null;
                                  // kLine: the fill run character
    const char* right = nullptr;  // kLine: the right end
    const char* picture = nullptr;
    const char* statusText = nullptr;  // shown on the bottom row while selected
    // kEntry with a pattern: what the field needs, shown on the bottom row
    // when its check fails (a text made from the pattern when null), and the
    // digits of the pattern's short form (a zip code's five), 0 for none.
    const char* needText = nullptr;
    int shortDigits = 0;
    Colors5 colors{};                  // three-colour elements use the first three
    unsigned flags = 0;
    int headingRows = 0;  // kList: fixed rows at the top of the queue
    BoxStyle box = BoxStyle::kSingle;
    bool isDefault = false;  // kButton: pressed by Enter from any other control
    bool isEsc = false;      // kButton: pressed by Esc
    int no = 0;              // an explicit control number, 0 for declaration order

    constexpr Element number(int n) const {
        Element e = *this;
        e.no = n;
        return e;
    }
    constexpr Element status(const char* s) const {
        Element e = *this;
        e.statusText = s;
        return e;
    }
    constexpr Element needs(const char* s, int shortForm = 0) const {
        Element e = *this;
        e.needText = s;
        e.shortDigits = shortForm;
        return e;
    }
    constexpr Element defaultButton() const {
        Element e = *this;
        e.isDefault = true;
        return e;
    }
    constexpr Element escKey() const {
        Element e = *this;
        e.isEsc = true;
        return e;
    }
    constexpr bool isControl() const {
        return kind == ElementKind::kEntry || kind == ElementKind::kDisplay ||
               kind == ElementKind::kButton || kind == ElementKind::kGroup ||
               kind == ElementKind::kTextBox || kind == ElementKind::kList;
    }
};

constexpr Element text(int row, int col, const char* s, std::uint8_t colour = 0) {
    Element e;
    e.kind = ElementKind::kText;
    e.row = e.toRow = row;
    e.col = col;
    e.text = s;
    e.colors.normal = colour;
    return e;
}
// The same text on every row from `row` to `toRow` ("│" down a frame's side).
constexpr Element textRows(int row, int toRow, int col, const char* s, std::uint8_t colour = 0) {
    Element e = text(row, col, s, colour);
    e.toRow = toRow;
    return e;
}
constexpr Element area(int row, int col, int rows, int cols, std::uint8_t colour,
                       const char* fill = nullptr) {
    Element e;
    e.kind = ElementKind::kArea;
    e.row = row;
    e.col = col;
    e.rows = rows;
    e.cols = cols;
    e.colors.normal = colour;
    e.fill = fill;
    return e;
}
constexpr Element box(int row, int col, int rows, int cols, std::uint8_t colour = 0,
                      BoxStyle style = BoxStyle::kSingle) {
    Element e = area(row, col, rows, cols, colour);
    e.kind = ElementKind::kBox;
    e.box = style;
    return e;
}
// A horizontal run of `cols` cells: `left`, then `fill` repeated, then `right`
// ("├", "─", "┤" for a divider).
constexpr Element line(int row, int col, int cols, const char* left, const char* fill,
                       const char* right, std::uint8_t colour = 0) {
    Element e;
    e.kind = ElementKind::kLine;
    e.row = row;
    e.col = col;
    e.cols = cols;
    e.text = left;
    e.fill = fill;
    e.right = right;
    e.colors.normal = colour;
    return e;
}
constexpr Element prompt(int row, int col, const char* s, Colors5 colours, int width = 0) {
    Element e;
    e.kind = ElementKind::kPrompt;
    e.row = row;
    e.col = col;
    e.text = s;
    e.colors = colours;
    e.cols = width;
    return e;
}
constexpr Element entry(int row, int col, const char* picture, Colors3 colours,
                        unsigned flags = kEntryEditable) {
    Element e;
    e.kind = ElementKind::kEntry;
    e.row = row;
    e.col = col;
    e.picture = picture;
    e.colors = {colours.normal, colours.selected, colours.disabled, 0, 0};
    e.flags = flags;
    return e;
}
constexpr Element display(int row, int col, const char* picture, Colors3 colours = {},
                          unsigned flags = kEntryDisplayOnly) {
    Element e = entry(row, col, picture, colours, flags | kEntryDisplayOnly);
    e.kind = ElementKind::kDisplay;
    return e;
}
constexpr Element button(int row, int col, const char* s, int width, Colors5 colours) {
    Element e;
    e.kind = ElementKind::kButton;
    e.row = row;
    e.col = col;
    e.text = s;
    e.cols = width;
    e.colors = colours;
    return e;
}
// An option group; the radio buttons declared after it, up to the next
// control, are its buttons. The group binds to a text (each radio stores its
// own text, trailing "&" removed) or to an int (the radio's index from 1).
constexpr Element group(Colors5 radioColours) {
    Element e;
    e.kind = ElementKind::kGroup;
    e.colors = radioColours;
    return e;
}
constexpr Element radio(int row, int col, const char* s) {
    Element e;
    e.kind = ElementKind::kRadio;
    e.row = row;
    e.col = col;
    e.text = s;
    return e;
}
constexpr Element textBox(int row, int col, int rows, int cols, Colors3 colours,
                          unsigned flags = kEntryWrap) {
    Element e;
    e.kind = ElementKind::kTextBox;
    e.row = row;
    e.col = col;
    e.rows = rows;
    e.cols = cols;
    e.colors = {colours.normal, colours.selected, colours.disabled, 0, 0};
    e.flags = flags;
    return e;
}
// A list over a row queue. colours: the rows, the highlighted row, disabled.
constexpr Element list(int row, int col, int rows, int cols, Colors3 colours, int headingRows = 0) {
    Element e;
    e.kind = ElementKind::kList;
    e.row = row;
    e.col = col;
    e.rows = rows;
    e.cols = cols;
    e.colors = {colours.normal, colours.selected, colours.disabled, 0, 0};
    e.headingRows = headingRows;
    return e;
}

// One row of a screen's keys as F1 shows them: the key or keys, and what
// they do on that screen ({"Ctrl+N", "the companies by name"}).
struct KeyHelp {
    const char* keys = nullptr;
    const char* does = nullptr;
};

// A window: its size, its base colour, its elements, its place on the
// screen (row and column of its top-left corner from 1; 0 centres it), and
// the keys that F1 shows while it waits (none: F1 is an ordinary key there).
struct WindowDecl {
    int rows = 25, cols = 80;
    std::uint8_t colour = 0x07;
    std::span<const Element> elements;
    int row = 0, col = 0;
    // Shown on the bottom row while a control without a status text of its
    // own is selected.
    const char* statusText = nullptr;
    std::span<const KeyHelp> keys{};
};

}  // namespace rt
