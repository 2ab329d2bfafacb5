// The readers of the exchange formats: each turns its file into contacts,
// one at a time, never holding more than the card or row it is on. A bad
// card or row is reported with the line it begins on, and the reader moves
// past it, so that an import that skips bad input can go on.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "exchange/contact.h"
#include "exchange/line_source.h"

namespace exchange {

enum class Format { kVcard, kCsv, kAbook };

// "vcard", "csv", "abook"; nothing for any other name.
std::optional<Format> formatNamed(const std::string& name);
const char* formatName(Format f);

struct ReadError {
    long line = 0;
    std::string what;
};

enum class ReadResult { kContact, kEnd, kBad };

class ContactReader {
  public:
    virtual ~ContactReader() = default;
    // kContact fills `c`; kBad fills `error` and has moved past the bad card
    // or row; kEnd at the end of the file.
    virtual ReadResult next(Contact& c, ReadError& error) = 0;
};

std::unique_ptr<ContactReader> makeVcardReader(LineSource& in);
std::unique_ptr<ContactReader> makeCsvReader(LineSource& in);
std::unique_ptr<ContactReader> makeAbookReader(LineSource& in);
std::unique_ptr<ContactReader> makeReader(Format f, LineSource& in);

// The format of a file from its first lines (BEGIN:VCARD; abook's [format]
// or [0] sections; a CSV header with a column name of a known export),
// which are handed back to be read again. Nothing when it is none of them.
std::optional<Format> detectFormat(LineSource& in);

// An address given as its printed lines ("1 Main St\nSpringfield, IL
// 62701"): the first line is the street, a last line of a city, a region
// and a postal code (or a postal code and a city) gives those, a line after
// it is the country, and the lines between are the extended address.
Address addressFromLabel(std::string_view text, std::vector<std::string> types);
bool isEmpty(const Address& a);

// The types a phone's, an address's or an e-mail address's label names
// ("Work Fax", "Mobile", "Home"): work, home, fax, cell, pager.
std::vector<std::string> typesFromLabel(const std::string& label);

// True when `line` (a whole first line) is a CSV header that names at least
// one column the CSV reader maps.
bool isKnownCsvHeader(const std::string& line);

}  // namespace exchange
