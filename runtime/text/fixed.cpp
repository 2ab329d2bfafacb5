#include "runtime/text/fixed.h"

#include "runtime/text/cp437.h"

namespace rt {

int compareBlankPadded(std::u32string_view a, std::u32string_view b) {
    std::size_t n = a.size() > b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        char32_t ca = i < a.size() ? a[i] : U' ';
        char32_t cb = i < b.size() ? b[i] : U' ';
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return 0;
}

void assignChars(char32_t* out, std::size_t n, std::u32string_view text) {
    std::size_t k = text.size() < n ? text.size() : n;
    for (std::size_t i = 0; i < k; ++i) out[i] = text[i];
    for (std::size_t i = k; i < n; ++i) out[i] = U' ';
}

void assignUtf8(char32_t* out, std::size_t n, std::string_view utf8) {
    // ASCII, the usual case, is copied as it is: it is already in NFC.
    std::size_t i = 0;
    while (i < n && i < utf8.size() && static_cast<unsigned char>(utf8[i]) < 0x80) {
        out[i] = static_cast<unsigned char>(utf8[i]);
        ++i;
    }
    if (i == utf8.size() || (i == n && static_cast<unsigned char>(utf8[i]) < 0x80)) {
        for (; i < n; ++i) out[i] = U' ';
        return;
    }
    assignChars(out, n, fromUtf8Nfc(utf8));
}

std::string fitChars(std::string_view utf8, std::size_t n) {
    std::u32string chars(n, U' ');
    assignUtf8(chars.data(), n, utf8);
    return toUtf8(chars);
}

}  // namespace rt
