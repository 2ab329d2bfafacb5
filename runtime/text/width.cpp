#include "runtime/text/width.h"

#include <unicode/uchar.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "runtime/text/cluster.h"
#include "runtime/text/cp437.h"
#include "runtime/text/unicode.h"

namespace rt {

namespace {

int widthByIcu(char32_t c) {
    auto u = static_cast<UChar32>(c);
    switch (u_charType(u)) {
        case U_CONTROL_CHAR:
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_FORMAT_CHAR:
            return 0;
        default:
            break;
    }
    // The medial vowels and final consonants of Hangul syllables join the
    // leading consonant before them.
    if (c >= 0x1160 && c <= 0x11FF) return 0;
    int w = u_getIntPropertyValue(u, UCHAR_EAST_ASIAN_WIDTH);
    return (w == U_EA_WIDE || w == U_EA_FULLWIDTH) ? 2 : 1;
}

}  // namespace

// The width of a character that is not printable ASCII.
int cellWidthOther(char32_t c) {
    if (c > 0x10FFFF) return 1;
    if (c >= 0x10000) return widthByIcu(c);
    // ICU's answer for each character of the basic plane, asked once and
    // kept as the width plus one (0: not asked yet). Laying out rows asks
    // for every cell.
    static std::atomic<std::uint8_t> known[0x10000];
    std::uint8_t k = known[c].load(std::memory_order_relaxed);
    if (k == 0) {
        k = static_cast<std::uint8_t>(widthByIcu(c) + 1);
        known[c].store(k, std::memory_order_relaxed);
    }
    return k - 1;
}

bool isCombining(char32_t c) {
    if (c < 0x300 || c > 0x10FFFF) return false;
    int t = u_charType(static_cast<UChar32>(c));
    return t == U_NON_SPACING_MARK || t == U_ENCLOSING_MARK || t == U_COMBINING_SPACING_MARK ||
           (c >= 0x1160 && c <= 0x11FF);
}

std::size_t cellsOf(std::u32string_view text) {
    std::size_t n = 0;
    for (char32_t c : text) n += static_cast<std::size_t>(cellWidth(c));
    return n;
}

std::size_t cellsOfUtf8(std::string_view utf8) {
    return cellsOf(fromUtf8(utf8));
}

namespace {

// How many characters from the front fit into `cells` cells, and the cells
// they take.
// A spacing mark that does not fit takes its letter with it.
std::size_t fitting(std::u32string_view text, std::size_t cells, std::size_t& used) {
    used = 0;
    std::size_t i = 0, base = 0, usedAtBase = 0;
    while (i < text.size()) {
        const char32_t c = text[i];
        auto w = static_cast<std::size_t>(cellWidth(c));
        const bool mark = isSpacingMark(c);
        if (!mark) base = i, usedAtBase = used;
        if (used + w > cells) {
            if (mark) {
                used = usedAtBase;
                return base;
            }
            break;
        }
        used += w;
        ++i;
    }
    return i;
}

}  // namespace

std::size_t charsInCells(std::u32string_view text, std::size_t cells) {
    std::size_t used;
    return fitting(text, cells, used);
}

std::u32string cutCells(std::u32string_view text, std::size_t cells) {
    return std::u32string(text.substr(0, charsInCells(text, cells)));
}

std::u32string padCutCells(std::u32string_view text, std::size_t cells) {
    std::size_t used;
    const std::size_t i = fitting(text, cells, used);
    std::u32string out;
    out.reserve(i + cells - used);
    out.append(text.substr(0, i));
    out.append(cells - used, U' ');
    return out;
}

std::string columnUtf8(std::u32string_view chars, std::size_t cells) {
    // toUtf8(padCutCells(chars, cells)) encoded as it is cut: four bytes at
    // most a character, one a blank.
    std::string out(chars.size() * 4 + cells, '\0');
    char* o = out.data();
    char* base = o;  // where the last character that is no spacing mark went
    std::size_t used = 0, usedAtBase = 0;
    for (char32_t u : chars) {
        if (u >= 0x20 && u < 0x7F) {
            if (used + 1 > cells) break;
            base = o, usedAtBase = used;
            *o++ = static_cast<char>(u);
            ++used;
            continue;
        }
        auto w = static_cast<std::size_t>(cellWidth(u));
        const bool mark = isSpacingMark(u);
        if (!mark) base = o, usedAtBase = used;
        if (used + w > cells) {
            if (mark) o = base, used = usedAtBase;
            break;
        }
        used += w;
        if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) u = 0xFFFD;
        o = encodeUtf8(o, u);
    }
    for (; used < cells; ++used) *o++ = ' ';
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

namespace {

// Eight bytes of printable ASCII: no high bit, no control below a blank,
// no DEL.
bool printableAscii8(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    if (w & kHigh) return false;
    if ((w - 0x20 * kOnes) & ~w & kHigh) return false;
    const std::uint64_t del = w ^ (0x7F * kOnes);
    return ((del - kOnes) & ~del & kHigh) == 0;
}

// The longest front of the UTF-8 text that fits in `cells` cells, as UTF-8,
// padded with blanks to `cells` when `pad`: the same as going through code
// points and back (a byte that is not UTF-8 becomes U+FFFD), in one pass and
// one string.
std::string fitCellsUtf8(std::string_view utf8, std::size_t cells, bool pad) {
    // No character writes more bytes than it was read from, except U+FFFD
    // for a stray byte (three for one).
    std::string out(utf8.size() * 3 + (pad ? cells : 0), '\0');
    char* o = out.data();
    char* base = o;  // where the last character that is no spacing mark went
    std::size_t used = 0, usedAtBase = 0, i = 0;
    const std::size_t n = utf8.size();
    while (i < n) {
        if (i + 8 <= n && used + 8 <= cells && printableAscii8(utf8.data() + i)) {
            std::memcpy(o, utf8.data() + i, 8);
            o += 8;
            i += 8;
            used += 8;
            base = o - 1, usedAtBase = used - 1;
            continue;
        }
        auto b = static_cast<unsigned char>(utf8[i]);
        if (b >= 0x20 && b < 0x7F) {
            if (used + 1 > cells) break;
            base = o, usedAtBase = used;
            *o++ = static_cast<char>(b);
            ++used;
            ++i;
            continue;
        }
        char32_t u;
        std::size_t len = decodeUtf8(utf8.substr(i), u);
        auto w = static_cast<std::size_t>(cellWidth(u));
        const bool mark = isSpacingMark(u);
        if (!mark) base = o, usedAtBase = used;
        if (used + w > cells) {
            if (mark) o = base, used = usedAtBase;
            break;
        }
        used += w;
        o = encodeUtf8(o, u);
        i += len;
    }
    if (pad)
        for (; used < cells; ++used) *o++ = ' ';
    out.resize(static_cast<std::size_t>(o - out.data()));
    return out;
}

}  // namespace

std::string padCutCellsUtf8(std::string_view utf8, std::size_t cells) {
    return fitCellsUtf8(utf8, cells, true);
}

std::string cutCellsUtf8(std::string_view utf8, std::size_t cells) {
    return fitCellsUtf8(utf8, cells, false);
}

std::u32string dropCells(std::u32string_view text, std::size_t first) {
    std::size_t cells = 0, i = 0;
    while (i < text.size() && cells < first) {
        cells += static_cast<std::size_t>(cellWidth(text[i]));
        ++i;
    }
    // The marks of the last character dropped go with it; a spacing mark
    // leaves a blank in its cell.
    while (i < text.size() && (isCombining(text[i]) || isSpacingMark(text[i]))) {
        cells += static_cast<std::size_t>(cellWidth(text[i]));
        ++i;
    }
    std::u32string out;
    if (cells > first) out.assign(cells - first, U' ');
    out.append(text.substr(i));
    return out;
}

}  // namespace rt
