#include "runtime/screen/input_decoder.h"

#include <algorithm>
#include <array>
#include <utility>

#include "runtime/text/cp437.h"

namespace rt {
namespace {

constexpr unsigned char kEsc = 0x1B;
// A control sequence longer than this is garbage, not a key.
constexpr std::size_t kMaxSequence = 256;
constexpr std::string_view kPasteStart = "\x1b[200~";
constexpr std::string_view kPasteEnd = "\x1b[201~";
// A paste longer than this is handed on in pieces, so that a large one is not
// searched for its end again and again while it arrives.
constexpr std::size_t kMaxPastePiece = 64 * 1024;

Decoded key(int code, std::size_t length) {
    Decoded d;
    d.kind = Decoded::kKey;
    d.key = code;
    d.length = length;
    return d;
}

Decoded skipped(std::size_t length) {
    Decoded d;
    d.kind = Decoded::kSkipped;
    d.length = length;
    return d;
}

Decoded incomplete() {
    Decoded d;
    d.kind = Decoded::kIncomplete;
    return d;
}

// The modifier parameter of xterm sequences is 1 + (1 shift, 2 alt, 4 ctrl).
bool hasCtrl(int modifier) {
    return modifier > 1 && ((modifier - 1) & 4) != 0;
}
bool hasShift(int modifier) {
    return modifier > 1 && ((modifier - 1) & 1) != 0;
}

int withCtrl(int plain, int modifier) {
    if (!hasCtrl(modifier)) return plain;
    switch (plain) {
        case kUpKey:
            return kCtrlUpKey;
        case kDownKey:
            return kCtrlDownKey;
        case kLeftKey:
            return kCtrlLeftKey;
        case kRightKey:
            return kCtrlRightKey;
        case kHomeKey:
            return kCtrlHomeKey;
        case kEndKey:
            return kCtrlEndKey;
        case kPgUpKey:
            return kCtrlPgUpKey;
        case kPgDnKey:
            return kCtrlPgDnKey;
        default:
            return plain;
    }
}

int functionKey(int n, int modifier) {
    return (hasShift(modifier) ? kShiftF1Key : kF1Key) + n - 1;
}

// The key of a final letter shared by CSI and SS3 sequences, or 0.
int letterKey(char final, int modifier) {
    switch (final) {
        case 'A':
            return withCtrl(kUpKey, modifier);
        case 'B':
            return withCtrl(kDownKey, modifier);
        case 'C':
            return withCtrl(kRightKey, modifier);
        case 'D':
            return withCtrl(kLeftKey, modifier);
        case 'H':
            return withCtrl(kHomeKey, modifier);
        case 'F':
            return withCtrl(kEndKey, modifier);
        case 'P':
            return functionKey(1, modifier);
        case 'Q':
            return functionKey(2, modifier);
        case 'R':
            return functionKey(3, modifier);
        case 'S':
            return functionKey(4, modifier);
        default:
            return 0;
    }
}

// ESC [ n ~ : the editing keys and the function keys.
int tildeKey(int n, int modifier) {
    switch (n) {
        case 1:
        case 7:
            return withCtrl(kHomeKey, modifier);
        case 2:
            return kInsertKey;
        case 3:
            return kDeleteKey;
        case 4:
        case 8:
            return withCtrl(kEndKey, modifier);
        case 5:
            return withCtrl(kPgUpKey, modifier);
        case 6:
            return withCtrl(kPgDnKey, modifier);
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return functionKey(n - 10, modifier);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return functionKey(n - 11, modifier);
        case 23:
        case 24:
            return functionKey(n - 12, modifier);
        // Shift+F3 to Shift+F10 on the Linux console and rxvt.
        case 25:
        case 26:
            return kShiftF1Key + n - 23;
        case 28:
        case 29:
            return kShiftF1Key + n - 24;
        case 31:
        case 32:
        case 33:
        case 34:
            return kShiftF1Key + n - 25;
        default:
            return 0;
    }
}

Decoded mouse(int code, int x, int y, bool release, std::size_t length) {
    Decoded d;
    d.kind = Decoded::kMouse;
    d.length = length;
    MouseReport& m = d.mouse;
    m.col = x - 1;
    m.row = y - 1;
    m.motion = (code & 32) != 0;
    int button = code & 3;
    if (code & 64) {
        m.button = button == 0   ? MouseReport::kWheelUp
                   : button == 1 ? MouseReport::kWheelDown
                                 : MouseReport::kOther;
        m.press = true;
    } else if (code & 128) {
        m.button = MouseReport::kOther;  // the extra buttons 8 to 11
        m.press = !release;
    } else if (button == 3) {
        // X10 reports do not say which button was released.
        m.button = MouseReport::kOther;
        m.press = false;
    } else {
        m.button = static_cast<MouseReport::Button>(button);
        m.press = !release;
    }
    if (m.row < 0 || m.col < 0) return skipped(length);
    return d;
}

// ESC [ M b x y: each of the three bytes is a value plus 32.
Decoded x10Mouse(std::string_view s, bool timedOut) {
    if (s.size() < 6) return timedOut ? skipped(s.size()) : incomplete();
    auto v = [&](std::size_t i) { return static_cast<unsigned char>(s[i]) - 32; };
    return mouse(v(3), v(4), v(5), false, 6);
}

// ESC [ < b ; x ; y M (press) or m (release).
Decoded sgrMouse(std::string_view s, bool timedOut) {
    std::array<int, 3> p{0, 0, 0};
    std::size_t n = 0;
    for (std::size_t i = 3; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            if (p[n] < 100000) p[n] = p[n] * 10 + (c - '0');
        } else if (c == ';' && n < 2) {
            ++n;
        } else if ((c == 'M' || c == 'm') && n == 2) {
            return mouse(p[0], p[1], p[2], c == 'm', i + 1);
        } else {
            return skipped(i);  // malformed: keep the byte that broke it
        }
        if (i + 1 >= kMaxSequence) return skipped(i + 1);
    }
    return timedOut ? skipped(s.size()) : incomplete();
}

// The length of the escape sequence at the front of `s` (which starts with
// ESC): a control sequence up to its final byte, a string (OSC, DCS, SOS, PM,
// APC) up to BEL or ST, SS3 and its letter, or ESC and one byte. A sequence cut
// off at the end takes the rest.
std::size_t escapeLength(std::string_view s) {
    if (s.size() < 2) return s.size();
    char c = s[1];
    if (c == '[') {
        for (std::size_t i = 2; i < s.size(); ++i) {
            auto b = static_cast<unsigned char>(s[i]);
            if (b >= 0x40 && b <= 0x7E) return i + 1;
            if (b < 0x20 || b > 0x7E) return i;  // broken: the byte stays to be judged
        }
        return s.size();
    }
    if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
        for (std::size_t i = 2; i < s.size(); ++i) {
            if (s[i] == '\a') return i + 1;
            if (s[i] == '\x1b') return i + 1 < s.size() && s[i + 1] == '\\' ? i + 2 : i;
        }
        return s.size();
    }
    if (c == 'O') return std::min<std::size_t>(3, s.size());
    return 2;
}

// The pasted bytes as text: line ends as "\n", control characters, escape
// sequences and bytes that are no UTF-8 dropped.
std::string pasteText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b == '\r' || b == '\n') {
            out += '\n';
            i += (b == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
        } else if (b == kEsc) {
            i += std::max<std::size_t>(1, escapeLength(s.substr(i)));
        } else if (b < 0x20 || b == 0x7F) {
            ++i;
        } else if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else {
            char32_t u;
            std::size_t len = decodeUtf8(s.substr(i), u);
            bool valid = !(u == 0xFFFD && len == 1) && !(u >= 0x80 && u <= 0x9F);
            if (valid) out.append(s.substr(i, len));
            i += std::max<std::size_t>(1, len);
        }
    }
    return out;
}

// The paste text from `from` on, up to and with its end marker.
Decoded paste(std::string_view s, std::size_t from, bool timedOut) {
    Decoded d;
    d.kind = Decoded::kPaste;
    std::size_t end = s.find(kPasteEnd, from);
    if (end != std::string_view::npos) {
        d.text = pasteText(s.substr(from, end - from));
        d.length = end + kPasteEnd.size();
        return d;
    }
    std::size_t cut = s.size();
    if (!timedOut) {
        if (s.size() - from < kMaxPastePiece) return incomplete();
        // Keep back what may be the start of the end marker or of a character.
        cut -= kPasteEnd.size() - 1;
        while (cut > from && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    }
    d.text = pasteText(s.substr(from, cut - from));
    d.length = cut;
    d.pasteOpen = true;
    return d;
}

// ESC [ ... : parameters, intermediates and a final byte.
Decoded csi(std::string_view s, bool timedOut) {
    if (s.size() < 3) return timedOut ? key(kEscKey, 1) : incomplete();
    if (s.substr(0, kPasteStart.size()) == kPasteStart)
        return paste(s, kPasteStart.size(), timedOut);
    if (s[2] == 'M') return x10Mouse(s, timedOut);
    if (s[2] == '<') return sgrMouse(s, timedOut);
    if (s[2] == '[') {  // the Linux console's F1 to F5: ESC [ [ A to E
        if (s.size() < 4) return timedOut ? skipped(3) : incomplete();
        char c = s[3];
        if (c >= 'A' && c <= 'E') return key(kF1Key + (c - 'A'), 4);
        return skipped(3);
    }
    std::array<int, 4> p{0, 0, 0, 0};
    std::array<bool, 4> given{false, false, false, false};
    std::size_t n = 0;
    bool privateMark = false;
    for (std::size_t i = 2; i < s.size(); ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c >= '0' && c <= '9') {
            if (n < p.size() && p[n] < 100000) {
                p[n] = p[n] * 10 + (c - '0');
                given[n] = true;
            }
        } else if (c == ';') {
            ++n;
        } else if (c >= 0x3C && c <= 0x3F) {
            privateMark = true;
        } else if (c >= 0x20 && c <= 0x2F) {
            privateMark = true;  // an intermediate byte: no key we know
        } else if (c >= 0x40 && c <= 0x7E) {
            std::size_t length = i + 1;
            if (privateMark || n >= p.size()) return skipped(length);
            int first = given[0] ? p[0] : 1;
            int modifier = given[1] ? p[1] : 1;
            int k = 0;
            if (c == '~') {
                k = tildeKey(first, modifier);
            } else if (c == 'Z') {
                k = kShiftTabKey;
            } else {
                // ESC [ 1 ; 5 A and ESC [ A alike; a lone number before the
                // letter (rxvt) is no modifier.
                k = letterKey(static_cast<char>(c), given[1] ? modifier : 1);
            }
            return k ? key(k, length) : skipped(length);
        } else {
            return skipped(i);  // a byte that cannot stand in a sequence
        }
        if (i + 1 >= kMaxSequence) return skipped(i + 1);
    }
    return timedOut ? skipped(s.size()) : incomplete();
}

// ESC O x: the keys of the application cursor and keypad modes.
Decoded ss3(std::string_view s, bool timedOut) {
    if (s.size() < 3) return timedOut ? key(altKey('O'), 2) : incomplete();
    std::size_t i = 2;
    int modifier = 1;
    if (s[i] >= '1' && s[i] <= '9') {  // ESC O 5 P on some terminals
        modifier = s[i] - '0';
        if (++i >= s.size()) return timedOut ? skipped(i) : incomplete();
    }
    char c = s[i];
    std::size_t length = i + 1;
    if (int k = letterKey(c, modifier)) return key(k, length);
    if (c == 'M') return key(kEnterKey, length);
    if (c >= 'j' && c <= 'y') {
        static constexpr char kKeypad[] = "*+,-./0123456789";
        return key(kKeypad[c - 'j'], length);
    }
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return skipped(2);
    return skipped(length);
}

Decoded escape(std::string_view s, bool timedOut) {
    if (s.size() < 2) return timedOut ? key(kEscKey, 1) : incomplete();
    char c = s[1];
    if (c == '[') return csi(s, timedOut);
    if (c == 'O') return ss3(s, timedOut);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return key(altKey(c), 2);
    if (c >= '0' && c <= '9') return key(kAltKeyBase + c, 2);
    // Esc, then something of its own (another Esc, a control, a character).
    return key(kEscKey, 1);
}

Decoded control(unsigned char c) {
    switch (c) {
        case 0x0D:
            return key(kEnterKey, 1);
        case 0x09:
            return key(kTabKey, 1);
        case 0x08:
        case 0x7F:
            return key(kBackspaceKey, 1);
        default:
            if (c >= 1 && c <= 26) return key(kCtrlKeyBase + 'A' + c - 1, 1);
            return skipped(1);  // NUL and Ctrl with \ ] ^ _
    }
}

Decoded character(std::string_view s, bool timedOut) {
    auto lead = static_cast<unsigned char>(s[0]);
    std::size_t len = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (lead < 0xC2 || lead > 0xF4) return skipped(1);
    for (std::size_t i = 1; i < len; ++i) {
        if (i >= s.size()) return timedOut ? skipped(1) : incomplete();
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return skipped(1);
    }
    char32_t u;
    // U+FFFD typed is a character as any other: only a sequence that is no
    // UTF-8 decodes to it in a single byte.
    if (decodeUtf8(s.substr(0, len), u) != len) return skipped(1);
    if (!isCharKey(charKey(u))) {
        Decoded d;
        d.kind = Decoded::kRefused;
        d.length = len;
        d.refused = u;
        return d;
    }
    return key(charKey(u), len);
}

}  // namespace

Decoded decodeInput(std::string_view s, bool timedOut) {
    if (s.empty()) return {};
    auto c = static_cast<unsigned char>(s[0]);
    if (c == kEsc) return escape(s, timedOut);
    if (c < 0x20 || c == 0x7F) return control(c);
    if (c < 0x80) return key(c, 1);
    return character(s, timedOut);
}

Decoded decodePasteRest(std::string_view s, bool timedOut) {
    if (s.empty()) return {};
    return paste(s, 0, timedOut);
}

InputDecoder::Result InputDecoder::take(std::int64_t nowMs, bool timedOut) {
    for (;;) {
        Decoded d = inPaste_ ? decodePasteRest(buffer_, timedOut) : decodeInput(buffer_, timedOut);
        Result r;
        switch (d.kind) {
            case Decoded::kEmpty:
                return r;
            case Decoded::kIncomplete:
                r.kind = Result::kNeedMore;
                return r;
            default:
                break;
        }
        buffer_.erase(0, d.length);
        if (d.kind == Decoded::kSkipped) continue;
        if (d.kind == Decoded::kRefused) {
            r.kind = Result::kRefused;
            r.refused = d.refused;
            return r;
        }
        if (d.kind == Decoded::kPaste) {
            inPaste_ = d.pasteOpen;
            if (d.text.empty()) continue;
            r.kind = Result::kEvent;
            r.event.kind = InputEvent::kPaste;
            r.event.text = std::move(d.text);
            return r;
        }
        r.kind = Result::kEvent;
        if (d.kind == Decoded::kKey) {
            r.event = {InputEvent::kKey, d.key, 0, 0};
            return r;
        }
        const MouseReport& m = d.mouse;
        int code = 0;
        if (m.button == MouseReport::kWheelUp) {
            code = kMouseWheelUpKey;
        } else if (m.button == MouseReport::kWheelDown) {
            code = kMouseWheelDownKey;
        } else if (m.button == MouseReport::kLeft && m.press && !m.motion) {
            bool twice = haveClick_ && clickRow_ == m.row && clickCol_ == m.col &&
                         nowMs - clickMs_ >= 0 && nowMs - clickMs_ <= kDoubleClickMs;
            code = twice ? kMouseDoubleKey : kMouseLeftKey;
            // A third press starts a new pair rather than making another double.
            haveClick_ = !twice;
            clickRow_ = m.row;
            clickCol_ = m.col;
            clickMs_ = nowMs;
        } else {
            continue;  // releases, drags and the other buttons
        }
        r.event = {InputEvent::kMouse, code, m.row, m.col};
        return r;
    }
}

}  // namespace rt
