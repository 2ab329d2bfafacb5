/*
 * Ties format names, Format values and reader factories together, and recognizes a format from
 * content. Detection reads ahead on the LineSource and rewinds it, so the same source can then be
 * given to makeReader.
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
    return nullptr;
}

std::optional<Format> detectFormat(LineSource& in) {
    // The first line that is not blank decides; abook files begin with a
    // comment line before their [format] section.
    std::string line;
    int read = 0;
    std::optional<Format> found;
    while (read < static_cast<int>(LineSource::kRewindLines) && in.next(line)) {
        ++read;
        std::string_view l = trim(withoutLineEnd(line));
        if (l.empty()) continue;
        // The line is already counted in read, so a '#' line is skipped only among the first nine
        // lines; from the tenth on it is tested like any other and ends the search.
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
    // Done on every outcome, so a caller who names the format after a failed detection still reads
    // from the start.
    in.rewind();
    return found;
}

}  // namespace exchange
