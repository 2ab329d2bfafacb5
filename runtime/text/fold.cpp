/*
 * Reduces UTF-8 text to a form in which case and nonspacing marks no longer count, so that texts
 * can be matched without them. Pure ASCII takes a short path; other text goes through ICU as
 * UTF-16, with two buffers taking turns as input and output. Nothing reaches the caller's string
 * until the last step succeeds, so a failure on the way can still append the text unchanged.
 */
#include "runtime/text/fold.h"

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

#include <vector>

namespace rt {

namespace {

bool isAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// ICU's normaliser of `mode`, or null when ICU cannot give it.
const UNormalizer2* normalizer(bool decompose) {
    UErrorCode e = U_ZERO_ERROR;
    const UNormalizer2* n = decompose ? unorm2_getNFDInstance(&e) : unorm2_getNFCInstance(&e);
    return U_SUCCESS(e) ? n : nullptr;
}

// Runs an ICU string function that fills `out` from `in`, growing `out`
// once when it was too small.
template <typename F>
bool fill(std::vector<UChar>& out, F&& f) {
    // f may run twice, so it must give the same result when called again with a larger buffer.
    UErrorCode e = U_ZERO_ERROR;
    int32_t n = f(out.data(), static_cast<int32_t>(out.size()), &e);
    if (e == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU still returns the length it needs. The extra unit leaves room for a
        // terminating zero, and the resize at the end cuts the buffer back to the text itself.
        out.resize(static_cast<std::size_t>(n) + 1);
        e = U_ZERO_ERROR;
        n = f(out.data(), static_cast<int32_t>(out.size()), &e);
    }
    if (U_FAILURE(e)) return false;
    out.resize(static_cast<std::size_t>(n));
    return true;
}

}  // namespace

void appendFolded(std::string_view utf8, std::string& out) {
    if (isAscii(utf8)) {
        for (char c : utf8) out += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        return;
    }
    // UTF-8 never needs more UTF-16 units than it has bytes, so a holds the converted text at the
    // first try.
    std::vector<UChar> a(utf8.size() + 8), b(utf8.size() * 3 + 8);
    const auto keep = [&](std::string_view raw) {
        for (char c : raw) out += c;
    };
    if (!fill(a, [&](UChar* d, int32_t n, UErrorCode* e) {
            int32_t len = 0;
            // Invalid bytes become U+FFFD instead of failing the call.
            u_strFromUTF8WithSub(d, n, &len, utf8.data(), static_cast<int32_t>(utf8.size()), 0xFFFD,
                                 nullptr, e);
            return len;
        }))
        return keep(utf8);
    const UNormalizer2* nfd = normalizer(true);
    const UNormalizer2* nfc = normalizer(false);
    if (!nfd || !nfc) return keep(utf8);
    // Case first: folding can give letters that decompose (U+1E9E to "ss",
    // U+0130 to "i" and a dot above).
    if (!fill(b, [&](UChar* d, int32_t n, UErrorCode* e) {
            return u_strFoldCase(d, n, a.data(), static_cast<int32_t>(a.size()),
                                 U_FOLD_CASE_DEFAULT, e);
        }))
        return keep(utf8);
    // Here a has only the length of the converted text, so decomposing may need the second try in
    // fill: a lone "é" is 1 unit and becomes 2, the letter and U+0301.
    if (!fill(a, [&](UChar* d, int32_t n, UErrorCode* e) {
            return unorm2_normalize(nfd, b.data(), static_cast<int32_t>(b.size()), d, n, e);
        }))
        return keep(utf8);
    // The nonspacing marks go: accents, and the marks of every script.
    std::size_t w = 0;
    // Compacts a in place: w never passes start, so no unit is overwritten before it is read. A
    // character outside the basic plane is two units, hence the copy from start to i. Text made
    // only of such marks ends up empty.
    for (std::size_t i = 0; i < a.size();) {
        UChar32 c;
        std::size_t start = i;
        U16_NEXT(a.data(), i, a.size(), c);
        if (u_charType(c) == U_NON_SPACING_MARK) continue;
        for (std::size_t j = start; j < i; ++j) a[w++] = a[j];
    }
    a.resize(w);
    // Composes again what the decomposition split but the loop kept, such as Hangul syllables.
    if (!fill(b, [&](UChar* d, int32_t n, UErrorCode* e) {
            return unorm2_normalize(nfc, a.data(), static_cast<int32_t>(a.size()), d, n, e);
        }))
        return keep(utf8);
    // A UTF-16 unit needs at most 3 bytes of UTF-8, and a surrogate pair 4 for its two units, so
    // this always has room.
    std::string bytes(b.size() * 3 + 4, '\0');
    UErrorCode e = U_ZERO_ERROR;
    int32_t len = 0;
    u_strToUTF8WithSub(bytes.data(), static_cast<int32_t>(bytes.size()), &len, b.data(),
                       static_cast<int32_t>(b.size()), 0xFFFD, nullptr, &e);
    if (U_FAILURE(e)) return keep(utf8);
    out.append(bytes.data(), static_cast<std::size_t>(len));
}

std::string folded(std::string_view utf8) {
    std::string out;
    appendFolded(utf8, out);
    return out;
}

// Folding follows the Unicode data of the ICU in use, so results kept under one version may differ
// from those made under another.
std::string foldingVersion() {
    UVersionInfo v;
    u_getUnicodeVersion(v);
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(v, text);
    return std::string("unicode ") + text;
}

}  // namespace rt
