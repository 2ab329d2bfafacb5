/*
 * Chooses the reader for a format, by name or from the first lines of the input, and parses the
 * labels and printed addresses that contacts carry. detectFormat rewinds the source it has read
 * from, so a reader made by makeReader on the same LineSource starts at the first line again.
 * addressFromLabel breaks a printed address into lines and leaves the line with the city to
 * cityLine. The names in formatNamed and formatName must stay the same.
 */
#include "exchange/reader.h"

#include "exchange/text_util.h"

namespace exchange {

std::optional<Format> formatNamed(const std::string& name) {
    if (name == "vcard") return Format::kVcard;
    if (name == "csv") return Format::kCsv;
    if (name == "abook") return Format::kAbook;
    return std::nullopt;
}

const char* formatName(Format f) {
    switch (f) {
        case Format::kVcard:
            return "vcard";
        case Format::kCsv:
            return "csv";
        case Format::kAbook:
            return "abook";
    }
    return "";
}

std::unique_ptr<ContactReader> makeReader(Format f, LineSource& in) {
    switch (f) {
        case Format::kVcard:
            return makeVcardReader(in);
        case Format::kCsv:
            return makeCsvReader(in);
        case Format::kAbook:
            return makeAbookReader(in);
    }
    // Reached only by a value outside the enumeration; a new format needs a case above, or its
    // caller gets a null reader.
    return nullptr;
}

namespace {

bool hasDigit(std::string_view s) {
    for (char c : s)
        if (c >= '0' && c <= '9') return true;
    return false;
}

bool allDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// "Springfield, IL 62701", "Springfield IL 62701-1234", "10117 Berlin".
bool cityLine(std::string_view line, Address& a) {
    // Empty pieces are dropped, so several blanks in a row part words as one does.
    std::vector<std::string> words;
    for (auto& w : split(line, " "))
        if (!trim(w).empty()) words.emplace_back(trim(w));
    if (words.size() < 2) return false;
    // A leading code is tried first: "10117 Berlin" gives postal code 10117 and city Berlin.
    if (allDigits(words[0]) && words[0].size() >= 4 && words[0].size() <= 5) {
        a.postalCode = words[0];
        std::string city;
        for (std::size_t i = 1; i < words.size(); ++i) city += (i > 1 ? " " : "") + words[i];
        a.city = city;
        return true;
    }
    // A postal code has four digits or more ("62701", "62701-1234").
    std::size_t digits = 0;
    // Digits are counted wherever they stand in the last word, so the hyphen in "62701-1234" does
    // no harm.
    for (char c : words.back())
        if (c >= '0' && c <= '9') ++digits;
    if (digits < 4) return false;
    a.postalCode = words.back();
    words.pop_back();
    std::string head;
    for (const auto& w : words) head += (head.empty() ? "" : " ") + w;
    // With a comma the region may have any length: "Springfield, IL" is parted into Springfield
    // and IL. Without one, only a last word of two bytes is taken as the region, so "New York"
    // stays whole as the city.
    std::size_t comma = head.rfind(',');
    if (comma != std::string::npos) {
        a.city = std::string(trim(std::string_view(head).substr(0, comma)));
        a.region = std::string(trim(std::string_view(head).substr(comma + 1)));
    } else if (words.size() >= 2 && words.back().size() == 2) {
        a.region = words.back();
        a.city = std::string(trim(head.substr(0, head.size() - 2)));
    } else {
        a.city = head;
    }
    // A doubled comma leaves one behind: "Springfield,, IL" is parted at the second.
    if (!a.city.empty() && a.city.back() == ',') a.city.pop_back();
    return !a.city.empty();
}

}  // namespace

// The tests are independent, so one label can give several types, in the order of the tests: "Work
// Fax" gives work and fax. A label with none of the words gives an empty list.
std::vector<std::string> typesFromLabel(const std::string& label) {
    std::vector<std::string> types;
    std::string l = lowerAscii(label);
    if (l == "homepage") return types;  // a web site's, no place
    if (l.find("work") != std::string::npos) types.push_back("work");
    if (l.find("home") != std::string::npos) types.push_back("home");
    if (l.find("fax") != std::string::npos) types.push_back("fax");
    if (l.find("mobile") != std::string::npos || l.find("cell") != std::string::npos ||
        l.find("iphone") != std::string::npos)
        types.push_back("cell");
    if (l.find("pager") != std::string::npos) types.push_back("pager");
    return types;
}

bool isEmpty(const Address& a) {
    return a.poBox.empty() && a.extended.empty() && a.street.empty() && a.city.empty() &&
           a.region.empty() && a.postalCode.empty() && a.country.empty();
}

Address addressFromLabel(std::string_view text, std::vector<std::string> types) {
    Address a;
    a.types = std::move(types);
    std::vector<std::string> lines;
    for (auto& l : split(text, "\n"))
        if (!trim(l).empty()) lines.emplace_back(trim(l));
    if (lines.empty()) return a;
    a.street = lines[0];
    // The end of the lines that go into the extended address. It stays at the full count when no
    // city line is found, and then everything after the street goes there. For "1 Main St", "Suite
    // 5", "Springfield, IL 62701", "USA" the last line is no city line, so the third is tried, USA
    // becomes the country, `between` is 2 and "Suite 5" alone is the extended address.
    std::size_t between = lines.size();
    if (lines.size() >= 2 && cityLine(lines.back(), a)) {
        between = lines.size() - 1;
    } else if (lines.size() >= 3 && !hasDigit(lines.back()) &&
               cityLine(lines[lines.size() - 2], a)) {
        a.country = lines.back();
        between = lines.size() - 2;
    }
    for (std::size_t i = 1; i < between; ++i)
        a.extended += (a.extended.empty() ? "" : ", ") + lines[i];
    return a;
}

std::optional<Format> detectFormat(LineSource& in) {
    // The first line that is not blank decides; abook files begin with a
    // comment line before their [format] section.
    std::string line;
    int read = 0;
    std::optional<Format> found;
    // Reading stops at kRewindLines, since every line taken here has to be handed back by
    // rewind().
    while (read < static_cast<int>(LineSource::kRewindLines) && in.next(line)) {
        ++read;
        std::string_view l = trim(withoutLineEnd(line));
        if (l.empty()) continue;
        // Blank lines count in `read` too, so a comment is passed over only among the first nine
        // lines; a later one is tested like any other line and ends the search.
        if (l[0] == '#' && read < 10) continue;
        std::string upper = upperAscii(l);
        if (upper == "BEGIN:VCARD")
            found = Format::kVcard;
        else if (upper == "[FORMAT]" || upper == "[0]")
            found = Format::kAbook;
        else if (isKnownCsvHeader(std::string(withoutLineEnd(line))))
            found = Format::kCsv;
        break;
    }
    in.rewind();
    return found;
}

}  // namespace exchange
