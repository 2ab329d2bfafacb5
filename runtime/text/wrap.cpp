#include "runtime/text/wrap.h"

#include "runtime/text/unicode.h"
#include "runtime/text/width.h"

namespace rt {
namespace {

// One character of the text: its bytes (a byte that starts no valid UTF-8
// sequence alone) and the cells it takes.
struct Piece {
    std::size_t bytes;
    std::size_t cells;
};

Piece pieceAt(std::string_view s, std::size_t at) {
    unsigned char b = static_cast<unsigned char>(s[at]);
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (at + n > s.size()) n = 1;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(s[at + i]) & 0xC0) != 0x80) n = 1;
    if (n == 1 && b >= 0x80) return {1, 1};
    std::u32string c = fromUtf8(s.substr(at, n));
    return {n, c.empty() ? 1 : static_cast<std::size_t>(cellWidth(c[0]))};
}

std::size_t cellsOfBytes(std::string_view s) {
    std::size_t cells = 0;
    for (std::size_t i = 0; i < s.size();) {
        Piece p = pieceAt(s, i);
        cells += p.cells;
        i += p.bytes;
    }
    return cells;
}

// The bytes of the longest front of `word` that fits in `cells` cells (at
// least one character, so that the wrapping always moves on).
std::size_t frontThatFits(std::string_view word, std::size_t cells) {
    std::size_t used = 0, i = 0;
    while (i < word.size()) {
        Piece p = pieceAt(word, i);
        if (used + p.cells > cells && i > 0) break;
        used += p.cells;
        i += p.bytes;
    }
    return i;
}

}  // namespace

std::vector<std::string> wrapWords(std::string_view text, std::size_t cells,
                                   std::size_t maxLines) {
    std::vector<std::string> lines;
    if (cells == 0) return lines;
    std::string line;
    std::size_t lineCells = 0;
    std::size_t i = 0;
    auto full = [&] { return maxLines != 0 && lines.size() >= maxLines; };
    while (i < text.size() && !full()) {
        // The blanks before the next word stay as they are within a line.
        std::size_t start = text.find_first_not_of(' ', i);
        if (start == std::string_view::npos) break;
        std::size_t gap = start - i;
        i = start;
        std::size_t end = text.find(' ', i);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(i, end - i);
        std::size_t w = cellsOfBytes(word);
        std::size_t need = line.empty() ? w : lineCells + gap + w;
        if (need <= cells) {
            if (!line.empty()) line.append(gap, ' ');
            line += word;
            lineCells = need;
            i = end;
            continue;
        }
        if (!line.empty()) {
            // The word goes to the next line.
            lines.push_back(std::move(line));
            line.clear();
            lineCells = 0;
            continue;
        }
        // A word wider than a whole line is cut.
        std::size_t take = frontThatFits(word, cells);
        lines.emplace_back(word.substr(0, take));
        i += take;
    }
    if (!line.empty() && !full()) lines.push_back(std::move(line));
    return lines;
}

std::string fitWords(std::string_view text, std::size_t cells) {
    std::vector<std::string> lines = wrapWords(text, cells, 1);
    return lines.empty() ? std::string() : lines.front();
}

}  // namespace rt
