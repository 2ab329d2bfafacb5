/*
 * Blanks are found and compared as bytes, which works because UTF-8 never uses a blank's byte
 * inside a longer character. Cutting, padding and centring count screen cells through width.h
 * instead, and upper case goes through code points and back. No state is kept between calls.
 */
#include "runtime/text/strings.h"

#include <unicode/uchar.h>

#include <cctype>

#include "runtime/text/unicode.h"
#include "runtime/text/width.h"

namespace rt {

int compareBlankPadded(std::string_view a, std::string_view b) {
    std::size_t n = a.size() > b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Unsigned bytes put non-ASCII text after ASCII, in code point order. "ab" equals "ab  ",
        // but sorts after "ab\t" because the padding blank is above a tab.
        auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
        auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

std::string padCut(std::string_view s, std::size_t width) {
    return padCutCellsUtf8(s, width);
}

std::string centre(std::string_view s, std::size_t width) {
    std::size_t first = 0;
    while (first < s.size() && s[first] == ' ') ++first;
    std::string_view text = trimRight(s.substr(first));
    std::size_t cells = cellsOfUtf8(text);
    if (cells >= width) return cutCellsUtf8(text, width);
    // "abc" in 6 cells gets 1 blank on the left and 2 on the right.
    std::size_t left = (width - cells) / 2;
    std::string out(left, ' ');
    out += text;
    out.append(width - cells - left, ' ');
    return out;
}

std::string upperCase(std::string_view s) {
    std::u32string t = fromUtf8(s);
    for (char32_t& c : t) c = static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
    return toUtf8(t);
}

std::string leftJustify(std::string_view s) {
    std::size_t first = 0;
    while (first < s.size() && s[first] == ' ') ++first;
    std::string out(s.substr(first));
    out.resize(s.size(), ' ');
    return out;
}

bool isNumeric(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    s = trimRight(s.substr(i));
    if (s.empty()) return false;
    i = 0;
    if (s[0] == '+' || s[0] == '-') ++i;
    bool digits = false, dot = false;
    for (; i < s.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(s[i]))) {
            digits = true;
        } else if (s[i] == '.' && !dot) {
            dot = true;
        } else {
            return false;
        }
    }
    // "5." and ".5" pass; a lone sign or "." has no digit and fails.
    return digits;
}

std::string decimal(long long n) { return std::to_string(n); }

}  // namespace rt
