// Turns the bytes a terminal sends into input events: UTF-8 characters as
// their key codes (charKey in keys.h), control keys, the escape sequences of xterm-like
// terminals and the Linux console, and mouse reports (X10 and SGR forms). No
// terminal library is involved, so every sequence can be tested and fuzzed.
//
// decodeInput() is the pure step: it looks at the front of a byte string and
// says what the first sequence there is and how many bytes it takes. Because
// Esc is also the first byte of every sequence, a lone ESC (or any cut-off
// sequence) is "incomplete" until the caller has waited the ESC delay with no
// more bytes coming; it then asks again with timedOut set. InputDecoder wraps
// it with a byte buffer and turns mouse presses into clicks and double clicks.
//
// A paste in the terminal's bracketed paste mode comes between ESC [ 200 ~
// and ESC [ 201 ~ and is one kPaste result: its text with every line end
// (CR, LF or CR LF) as "\n" and the control characters and escape sequences
// inside it dropped, so that nothing pasted acts as a key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/screen/keys.h"
#include "runtime/screen/terminal.h"

namespace rt {

struct MouseReport {
    enum Button { kLeft, kMiddle, kRight, kWheelUp, kWheelDown, kOther } button = kOther;
    bool press = false;   // false: a release
    bool motion = false;  // the pointer moved with the button held
    int row = 0;          // 0-based terminal cell
    int col = 0;
};

struct Decoded {
    enum Kind {
        kEmpty,       // no bytes
        kIncomplete,  // the bytes so far begin a sequence: need more, or a timeout
        kKey,         // `key` holds a key code
        kMouse,       // `mouse` holds a report
        kRefused,     // a control character (`refused`, U+0080 to U+009F): the caller beeps
        kSkipped,     // bytes that mean nothing to us: drop `length` bytes
        kPaste,       // `text` holds pasted text; `pasteOpen` when its end has not come
    } kind = kEmpty;
    std::size_t length = 0;  // bytes taken from the front (0 for kEmpty, kIncomplete)
    int key = 0;
    MouseReport mouse;
    char32_t refused = 0;
    std::string text;
    bool pasteOpen = false;
};

// Decodes the first sequence of `bytes`. With timedOut, no more bytes are
// coming: a cut-off sequence is read as what it is so far (a lone ESC is the
// Esc key, ESC O is Alt+O), so kIncomplete is never returned then. Every
// result but kEmpty and kIncomplete takes at least one byte.
Decoded decodeInput(std::string_view bytes, bool timedOut = false);
// Decodes the bytes of a paste whose start came earlier, up to and with its
// end. A paste whose end has not come is kIncomplete until timedOut, or until
// it is longer than one piece; what has come is then a kPaste with pasteOpen,
// and the rest of the paste is read with this function again.
Decoded decodePasteRest(std::string_view bytes, bool timedOut = false);

class InputDecoder {
  public:
    // Two presses of the left button on one cell within this time are a
    // double click.
    static constexpr std::int64_t kDoubleClickMs = 400;

    struct Result {
        enum Kind {
            kEvent,     // `event` is a key, mouse or paste event
            kRefused,   // a control character was typed: beep
            kNeedMore,  // a sequence has begun: wait the ESC delay, then take(now, true)
            kEmpty,     // nothing buffered
        } kind = kEmpty;
        InputEvent event;
        char32_t refused = 0;
    };

    void feed(std::string_view bytes) { buffer_.append(bytes); }
    // The next event from the bytes fed so far; bytes that mean nothing are
    // dropped on the way. `nowMs` is the time of the bytes (any steady clock),
    // for double clicks.
    Result take(std::int64_t nowMs, bool timedOut = false);
    bool empty() const { return buffer_.empty(); }

  private:
    std::string buffer_;
    bool inPaste_ = false;  // a paste has begun and its end has not come
    bool haveClick_ = false;
    int clickRow_ = 0, clickCol_ = 0;
    std::int64_t clickMs_ = 0;
};

}  // namespace rt
