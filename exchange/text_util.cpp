/*
 * Byte-level helpers for text that is meant to be UTF-8. Case changes touch ASCII letters alone,
 * so multibyte characters pass through unchanged, and counting and cutting go by lead bytes
 * without checking validity. Conversion ends with the same validity check the callers can use by
 * themselves.
 */
#include "exchange/text_util.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>

#include "runtime/text/cp437.h"

namespace exchange {

bool validUtf8(std::string_view s) {
    // The decoder takes a bad sequence (overlong forms, surrogates and values
    // past U+10FFFF included) as one byte of U+FFFD; a U+FFFD written out is
    // three bytes.
    while (!s.empty()) {
        char32_t u;
        std::size_t n = rt::decodeUtf8(s, u);
        if (n == 1 && u == 0xFFFD) return false;
        s.remove_prefix(n);
    }
    return true;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), so a two-byte character counts
// once.
std::size_t utf8Length(std::string_view s) {
    std::size_t n = 0;
    for (char c : s)
        if ((static_cast<std::uint8_t>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string_view utf8Prefix(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<std::uint8_t>(s[i]) & 0xC0) != 0x80) {
            // Stops at the lead byte of the first character past the limit, so the last one kept
            // has all its bytes: with n = 1, a two-byte character followed by "a" gives 2 bytes.
            if (n == 0) break;
            --n;
        }
    }
    return s.substr(0, i);
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The result points into the caller's text and must not outlive it.
std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Empty pieces are kept: "a,,b" gives three, and empty text gives one empty string. The separator
// must not be empty, or the position would never advance.
std::vector<std::string> split(std::string_view s, std::string_view separator) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        std::size_t p = s.find(separator, at);
        if (p == std::string_view::npos) {
            out.emplace_back(s.substr(at));
            return out;
        }
        out.emplace_back(s.substr(at, p - at));
        at = p + separator.size();
    }
}

bool toUtf8(std::string_view text, const std::string& charset, std::string& out) {
    std::string cs = upperAscii(charset);
    // These names bypass iconv, and text marked ASCII is held only to the UTF-8 check. On a false
    // return, here or below, out may already hold text.
    if (cs == "UTF-8" || cs == "UTF8" || cs == "US-ASCII" || cs == "ASCII") {
        out.assign(text);
        return validUtf8(out);
    }
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    out.clear();
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char buf[1024];
    bool ok = true;
    while (inLeft > 0) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<std::size_t>(o - buf));
        // E2BIG only means that buf is full: its bytes were appended above, and the next round
        // goes on from where in now points. Other errors, such as an invalid or cut-off sequence,
        // end the conversion.
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    return ok && validUtf8(out);
}

}  // namespace exchange
