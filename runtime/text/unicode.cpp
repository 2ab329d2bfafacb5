/*
 * Converts text between UTF-8 and code points and brings it to NFC, taking a short path for the
 * characters that need no work. Decoding and encoding write into a string sized for the worst case
 * and then cut it to what was used. Normalisation first asks whether each character is inert, and
 * only other text makes the trip through ICU's UTF-16 buffers.
 */
#include "runtime/text/unicode.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/text/cp437.h"

namespace rt {

std::u32string fromUtf8(std::string_view utf8) {
    // Never more characters than bytes: decode into the string's own cells.
    std::u32string out(utf8.size(), U'\0');
    char32_t* o = out.data();
    const std::size_t n = utf8.size();
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n) {
            std::uint64_t w;
            std::memcpy(&w, utf8.data() + i, sizeof w);
            // The mask holds the top bit of each byte, so byte order doesn't matter. One non-ASCII
            // byte sends the block to the single-character steps below, and the block test is
            // tried again from the next position.
            if ((w & 0x8080808080808080u) == 0) {
                for (int j = 0; j < 8; ++j) *o++ = static_cast<unsigned char>(utf8[i + j]);
                i += 8;
                continue;
            }
        }
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            *o++ = b;
            ++i;
            continue;
        }
        i += decodeUtf8(utf8.substr(i), *o++);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

std::string toUtf8(std::u32string_view text) {
    // At most four bytes a character, written in place.
    std::string out(text.size() * 4, '\0');
    char* o = out.data();
    for (char32_t u : text) {
        if (u < 0x80) {
            *o++ = static_cast<char>(u);
            continue;
        }
        // Replaced before encoding, so that the four bytes reserved for each character are enough.
        if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) u = 0xFFFD;
        o = encodeUtf8(o, u);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

namespace {

bool inertByIcu(char32_t c) {
    auto u = static_cast<UChar32>(c);
    return u_getIntPropertyValue(u, UCHAR_NFC_QUICK_CHECK) == UNORM_YES &&
           u_getCombiningClass(u) == 0;
}

}  // namespace

bool nfcInert(char32_t c) {
    // Below the combining diacritics every character is a starter that is
    // its own normal form and combines with nothing before it.
    if (c < 0x300) return true;
    // This bound and the next keep the index inside the table of 0x10000 entries.
    if (c > 0x10FFFF) return false;
    if (c >= 0x10000) return inertByIcu(c);
    // ICU's answer for each character of the basic plane, asked once: 0 not
    // asked yet, 1 inert, 2 not.
    static std::atomic<std::uint8_t> known[0x10000];
    // Relaxed order is enough: threads that race here compute the same answer, and no other data
    // depends on it.
    std::uint8_t k = known[c].load(std::memory_order_relaxed);
    if (k == 0) {
        k = inertByIcu(c) ? 1 : 2;
        known[c].store(k, std::memory_order_relaxed);
    }
    return k == 1;
}

namespace {

bool alreadyNfc(std::u32string_view text) {
    for (char32_t u : text)
        if (!nfcInert(u)) return false;
    return true;
}

}  // namespace

std::u32string nfc(std::u32string_view text) {
    // Text of inert characters only, nearly all text, skips ICU.
    if (alreadyNfc(text)) return std::u32string(text);
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* n = unorm2_getNFCInstance(&err);
    if (U_FAILURE(err)) return std::u32string(text);
    // A code point takes at most two UTF-16 units; the extra one keeps the buffer from being
    // empty.
    std::vector<UChar> in(text.size() * 2 + 1);
    int32_t inLen = 0;
    u_strFromUTF32(in.data(), static_cast<int32_t>(in.size()), &inLen,
                   reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()),
                   &err);
    if (U_FAILURE(err)) return std::u32string(text);
    std::vector<UChar> out(static_cast<std::size_t>(inLen) * 3 + 16);
    int32_t outLen = unorm2_normalize(n, in.data(), inLen, out.data(),
                                      static_cast<int32_t>(out.size()), &err);
    // ICU has put the needed length in outLen. The error must be cleared first, as ICU calls do
    // nothing when entered with a failure set.
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        err = U_ZERO_ERROR;
        out.resize(static_cast<std::size_t>(outLen) + 1);
        outLen = unorm2_normalize(n, in.data(), inLen, out.data(),
                                  static_cast<int32_t>(out.size()), &err);
    }
    if (U_FAILURE(err)) return std::u32string(text);
    // Each code point comes from one or two units, so outLen cells suffice. "e" with a combining
    // acute goes in as 2 units and comes out as 1.
    std::u32string result(static_cast<std::size_t>(outLen), U'\0');
    int32_t resLen = 0;
    u_strToUTF32(reinterpret_cast<UChar32*>(result.data()), static_cast<int32_t>(result.size()),
                 &resLen, out.data(), outLen, &err);
    if (U_FAILURE(err)) return std::u32string(text);
    result.resize(static_cast<std::size_t>(resLen));
    return result;
}

std::u32string fromUtf8Nfc(std::string_view utf8) {
    std::u32string chars = fromUtf8(utf8);
    // Returning here hands over the decoded string itself, where nfc() would copy it.
    if (alreadyNfc(chars)) return chars;
    return nfc(chars);
}

}  // namespace rt
