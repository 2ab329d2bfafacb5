// Key codes: the numbers the accept loop leaves in the key code. A printable
// character is its Unicode code point when below 256 (ASCII and Latin-1),
// else kCharKeyBase plus the code point: charKey() and keyChar() convert.
// Ctrl plus a letter is 512 plus the letter's upper-case code; Alt plus a
// letter is 1024 plus it.
#pragma once

namespace rt {

enum KeyCode : int {
    kNoKey = 0,
    kEscKey = 256,
    kEnterKey = 257,
    kTabKey = 258,
    kShiftTabKey = 259,
    kBackspaceKey = 260,
    kUpKey = 261,
    kDownKey = 262,
    kLeftKey = 263,
    kRightKey = 264,
    kHomeKey = 265,
    kEndKey = 266,
    kPgUpKey = 267,
    kPgDnKey = 268,
    kCtrlHomeKey = 269,
    kCtrlEndKey = 270,
    kInsertKey = 271,
    kDeleteKey = 272,
    kCtrlLeftKey = 273,
    kSelectRequest = 274,  // set by a caller before a lookup
    kCtrlRightKey = 275,
    kCtrlPgUpKey = 276,
    kCtrlPgDnKey = 277,
    kChangeRequest = 280,  // change the record of a lookup row
    kDataChanged = 290,    // a wait's watch saw another station's change
    kCtrlUpKey = 281,
    kCtrlDownKey = 282,
    kF1Key = 301,        // F1 to F12 are 301 to 312
    kShiftF1Key = 321,   // Shift+F1 to Shift+F12 are 321 to 332
    kCtrlKeyBase = 512,  // Ctrl+letter: 512 + 'A'..'Z'
    kCtrlCKey = 579,
    kAltKeyBase = 1024,  // Alt+letter: 1024 + 'A'..'Z'
    kDosShellKey = 2058,
    kMouseLeftKey = 4001,    // a click
    kMouseDoubleKey = 4002,  // a double click on a list row
    kMouseWheelUpKey = 4003,
    kMouseWheelDownKey = 4004,
    kCharKeyBase = 0x01000000,  // + a code point of 256 and above
};

// The key of a typed character, and the character of a key (0 for a key that
// types none). Controls type nothing: C0, DEL and C1.
constexpr bool isCharKey(int key) {
    return (key >= 0x20 && key < 0x7F) || (key >= 0xA0 && key < 0x100) ||
           (key >= kCharKeyBase + 0x100 && key <= kCharKeyBase + 0x10FFFF);
}
constexpr int charKey(char32_t c) {
    return c < 0x100 ? static_cast<int>(c) : kCharKeyBase + static_cast<int>(c);
}
constexpr char32_t keyChar(int key) {
    if (!isCharKey(key)) return 0;
    return static_cast<char32_t>(key >= kCharKeyBase ? key - kCharKeyBase : key);
}

constexpr int ctrlKey(char letter) {
    return kCtrlKeyBase + ((letter >= 'a' && letter <= 'z') ? letter - 32 : letter);
}
constexpr int altKey(char letter) {
    return kAltKeyBase + ((letter >= 'a' && letter <= 'z') ? letter - 32 : letter);
}

}  // namespace rt
