// The values of entry fields and their editing.
#include <algorithm>
#include <cctype>
#include <string>

#include "runtime/screen/accept.h"
#include "runtime/screen/window_impl.h"
#include "runtime/text/picture.h"
#include "runtime/text/strings.h"

namespace rt {

namespace {

bool isDigitCell(const std::string& mask, std::size_t i) {
    return i < mask.size() && mask[i] == '#';
}

}  // namespace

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

// A pattern is empty, filled in every digit cell or in its short form; a
// date or a number is empty or filled; other fields pass.
bool Window::Impl::check(const Control& c) const {
    if (c.el->kind != ElementKind::kEntry || c.mask.empty()) return true;
    std::string s = shownText(c);
    const char* pic = c.el->picture ? c.el->picture : "";
    if (pic[0] == 'P' || pic[0] == 'p')
        return patternComplete(s, pic, static_cast<std::size_t>(c.el->shortDigits));
    std::size_t digits = 0, filled = 0;
    for (std::size_t i = 0; i < c.mask.size(); ++i) {
        if (c.mask[i] != '#') continue;
        ++digits;
        if (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++filled;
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
    // A cursor after the last character of a full field stands on that
    // character's cell: the field scrolls only as far as its text goes, so
    // a text that fits shows whole.
    if (cur >= edit.scroll + w)
        edit.scroll = std::min(cur - w + 1, b.size() > w ? b.size() - w : 0);
    if (c.immediate && changed) {
        store(c);
        edit.keepCursor = true;
        setKeyCode(key);
        return c.number;
    }
    return std::nullopt;
}

}  // namespace rt
