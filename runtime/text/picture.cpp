#include "runtime/text/picture.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "runtime/text/clock.h"
#include "runtime/text/strings.h"

namespace rt {
namespace {

enum class Kind { kUnknown, kString, kNumber, kDate, kTime, kPattern };

struct Parsed {
    Kind kind = Kind::kUnknown;
    std::size_t width = 0;
    std::string_view cells;  // a pattern's characters between its delimiters
    bool blankZero = false;  // a pattern's trailing 'b'
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The width behind the letter of sNN or nN; nothing when it is not a number.
std::optional<std::size_t> widthAfterLetter(std::string_view p) {
    if (p.size() < 2 || p.size() > 4) return std::nullopt;
    std::size_t w = 0;
    for (char c : p.substr(1)) {
        if (!isDigit(c)) return std::nullopt;
        w = w * 10 + static_cast<std::size_t>(c - '0');
    }
    return w;
}

Parsed parse(std::string_view p) {
    Parsed r;
    if (p.empty()) return r;
    char lead = p[0];
    if (lead == 'P' || lead == 'p') {
        std::size_t close = p.find(lead, 1);
        if (close == std::string_view::npos) return r;
        std::string_view rest = p.substr(close + 1);
        if (!rest.empty() && rest != "b" && rest != "B") return r;
        r.kind = Kind::kPattern;
        r.cells = p.substr(1, close - 1);
        r.width = r.cells.size();
        r.blankZero = !rest.empty();
        return r;
    }
    char letter = static_cast<char>(lead | 0x20);
    if (letter == 's' || letter == 'n') {
        if (auto w = widthAfterLetter(p)) {
            r.kind = letter == 's' ? Kind::kString : Kind::kNumber;
            r.width = *w;
        }
    } else if (letter == 'd' && p.substr(1) == "1") {
        r.kind = Kind::kDate;
        r.width = 8;
    } else if (letter == 't' && p.substr(1) == "1") {
        r.kind = Kind::kTime;
        r.width = 5;
    }
    return r;
}

std::string digitsOf(std::string_view s) {
    std::string d;
    for (char c : s)
        if (isDigit(c)) d += c;
    return d;
}

// A whole number from text: leading blanks, an optional sign, then its digits;
// a decimal point ends it, other characters are ignored. Nothing when the text
// holds no digit before the point.
std::optional<long long> parseNumber(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long n = 0;
    bool any = false;
    for (; i < s.size() && s[i] != '.'; ++i) {
        if (!isDigit(s[i])) continue;
        any = true;
        // Saturate rather than overflow: such a number shows as '#' anyway.
        if (n < 100'000'000'000'000'000LL) n = n * 10 + (s[i] - '0');
    }
    if (!any) return std::nullopt;
    return negative ? -n : n;
}

// The digits of a value for a pattern. A text laid out by this very pattern
// (its literals in place) gives the digits of its '#' cells only, so that a
// pattern with digits among its literals reads back what it showed.
std::string patternDigits(std::string_view text, const Parsed& p) {
    if (text.size() != p.width) return digitsOf(text);
    std::string d;
    for (std::size_t i = 0; i < p.width; ++i) {
        if (p.cells[i] != '#') {
            if (text[i] != p.cells[i]) return digitsOf(text);
        } else if (isDigit(text[i])) {
            d += text[i];
        }
    }
    return d;
}

std::size_t slotsOf(const Parsed& p) {
    std::size_t slots = 0;
    for (char c : p.cells)
        if (c == '#') ++slots;
    return slots;
}

// Whether `text` stands in this pattern's cells: its literals in place, a
// digit or a blank in every digit cell.
bool laidOut(std::string_view text, const Parsed& p) {
    if (text.size() != p.width) return false;
    for (std::size_t i = 0; i < p.width; ++i) {
        if (p.cells[i] != '#' ? text[i] != p.cells[i] : !(isDigit(text[i]) || text[i] == ' '))
            return false;
    }
    return true;
}

// Where bare digits start in the digit cells: at the first cell when they
// fill the pattern's first groups exactly (the five of a zip code, the six
// of a phone's area code and exchange), otherwise where they end in the
// last cell, as a number stands.
std::size_t firstSlotFor(std::size_t count, const Parsed& p, std::size_t slots) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < p.cells.size(); ++i) {
        if (p.cells[i] == '#') {
            ++run;
        } else if (run == count && i > 0 && p.cells[i - 1] == '#') {
            return 0;
        }
    }
    return slots - count;
}

std::string formatPattern(std::string_view value, const Parsed& p) {
    const std::size_t slots = slotsOf(p);
    std::string digits = patternDigits(value, p);
    if (digits.size() > slots) digits.erase(0, digits.size() - slots);
    // Empty and zero are judged on what would show, after the digits that do
    // not fit (a pattern without a '#' shows no number at all).
    if (digits.empty() || (p.blankZero && digits.find_first_not_of('0') == std::string::npos))
        return std::string(p.width, ' ');
    // A text in this pattern's cells shows as it was typed.
    if (laidOut(value, p)) return std::string(value);
    // No digit is made up: the cells without one stay blank.
    std::string cells(slots, ' ');
    cells.replace(firstSlotFor(digits.size(), p, slots), digits.size(), digits);
    std::string out(p.cells);
    std::size_t next = 0;
    for (char& c : out)
        if (c == '#') c = cells[next++];
    return out;
}

std::string formatNumber(std::string_view value, std::size_t width) {
    auto n = parseNumber(value);
    if (!n) return std::string(width, ' ');
    std::string text = decimal(*n);
    if (text.size() > width) return std::string(width, '#');
    return std::string(width - text.size(), ' ') + text;
}

std::string two(int n) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02d", n % 100);
    return buf;
}

std::string formatDate(std::string_view value) {
    auto n = parseNumber(value);
    int y = 0, m = 0, d = 0;
    if (n && *n > 0 && *n < 10'000'000) civilDate(static_cast<long>(*n), y, m, d);
    if (y == 0) return std::string(8, ' ');
    return two(m) + "/" + two(d) + "/" + two(y);
}

constexpr long kDayHundredths = 24L * 60 * 60 * 100;

std::string formatTime(std::string_view value) {
    auto n = parseNumber(value);
    if (!n || *n < 1 || *n > kDayHundredths) return std::string(5, ' ');
    long minutes = static_cast<long>((*n - 1) / 6000);
    return two(static_cast<int>(minutes / 60)) + ":" + two(static_cast<int>(minutes % 60));
}

// The numbers of a date or a time as typed: runs of digits, anything else
// separating them.
std::vector<std::string> digitRuns(std::string_view s) {
    std::vector<std::string> runs;
    bool inRun = false;
    for (char c : s) {
        if (isDigit(c)) {
            if (!inRun) runs.emplace_back();
            runs.back() += c;
            inRun = true;
        } else {
            inRun = false;
        }
    }
    return runs;
}

std::string deformatDate(std::string_view text) {
    auto runs = digitRuns(text);
    if (runs.size() != 3 || runs[0].size() > 2 || runs[1].size() > 2) return "";
    if (runs[2].size() != 2 && runs[2].size() != 4) return "";
    int month = std::stoi(runs[0]);
    int day = std::stoi(runs[1]);
    int year = std::stoi(runs[2]);
    if (runs[2].size() == 2) year += year < 50 ? 2000 : 1900;
    long n = dayNumber(year, month, day);
    return n > 0 ? decimal(n) : "";
}

std::string deformatTime(std::string_view text) {
    auto runs = digitRuns(text);
    if (runs.size() != 2 || runs[0].size() > 2 || runs[1].size() > 2) return "";
    int hours = std::stoi(runs[0]);
    int minutes = std::stoi(runs[1]);
    if (hours > 23 || minutes > 59) return "";
    return decimal((hours * 60L + minutes) * 6000 + 1);
}

}  // namespace

std::size_t pictureWidth(std::string_view picture) {
    return parse(picture).width;
}

std::string formatPicture(std::string_view value, std::string_view picture) {
    Parsed p = parse(picture);
    switch (p.kind) {
        case Kind::kString:
            return padCut(value, p.width);
        case Kind::kNumber:
            return formatNumber(value, p.width);
        case Kind::kDate:
            return formatDate(value);
        case Kind::kTime:
            return formatTime(value);
        case Kind::kPattern:
            return formatPattern(value, p);
        case Kind::kUnknown:
            break;
    }
    return std::string(value);
}

std::string deformatPicture(std::string_view text, std::string_view picture) {
    Parsed p = parse(picture);
    switch (p.kind) {
        case Kind::kNumber: {
            auto n = parseNumber(text);
            return n ? decimal(*n) : "";
        }
        case Kind::kDate:
            return deformatDate(text);
        case Kind::kTime:
            return deformatTime(text);
        case Kind::kPattern:
            return patternDigits(text, p);
        case Kind::kString:
        case Kind::kUnknown:
            break;
    }
    return std::string(text);
}

bool patternComplete(std::string_view text, std::string_view picture, std::size_t shortDigits) {
    Parsed p = parse(picture);
    if (p.kind != Kind::kPattern) return true;
    std::string shown = formatPattern(text, p);
    std::size_t slot = 0, filled = 0, leading = 0;
    bool gap = false;
    for (std::size_t i = 0; i < p.width; ++i) {
        if (p.cells[i] != '#') continue;
        if (isDigit(shown[i])) {
            ++filled;
            if (!gap) ++leading;
        } else {
            gap = true;
        }
        ++slot;
    }
    if (filled == 0 || filled == slot) return true;
    return shortDigits > 0 && filled == shortDigits && leading == shortDigits;
}

std::string patternPrinted(std::string_view text, std::string_view picture) {
    Parsed p = parse(picture);
    std::string_view t = trimRight(text);
    if (p.kind != Kind::kPattern || !laidOut(padCut(text, p.width), p)) return std::string(t);
    // The digit cells left blank at the end go, with the literals among them.
    std::string out = padCut(text, p.width);
    std::size_t end = out.size();
    while (end > 0 && !isDigit(out[end - 1])) --end;
    return out.substr(0, end);
}

std::string pictureMask(std::string_view picture) {
    Parsed p = parse(picture);
    switch (p.kind) {
        case Kind::kNumber:
            return std::string(p.width, '#');
        case Kind::kDate:
            return "##/##/##";
        case Kind::kTime:
            return "##:##";
        case Kind::kPattern:
            return std::string(p.cells);
        case Kind::kString:
        case Kind::kUnknown:
            break;
    }
    return "";
}

}  // namespace rt
