// Fixed-length, blank-padded strings: the one text type of every record
// field, message line and screen variable. A Fixed<N> is exactly N characters
// (Unicode code points in NFC), so a record struct built from them has the
// record's layout: one char32_t per character. Text goes in and comes out as
// UTF-8: assignment decodes, normalises, cuts or pads with blanks; str() and
// trimmed() encode. Comparison ignores trailing blanks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/text/unicode.h"

namespace rt {

// Compares two texts as fixed-length strings: the shorter is taken as padded
// with blanks. Returns <0, 0 or >0 by code point (or unsigned byte) order.
int compareBlankPadded(std::string_view a, std::string_view b);
int compareBlankPadded(std::u32string_view a, std::u32string_view b);

// The text without its trailing blanks.
inline std::string_view trimRight(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}

// Fill characters that position a key before every value and after every
// value (see clear() in the driver); never stored.
inline constexpr char32_t kLowestChar = 0;
inline constexpr char32_t kHighestChar = 0xFFFFFFFF;

// Writes `text` (UTF-8, normalised to NFC) into `out`, cut or padded with
// blanks to `n` characters.
void assignUtf8(char32_t* out, std::size_t n, std::string_view utf8);
// The same with characters already in NFC.
void assignChars(char32_t* out, std::size_t n, std::u32string_view text);

// UTF-8 text as a field of `n` characters holds it: NFC, cut or padded to
// `n` characters, as UTF-8 again.
std::string fitChars(std::string_view utf8, std::size_t n);
// The characters of UTF-8 text (NFC, trailing blanks not counted) when a
// field of `n` characters cannot hold them all, else 0.
std::size_t charsBeyond(std::string_view utf8, std::size_t n);

template <std::size_t N>
struct Fixed {
    char32_t data[N];

    Fixed() { clear(); }
    Fixed(std::string_view s) { assign(s); }  // NOLINT: implicit by design
    Fixed(const char* s) { assign(s); }       // NOLINT
    Fixed(const Fixed&) = default;
    template <std::size_t M>
    Fixed(const Fixed<M>& o) {  // NOLINT
        assign(o.chars());
    }

    Fixed& operator=(const Fixed&) = default;
    Fixed& operator=(std::string_view s) {
        assign(s);
        return *this;
    }
    Fixed& operator=(const char* s) {
        assign(s);
        return *this;
    }
    template <std::size_t M>
    Fixed& operator=(const Fixed<M>& o) {
        assign(o.chars());
        return *this;
    }

    // UTF-8 text: decoded, normalised, cut or padded to N characters.
    void assign(std::string_view utf8) { assignUtf8(data, N, utf8); }
    void assign(const char* utf8) { assign(std::string_view(utf8 ? utf8 : "")); }
    // Characters (NFC already), cut or padded.
    void assign(std::u32string_view text) { assignChars(data, N, text); }
    void clear() {
        for (char32_t& c : data) c = U' ';
    }
    void fill(char32_t c) {
        for (char32_t& x : data) x = c;
    }

    static constexpr std::size_t size() { return N; }
    // The N characters, blanks included.
    std::u32string_view chars() const { return {data, N}; }
    // The characters without the trailing blanks.
    std::u32string_view trimmedChars() const { return trimRight(chars()); }
    // UTF-8, all N characters and without the trailing blanks.
    std::string str() const { return toUtf8(chars()); }
    std::string trimmed() const { return toUtf8(trimmedChars()); }
    bool blank() const { return trimmedChars().empty(); }

    friend bool operator==(const Fixed& a, std::string_view utf8) {
        return compareBlankPadded(a.chars(), fromUtf8Nfc(utf8)) == 0;
    }
    friend bool operator==(const Fixed& a, const char* utf8) { return a == std::string_view(utf8); }
    friend bool operator==(const Fixed& a, const std::string& utf8) {
        return a == std::string_view(utf8);
    }
    template <std::size_t M>
    friend bool operator==(const Fixed& a, const Fixed<M>& b) {
        return compareBlankPadded(a.chars(), b.chars()) == 0;
    }
};

}  // namespace rt
