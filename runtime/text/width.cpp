#include "runtime/text/width.h"

#include <unicode/uchar.h>

#include "runtime/text/unicode.h"

namespace rt {

int cellWidth(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return 1;
    if (c > 0x10FFFF) return 1;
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

std::size_t charsInCells(std::u32string_view text, std::size_t cells) {
    std::size_t used = 0, i = 0;
    while (i < text.size()) {
        auto w = static_cast<std::size_t>(cellWidth(text[i]));
        if (used + w > cells) break;
        used += w;
        ++i;
    }
    return i;
}

std::u32string cutCells(std::u32string_view text, std::size_t cells) {
    return std::u32string(text.substr(0, charsInCells(text, cells)));
}

std::u32string padCutCells(std::u32string_view text, std::size_t cells) {
    std::u32string out = cutCells(text, cells);
    out.append(cells - cellsOf(out), U' ');
    return out;
}

namespace {

bool ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return false;
    return true;
}

}  // namespace

std::string padCutCellsUtf8(std::string_view utf8, std::size_t cells) {
    // Printable ASCII, most rows, takes a cell a byte.
    if (ascii(utf8)) {
        std::string out(utf8.substr(0, cells));
        out.resize(cells, ' ');
        return out;
    }
    return toUtf8(padCutCells(fromUtf8(utf8), cells));
}

std::string cutCellsUtf8(std::string_view utf8, std::size_t cells) {
    return toUtf8(cutCells(fromUtf8(utf8), cells));
}

std::u32string dropCells(std::u32string_view text, std::size_t first) {
    std::size_t cells = 0, i = 0;
    while (i < text.size() && cells < first) {
        cells += static_cast<std::size_t>(cellWidth(text[i]));
        ++i;
    }
    // The marks of the last character dropped go with it.
    while (i < text.size() && isCombining(text[i])) ++i;
    std::u32string out;
    if (cells > first) out.assign(cells - first, U' ');
    out.append(text.substr(i));
    return out;
}

}  // namespace rt
