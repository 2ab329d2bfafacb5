#include "runtime/text/cluster.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace rt {

namespace {

// No character below the combining diacritics joins the one before it, and
// of them only CR joins the one after it (CR LF); a break between two such
// characters needs no rules.
bool plainBelowMarks(char32_t c) {
    return c < 0x300;
}

struct BreakCloser {
    void operator()(UBreakIterator* b) const { ubrk_close(b); }
};

// The text as UTF-16 for ICU, with the character index of each UTF-16 unit.
struct Utf16 {
    std::vector<UChar> units;
    std::vector<std::size_t> charAt;   // one more than units: the end
    std::vector<std::int32_t> unitOf;  // one more than the characters
};

Utf16 toUtf16(std::u32string_view text) {
    Utf16 u;
    u.units.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        u.unitOf.push_back(static_cast<std::int32_t>(u.units.size()));
        auto c = static_cast<UChar32>(text[i]);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x10000) {
            u.units.push_back(static_cast<UChar>(c));
            u.charAt.push_back(i);
        } else {
            u.units.push_back(U16_LEAD(c));
            u.units.push_back(U16_TRAIL(c));
            u.charAt.push_back(i);
            u.charAt.push_back(i);
        }
    }
    u.unitOf.push_back(static_cast<std::int32_t>(u.units.size()));
    u.charAt.push_back(text.size());
    return u;
}

// One character break iterator for the thread, set to each text in turn.
UBreakIterator* breaker(const Utf16& u) {
    thread_local std::unique_ptr<UBreakIterator, BreakCloser> it;
    UErrorCode err = U_ZERO_ERROR;
    if (!it) {
        it.reset(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &err));
        if (U_FAILURE(err)) {
            it.reset();
            return nullptr;
        }
    }
    ubrk_setText(it.get(), u.units.data(), static_cast<std::int32_t>(u.units.size()), &err);
    return U_FAILURE(err) ? nullptr : it.get();
}

}  // namespace

std::size_t nextCluster(std::u32string_view text, std::size_t pos) {
    if (pos >= text.size()) return text.size();
    if (pos + 1 == text.size()) return pos + 1;
    if (text[pos] != U'\r' && plainBelowMarks(text[pos]) && plainBelowMarks(text[pos + 1]))
        return pos + 1;
    Utf16 u = toUtf16(text);
    UBreakIterator* b = breaker(u);
    if (!b) return pos + 1;
    std::int32_t at = ubrk_following(b, u.unitOf[pos]);
    if (at == UBRK_DONE) return text.size();
    return u.charAt[static_cast<std::size_t>(at)];
}

std::size_t prevCluster(std::u32string_view text, std::size_t pos) {
    if (pos == 0) return 0;
    if (pos > text.size()) pos = text.size();
    if (plainBelowMarks(text[pos - 1]) && text[pos - 1] != U'\n' &&
        (pos == 1 || plainBelowMarks(text[pos - 2])))
        return pos - 1;
    Utf16 u = toUtf16(text);
    UBreakIterator* b = breaker(u);
    if (!b) return pos - 1;
    std::int32_t at = ubrk_preceding(b, u.unitOf[pos]);
    if (at == UBRK_DONE) return 0;
    return u.charAt[static_cast<std::size_t>(at)];
}

std::size_t clusterStart(std::u32string_view text, std::size_t pos) {
    if (pos == 0 || pos >= text.size()) return pos;
    std::size_t before = prevCluster(text, pos);
    return nextCluster(text, before) == pos ? pos : before;
}

bool extendsCluster(std::u32string_view before, char32_t c) {
    if (before.empty()) return false;
    if (plainBelowMarks(c) && plainBelowMarks(before.back()))
        return c == U'\n' && before.back() == U'\r';
    std::u32string joined(before.substr(prevCluster(before, before.size())));
    joined.push_back(c);
    return nextCluster(joined, 0) == joined.size();
}

bool isSpacingMark(char32_t c) {
    // The first spacing mark is U+0903; a layout asks for every character.
    if (c < 0x900) return false;
    if (c > 0x10FFFF) return false;
    auto ask = [](char32_t x) {
        return u_getIntPropertyValue(static_cast<UChar32>(x), UCHAR_GRAPHEME_CLUSTER_BREAK) ==
               U_GCB_SPACING_MARK;
    };
    if (c >= 0x10000) return ask(c);
    // 0 not asked yet, 1 a spacing mark, 2 not.
    static std::atomic<std::uint8_t> known[0x10000];
    std::uint8_t k = known[c].load(std::memory_order_relaxed);
    if (k == 0) {
        k = ask(c) ? 1 : 2;
        known[c].store(k, std::memory_order_relaxed);
    }
    return k == 1;
}

}  // namespace rt
