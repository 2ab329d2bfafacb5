#include "runtime/text/unicode.h"

#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <vector>

#include "runtime/text/cp437.h"

namespace rt {

std::u32string fromUtf8(std::string_view utf8) {
    std::u32string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        char32_t u;
        std::size_t n = decodeUtf8(utf8, u);
        utf8.remove_prefix(n);
        out += u;
    }
    return out;
}

std::string toUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t u : text) {
        if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) u = 0xFFFD;
        appendUtf8(out, u);
    }
    return out;
}

namespace {

bool plainAscii(std::u32string_view text) {
    for (char32_t u : text)
        if (u >= 0x80) return false;
    return true;
}

}  // namespace

std::u32string nfc(std::u32string_view text) {
    // ASCII is its own normal form; most fields are, and they skip ICU.
    if (plainAscii(text)) return std::u32string(text);
    UErrorCode err = U_ZERO_ERROR;
    const UNormalizer2* n = unorm2_getNFCInstance(&err);
    if (U_FAILURE(err)) return std::u32string(text);
    std::vector<UChar> in(text.size() * 2 + 1);
    int32_t inLen = 0;
    u_strFromUTF32(in.data(), static_cast<int32_t>(in.size()), &inLen,
                   reinterpret_cast<const UChar32*>(text.data()), static_cast<int32_t>(text.size()),
                   &err);
    if (U_FAILURE(err)) return std::u32string(text);
    std::vector<UChar> out(static_cast<std::size_t>(inLen) * 3 + 16);
    int32_t outLen = unorm2_normalize(n, in.data(), inLen, out.data(),
                                      static_cast<int32_t>(out.size()), &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        err = U_ZERO_ERROR;
        out.resize(static_cast<std::size_t>(outLen) + 1);
        outLen = unorm2_normalize(n, in.data(), inLen, out.data(),
                                  static_cast<int32_t>(out.size()), &err);
    }
    if (U_FAILURE(err)) return std::u32string(text);
    std::u32string result(static_cast<std::size_t>(outLen), U'\0');
    int32_t resLen = 0;
    u_strToUTF32(reinterpret_cast<UChar32*>(result.data()), static_cast<int32_t>(result.size()),
                 &resLen, out.data(), outLen, &err);
    if (U_FAILURE(err)) return std::u32string(text);
    result.resize(static_cast<std::size_t>(resLen));
    return result;
}

std::u32string fromUtf8Nfc(std::string_view utf8) { return nfc(fromUtf8(utf8)); }

}  // namespace rt
