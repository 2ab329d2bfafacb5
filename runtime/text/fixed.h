// Fixed-length, blank-padded strings: the one text type of every record
// field, message line and screen variable. A Fixed<N> is exactly N bytes of
// CP437 text, so a record struct built from them has the record's layout.
// Assignment cuts or pads with blanks; comparison ignores trailing blanks.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace rt {

// Compares two texts as fixed-length strings: the shorter is taken as padded
// with blanks. Returns <0, 0 or >0 by unsigned byte order.
int compareBlankPadded(std::string_view a, std::string_view b);

// The text without its trailing blanks.
inline std::string_view trimRight(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return s.substr(0, n);
}

template <std::size_t N>
struct Fixed {
    char data[N];

    Fixed() { std::memset(data, ' ', N); }
    Fixed(std::string_view s) { assign(s); }  // NOLINT: implicit by design
    Fixed(const char* s) { assign(s); }       // NOLINT
    Fixed(const Fixed&) = default;
    template <std::size_t M>
    Fixed(const Fixed<M>& o) {  // NOLINT
        assign(o.view());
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
        assign(o.view());
        return *this;
    }

    void assign(std::string_view s) {
        std::size_t n = s.size() < N ? s.size() : N;
        if (n) std::memmove(data, s.data(), n);
        if (n < N) std::memset(data + n, ' ', N - n);
    }
    void clear() { std::memset(data, ' ', N); }
    void fill(char c) { std::memset(data, c, N); }

    static constexpr std::size_t size() { return N; }
    std::string_view view() const { return {data, N}; }
    std::string str() const { return std::string(data, N); }
    std::string trimmed() const { return std::string(trimRight(view())); }
    bool blank() const { return trimRight(view()).empty(); }
    operator std::string_view() const { return view(); }  // NOLINT

    char* begin() { return data; }
    char* end() { return data + N; }
    const char* begin() const { return data; }
    const char* end() const { return data + N; }
    char& operator[](std::size_t i) { return data[i]; }
    char operator[](std::size_t i) const { return data[i]; }

    friend bool operator==(const Fixed& a, std::string_view b) {
        return compareBlankPadded(a.view(), b) == 0;
    }
    template <std::size_t M>
    friend bool operator==(const Fixed& a, const Fixed<M>& b) {
        return compareBlankPadded(a.view(), b.view()) == 0;
    }
    friend bool operator<(const Fixed& a, std::string_view b) {
        return compareBlankPadded(a.view(), b) < 0;
    }
};

}  // namespace rt
