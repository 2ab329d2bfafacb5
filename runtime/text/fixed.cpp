#include "runtime/text/fixed.h"

#include <cstdint>
#include <cstring>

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
    // Decoded straight into the field. Inert characters (ASCII, the usual
    // case, and most letters of every script) are in NFC as they are; the
    // character after the last that fits must be one too, as it could
    // otherwise join that one.
    std::size_t i = 0, k = 0;
    // Eight bytes at a time while they are ASCII and the field has room.
    const char* p = utf8.data();
    while (i + 8 <= utf8.size() && k + 8 <= n) {
        std::uint64_t w;
        std::memcpy(&w, p + i, sizeof w);
        if (w & 0x8080808080808080u) break;
        for (int j = 0; j < 8; ++j) out[k + j] = static_cast<unsigned char>(p[i + j]);
        i += 8;
        k += 8;
    }
    while (i < utf8.size()) {
        char32_t u;
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            u = b;
            ++i;
        } else {
            i += decodeUtf8(utf8.substr(i), u);
            if (!nfcInert(u)) {
                assignChars(out, n, fromUtf8Nfc(utf8));
                return;
            }
        }
        if (k == n) return;
        out[k++] = u;
    }
    for (; k < n; ++k) out[k] = U' ';
}

std::string fitChars(std::string_view utf8, std::size_t n) {
    std::u32string chars(n, U' ');
    assignUtf8(chars.data(), n, utf8);
    return toUtf8(chars);
}

std::size_t charsBeyond(std::string_view utf8, std::size_t n) {
    // Never more characters than bytes: most texts end here.
    if (utf8.size() <= n) return 0;
    const std::size_t chars = trimRight(fromUtf8Nfc(utf8)).size();
    return chars > n ? chars : 0;
}

}  // namespace rt
