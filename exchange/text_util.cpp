/*
 * Checks, cuts, escapes and converts text, using rt::decodeUtf8 for UTF-8 and ICU for other
 * character sets. The case helpers change ASCII letters only, so the bytes of longer UTF-8
 * characters pass through as they are, whatever the locale. trim and utf8Prefix return views into
 * the caller's text, which must outlive them, while split copies its pieces. A name found by
 * guessCharset goes into the advice that notUtf8 words.
 */
#include "exchange/text_util.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <algorithm>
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

// Counts the bytes that are not continuation bytes (10xxxxxx): "é" is C3 A9, of which only C3
// counts.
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
            // The cut waits for the start of the next character, so the continuation bytes of the
            // last one are kept: one character of "éa" is both bytes of "é".
            if (n == 0) break;
            --n;
        }
    }
    return s.substr(0, i);
}

std::string printable(std::string_view s, std::size_t maxChars) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // The smaller value is taken before adding, because `maxChars` is npos by default and the sum
    // would wrap.
    out.reserve(std::min(s.size(), maxChars) + 8);
    auto escape = [&](std::string_view bytes) {
        // The bytes are taken as unsigned, or those from 0x80 up could give a negative index into
        // kHex.
        for (unsigned char b : bytes) {
            out += "\\x";
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    };
    for (std::size_t shown = 0; !s.empty(); ++shown) {
        // Tested only while text is left, so a text of exactly `maxChars` characters gets no
        // "...".
        if (shown == maxChars) {
            out += "...";
            break;
        }
        char32_t u;
        std::size_t n = rt::decodeUtf8(s, u);
        const bool bad = n == 1 && u == 0xFFFD;
        // A C1 control is escaped byte by byte: U+0085 comes out as \xc2\x85.
        if (bad || u < 0x20 || (u >= 0x7F && u < 0xA0))
            escape(s.substr(0, n));
        else
            out.append(s.substr(0, n));
        s.remove_prefix(n);
    }
    return out;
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

std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Empty pieces are kept: "a,,b" at "," gives three, and an empty text gives one empty piece. The
// separator must not be empty, since `at` would then never advance.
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
    if (cs == "UTF-8" || cs == "UTF8" || cs == "US-ASCII" || cs == "ASCII") {
        out.assign(text);
        return validUtf8(out);
    }
    out.clear();
    UErrorCode err = U_ZERO_ERROR;
    UConverter* from = ucnv_open(charset.c_str(), &err);
    if (U_FAILURE(err)) return false;
    UConverter* to = ucnv_open("UTF-8", &err);
    // ICU would otherwise put a substitute character for bytes the set does not allow; stopping
    // turns them into an error, and so into false.
    ucnv_setToUCallBack(from, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    const char* src = text.data();
    char buf[1024];
    UChar pivot[256];
    UChar* pivotSource = pivot;
    UChar* pivotTarget = pivot;
    while (U_SUCCESS(err) || err == U_BUFFER_OVERFLOW_ERROR) {
        // A full buffer is reported as an error, and ICU does nothing when called with one still
        // set, so it is cleared for each round. `src` and the pivot pointers keep their places
        // between rounds, so the next call goes on where the last one stopped.
        err = U_ZERO_ERROR;
        char* target = buf;
        ucnv_convertEx(to, from, &target, buf + sizeof buf, &src, text.data() + text.size(), pivot,
                       &pivotSource, &pivotTarget, pivot + 256, false, true, &err);
        out.append(buf, static_cast<std::size_t>(target - buf));
        if (err != U_BUFFER_OVERFLOW_ERROR) break;
    }
    // `to` is null when its open failed; the error then also kept the loop from running.
    if (to) ucnv_close(to);
    ucnv_close(from);
    return U_SUCCESS(err) && validUtf8(out);
}

std::string guessCharset(std::string_view sample) {
    UErrorCode err = U_ZERO_ERROR;
    UCharsetDetector* d = ucsdet_open(&err);
    if (U_FAILURE(err)) return {};
    ucsdet_setText(d, sample.data(), static_cast<int32_t>(sample.size()), &err);
    int32_t found = 0;
    const UCharsetMatch** matches = ucsdet_detectAll(d, &found, &err);
    std::string name;
    for (int32_t i = 0; U_SUCCESS(err) && i < found && name.empty(); ++i) {
        const char* n = ucsdet_getName(matches[i], &err);
        // The sample is known not to be UTF-8, so that answer is passed over for the next
        // likeliest. The name is copied before the detector that owns the matches is closed.
        if (U_SUCCESS(err) && n && std::string_view(n) != "UTF-8") name = n;
    }
    ucsdet_close(d);
    return name;
}

std::string notUtf8(const std::string& what, std::string_view sample) {
    std::string cs = guessCharset(sample);
    return what + " is not UTF-8 text" +
           (cs.empty() ? std::string("; --charset NAME names the file's encoding")
                       : "; it may be " + cs + ": --charset " + cs + " reads it so");
}

}  // namespace exchange
