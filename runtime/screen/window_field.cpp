// The values of entry fields and their editing.
#include <algorithm>
#include <cctype>
#include <string>

#include "runtime/screen/accept.h"
#include "runtime/screen/window_impl.h"
#include "runtime/text/cluster.h"
#include "runtime/text/picture.h"
#include "runtime/text/strings.h"
#include "runtime/text/unicode.h"
#include "runtime/text/width.h"

namespace rt {

namespace {

bool isDigitCell(const std::string& mask, std::size_t i) {
    return i < mask.size() && mask[i] == '#';
}

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// A picture formats and reads plain digits and punctuation: the text goes
// through it as UTF-8.
std::u32string throughPicture(std::u32string_view v, const std::string& pic) {
    return fromUtf8(formatPicture(toUtf8(v), pic));
}

}  // namespace

void eraseChars(std::u32string& b, std::size_t from, std::size_t to) {
    b.erase(b.begin() + static_cast<long>(from), b.begin() + static_cast<long>(to));
    b.append(to - from, U' ');
}

bool Window::Impl::typeChar(char32_t ch) {
    std::u32string& b = edit.buf;
    std::size_t& cur = edit.cursor;
    const bool joins = cur > 0 && extendsCluster(std::u32string_view(b).substr(0, cur), ch);
    if (!joins) {
        edit.typing = true;
        edit.beforeTyping = b;
        edit.cursorBeforeTyping = cur;
    }
    auto refuse = [&] {
        if (joins && edit.typing) {
            b = edit.beforeTyping;
            cur = edit.cursorBeforeTyping;
        }
        edit.typing = false;
        return false;
    };
    if (joins && isCombining(ch)) {
        // A mark NFC composes with the character before it takes no room.
        std::u32string pair{b[cur - 1], ch};
        std::u32string composed = nfc(pair);
        if (composed.size() == 1) {
            b[cur - 1] = composed[0];
            return true;
        }
    }
    if (cur >= b.size()) return refuse();
    if (edit.insert || joins) {
        // The rest of the text moves on by one: the field needs a blank at
        // its end to give up.
        if (b.back() != U' ') return refuse();
        b.insert(b.begin() + static_cast<long>(cur), ch);
        b.pop_back();
    } else {
        // Overwriting takes the place of the whole cluster under the cursor.
        std::size_t end = nextCluster(b, cur);
        b.erase(b.begin() + static_cast<long>(cur), b.begin() + static_cast<long>(end));
        b.insert(b.begin() + static_cast<long>(cur), ch);
        b.append(end - cur - 1, U' ');
    }
    ++cur;
    return true;
}

void scrollToCursor(std::u32string_view b, std::size_t cur, std::size_t cells,
                    std::size_t& scroll) {
    if (cur < scroll) scroll = cur;
    // The cursor's own cell (a wide character's two) must fit after what
    // shows before it. A cursor after the last character of a full field
    // stands on that character's cell, so a text that fits shows whole.
    auto need = [&] {
        std::size_t here =
            cur < b.size()
                ? std::max<std::size_t>(1, cellsOf(b.substr(cur, nextCluster(b, cur) - cur)))
                : 0;
        return cellsOf(b.substr(std::min(scroll, b.size()), cur - std::min(scroll, cur))) + here;
    };
    // The row starts with a whole cluster: never with a mark of its own.
    while (scroll < cur && need() > cells) scroll = nextCluster(b, scroll);
}

std::u32string Window::Impl::valueText(const Control& c) const {
    if (c.text) return std::u32string(c.text, c.length);
    if (c.get) return fromUtf8(decimal(c.get()));
    return {};
}

// The text an entry or display field shows when it is not being edited.
std::u32string Window::Impl::shownText(const Control& c) const {
    std::string pic = c.el->picture ? c.el->picture : "";
    std::u32string v = valueText(c);
    std::size_t w = c.width > 0 ? static_cast<std::size_t>(c.width) : cellsOf(v);
    if (!c.mask.empty() && c.text) {
        // A text already laid out in the picture's cells (a pattern left partly
        // filled, say) shows as it stands; anything else is laid out anew.
        bool laidOut = v.size() >= c.mask.size();
        bool anyDigit = false;
        for (std::size_t i = 0; laidOut && i < c.mask.size(); ++i) {
            if (c.mask[i] == '#') {
                if (isDigit(v[i]))
                    anyDigit = true;
                else if (v[i] != U' ')
                    laidOut = false;
            } else if (v[i] != static_cast<unsigned char>(c.mask[i])) {
                laidOut = false;
            }
        }
        if (laidOut && anyDigit) return v.substr(0, w);
        return padCutCells(throughPicture(v, pic), w);
    }
    if (pictureWidth(pic) > 0 && pic[0] != 's' && pic[0] != 'S')
        return padCutCells(throughPicture(v, pic), w);
    return padCutCells(v, w);
}

void Window::Impl::beginEdit(int n) {
    Control& c = ctl(n);
    bool keep = edit.keepCursor && edit.control == n;
    std::size_t oldCursor = edit.cursor, oldScroll = edit.scroll;
    edit.control = n;
    edit.keepCursor = false;
    edit.scroll = 0;
    edit.cursor = 0;
    if (!keep) edit.typing = false;
    edit.insert = !(c.el->flags & kEntryOverwrite);
    if (c.el->kind == ElementKind::kEntry) {
        if (!c.mask.empty()) {
            std::u32string s = shownText(c);
            std::u32string cells = fromUtf8(c.mask);
            for (std::size_t i = 0; i < cells.size(); ++i)
                if (cells[i] == U'#') cells[i] = (i < s.size() && isDigit(s[i])) ? s[i] : U' ';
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
                if (edit.buf[i] == U' ') {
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
        std::u32string v = edit.buf;
        if (!c.mask.empty()) {
            bool anyDigit = std::any_of(v.begin(), v.end(), isDigit);
            if (!anyDigit) v.assign(v.size(), U' ');
            if (c.set) {
                std::string d = deformatPicture(toUtf8(v), c.el->picture ? c.el->picture : "");
                c.set(d.empty() ? 0 : std::stoll(d));
                return;
            }
        } else if (c.set) {
            std::string t = toUtf8(trimRight(v));
            c.set(isNumeric(t) ? std::stoll(t) : 0);
            return;
        }
        if (c.text) assignChars(c.text, c.length, v);
    } else if (c.el->kind == ElementKind::kTextBox && c.text) {
        assignChars(c.text, c.length, edit.buf);
    }
}

// A pattern is empty, filled in every digit cell or in its short form; a
// date or a number is empty or filled; other fields pass.
bool Window::Impl::check(const Control& c) const {
    if (c.el->kind != ElementKind::kEntry || c.mask.empty()) return true;
    std::u32string s = shownText(c);
    const char* pic = c.el->picture ? c.el->picture : "";
    if (pic[0] == 'P' || pic[0] == 'p')
        return patternComplete(toUtf8(s), pic, static_cast<std::size_t>(c.el->shortDigits));
    std::size_t digits = 0, filled = 0;
    for (std::size_t i = 0; i < c.mask.size(); ++i) {
        if (c.mask[i] != '#') continue;
        ++digits;
        if (i < s.size() && isDigit(s[i])) ++filled;
    }
    return filled == 0 || filled == digits;
}

std::string Window::Impl::needOf(const Control& c) const {
    if (c.el->needText) return c.el->needText;
    std::size_t digits = 0;
    for (char m : c.mask) digits += m == '#';
    std::string all = std::to_string(digits);
    return "Enter " +
           (c.el->shortDigits ? std::to_string(c.el->shortDigits) + " or " + all : "all " + all) +
           " digits, or leave the field empty";
}

std::optional<int> Window::Impl::editEntry(Control& c, int key) {
    std::u32string& b = edit.buf;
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
    edit.refused = false;
    if (isCharKey(key)) {
        char32_t ch = keyChar(key);
        if (pattern) {
            if (!isDigit(ch) || cur >= b.size()) {
                terminal().beep();
                return std::nullopt;
            }
            b[cur] = ch;
            cur = nextCell(cur);
        } else if (!typeChar(ch)) {
            edit.refused = true;
            terminal().beep();
            return std::nullopt;
        }
        changed = true;
    } else {
        endTyping();
        switch (key) {
            case kLeftKey:
                if (pattern) {
                    if (auto p = prevCell(cur)) cur = *p;
                } else {
                    cur = prevCluster(b, cur);
                }
                break;
            case kRightKey:
                cur = pattern ? nextCell(cur) : nextCluster(b, cur);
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
                        if (isDigitCell(c.mask, i) && b[i] != U' ') to = nextCell(i);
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
                        b[cur] = U' ';
                        changed = true;
                    }
                } else if (cur > 0) {
                    std::size_t from = prevCluster(b, cur);
                    eraseChars(b, from, cur);
                    cur = from;
                    changed = true;
                }
                break;
            case kDeleteKey:
                if (cur < b.size()) {
                    if (pattern) {
                        if (isDigitCell(c.mask, cur)) b[cur] = U' ';
                    } else {
                        eraseChars(b, cur, nextCluster(b, cur));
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
    scrollToCursor(b, cur, static_cast<std::size_t>(c.width > 0 ? c.width : 1), edit.scroll);
    if (c.immediate && changed) {
        store(c);
        edit.keepCursor = true;
        setKeyCode(key);
        return c.number;
    }
    return std::nullopt;
}

}  // namespace rt
