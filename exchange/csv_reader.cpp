// The CSV reader (RFC 4180, through libcsv in its strict mode): quoted fields
// may hold commas, quotes and line ends; fields are separated by commas, or
// by semicolons when the header has more of them (as spreadsheets write CSV
// where the comma is the decimal sign). The first row is the header, and
// each column is mapped by its name: the columns of Google's export (both of
// its layouts), of Outlook's, of Thunderbird's and of our own export are
// known; any other column with a value becomes an extra labelled by its
// header, so nothing in the file goes unaccounted for. A row shorter than
// the header has empty fields at its end.
#include <csv.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "exchange/detail_labels.h"
#include "exchange/reader.h"
#include "exchange/text_util.h"

namespace exchange {

namespace {

enum class Col {
    kExtra,
    kIgnore,
    kFirst,
    kMiddle,
    kLast,
    kPrefix,
    kSuffix,
    kFullName,
    kCompany,
    kDepartment,
    kNotes,
    kLabels,      // several, " ::: " between them
    kCategories,  // several, ";" between them
    kCategory,    // one
    kPhoneLabel,  // the type of a numbered phone
    kPhoneValue,
    kPhone,       // a phone of fixed types
    kExtension,   // the extension of the phone in the same group
    kAddrLabel,
    kAddrPart,
    kEmail,
    kEmailLabel,  // the type of a numbered e-mail address
    kUrl,
    kUrlLabel,
    kBinary,      // a photo's address: left out
    kBirthPart,   // a birthday as year, month and day columns
};

// The values up to kCountry index the parts array in toContact, so the two orders must stay the
// same. kFormatted has no slot there and must be handled before the array is indexed.
enum Part { kStreet, kExtended, kPoBox, kCity, kRegion, kPostal, kCountry, kFormatted };

struct Column {
    Col kind = Col::kExtra;
    int group = 0;  // the phone or address the column belongs to
    int part = 0;
    std::vector<std::string> types;
    std::string header;
    const char* label = nullptr;        // of an extra, when not its header
    // Points at a literal in kDefaults, so it needs no owner; null when the column has no such
    // value.
    const char* ignoreValue = nullptr;  // a value that means "nothing" here
};

struct Named {
    const char* header;
    Col kind;
};

constexpr Named kNamed[] = {
    {"first name", Col::kFirst},
    {"given name", Col::kFirst},
    {"middle name", Col::kMiddle},
    {"additional name", Col::kMiddle},
    {"last name", Col::kLast},
    {"family name", Col::kLast},
    {"name prefix", Col::kPrefix},
    {"title", Col::kPrefix},  // Outlook's "Mr.", "Dr."
    {"name suffix", Col::kSuffix},
    {"suffix", Col::kSuffix},
    {"name", Col::kFullName},
    {"organization name", Col::kCompany},
    {"organization 1 - name", Col::kCompany},
    {"company", Col::kCompany},
    {"organization", Col::kCompany},
    {"organization department", Col::kDepartment},
    {"organization 1 - department", Col::kDepartment},
    {"department", Col::kDepartment},
    {"notes", Col::kNotes},
    {"labels", Col::kLabels},
    {"group membership", Col::kLabels},
    {"categories", Col::kCategories},
    {"e-mail address", Col::kEmail},
    {"e-mail 2 address", Col::kEmail},
    {"e-mail 3 address", Col::kEmail},
    {"primary email", Col::kEmail},
    {"secondary email", Col::kEmail},
    {"web page", Col::kUrl},
    {"web page 1", Col::kUrl},
    {"web page 2", Col::kUrl},
    {"personal web page", Col::kUrl},
    {"display name", Col::kFullName},
    {"photo", Col::kBinary},
    {"file as", Col::kIgnore},
    {"e-mail type", Col::kIgnore},
    {"e-mail 2 type", Col::kIgnore},
    {"e-mail 3 type", Col::kIgnore},
    {"e-mail display name", Col::kIgnore},
    {"e-mail 2 display name", Col::kIgnore},
    {"e-mail 3 display name", Col::kIgnore},
    // Our own export.
    {"companyname", Col::kCompany},
    {"contact", Col::kFullName},
    {"comments", Col::kNotes},
    {"vendortype", Col::kCategory},
};

// Columns whose values are extras under another label than their header.
struct Relabelled {
    const char* header;
    const char* label;
};
constexpr Relabelled kRelabelled[] = {
    {"job title", "Title"},
    {"organization title", "Title"},
    {"organization 1 - title", "Title"},
};

// Outlook writes these with a value that stands for "not set".
struct Default {
    const char* header;
    const char* value;
};
// The value must match exactly, case included. These headers stand in no other table and stay
// extras: a birthday of "0/0/00" is dropped, while a real date is kept as "Birthday: ...".
constexpr Default kDefaults[] = {
    {"priority", "Normal"},   {"sensitivity", "Normal"}, {"private", "False"},
    {"gender", "Unspecified"}, {"birthday", "0/0/00"},   {"anniversary", "0/0/00"},
};

struct FixedPhone {
    const char* header;
    std::vector<std::string> types;
};
const FixedPhone kPhones[] = {
    {"business phone", {"work", "voice"}}, {"business phone 2", {"work", "voice"}},
    {"company main phone", {"work", "voice"}}, {"primary phone", {"voice"}},
    {"home phone", {"home", "voice"}},    {"home phone 2", {"home", "voice"}},
    {"other phone", {"voice"}},           {"mobile phone", {"cell"}},
    {"pager", {"pager"}},                 {"business fax", {"work", "fax"}},
    {"home fax", {"home", "fax"}},        {"other fax", {"fax"}},
    // Thunderbird's.
    {"work phone", {"work", "voice"}},    {"fax number", {"fax"}},
    {"pager number", {"pager"}},          {"mobile number", {"cell"}},
    // Our own export; the extension belongs to the voice number.
    {"vphone", {"work", "voice"}},        {"fphone", {"fax"}},
    {"mphone", {"cell"}},
};

// One group for all the address columns of our export, so that its street, city, state and zip
// code gather in a single Address.
constexpr int kOurGroup = 200;
// Shared by "vphone" and "extension", so that both cells fill the same Phone whichever column
// comes first.
constexpr int kOurVoice = 300;

struct PartName {
    const char* name;
    int part;
};
constexpr PartName kGoogleParts[] = {
    {"street", kStreet},        {"city", kCity},
    {"po box", kPoBox},         {"region", kRegion},
    {"postal code", kPostal},   {"country", kCountry},
    {"extended address", kExtended}, {"formatted", kFormatted},
};
constexpr PartName kOutlookParts[] = {
    {"street", kStreet},      {"street 2", kExtended},    {"street 3", kExtended},
    {"city", kCity},          {"state", kRegion},         {"postal code", kPostal},
    {"country", kCountry},    {"country/region", kCountry}, {"address po box", kPoBox},
    {"address", kFormatted},  {"address 2", kExtended},   {"zipcode", kPostal},
};
// Matched against the whole header, without number or prefix.
constexpr PartName kOurParts[] = {
    {"address", kStreet}, {"address2", kExtended}, {"city", kCity},
    {"state", kRegion},   {"zipcode", kPostal},
};

// "Phone 2 - Value" gives kind "phone", number 2 and part "value".
bool numbered(const std::string& h, std::string& kind, int& n, std::string& part) {
    // Expects a header already in lower case. The output arguments may be partly filled when the
    // result is false, so they count only after true.
    std::size_t dash = h.find(" - ");
    if (dash == std::string::npos) return false;
    std::string head = h.substr(0, dash);
    part = h.substr(dash + 3);
    // The last blank is taken, so the kind may hold blanks itself: "custom field 1 - label" gives
    // "custom field", 1 and "label".
    std::size_t sp = head.rfind(' ');
    if (sp == std::string::npos) return false;
    std::string num = head.substr(sp + 1);
    // Three digits at most keep n from overflowing and below 1000, where the groups of the fixed
    // phones begin.
    if (num.empty() || num.size() > 3) return false;
    n = 0;
    for (char c : num) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    kind = head.substr(0, sp);
    return true;
}

Column classify(const std::string& header, int index) {
    Column col;
    col.header = std::string(trim(header));
    // A column without a name is named by its place, its values kept.
    if (col.header.empty()) col.header = "Column " + std::to_string(index + 1);
    const std::string h = lowerAscii(col.header);
    for (const auto& d : kDefaults)
        if (h == d.header) col.ignoreValue = d.value;
    for (const auto& n : kNamed)
        if (h == n.header) {
            col.kind = n.kind;
            return col;
        }
    for (const auto& r : kRelabelled)
        if (h == r.header) {
            col.label = r.label;
            return col;
        }
    for (const char* part : {"birth year", "birth month", "birth day"})
        if (h == part) {
            col.kind = Col::kBirthPart;
            col.part = part[6] == 'y' ? 0 : part[6] == 'm' ? 1 : 2;
            return col;
        }
    for (std::size_t i = 0; i < std::size(kPhones); ++i)
        if (h == kPhones[i].header) {
            col.kind = Col::kPhone;
            col.types = kPhones[i].types;
            col.group = h == "vphone" ? kOurVoice : 1000 + index;
            return col;
        }
    if (h == "extension") {
        col.kind = Col::kExtension;
        col.group = kOurVoice;
        return col;
    }
    for (const auto& p : kOurParts)
        if (h == p.name) {
            col.kind = Col::kAddrPart;
            col.group = kOurGroup;
            col.part = p.part;
            col.types = {"work"};
            return col;
        }
    std::string kind, part;
    int n = 0;
    if (numbered(h, kind, n, part)) {
        bool label = part == "label" || part == "type";
        if (kind == "phone") {
            col.kind = label ? Col::kPhoneLabel : part == "value" ? Col::kPhoneValue : Col::kExtra;
            col.group = n;
            return col;
        }
        if (kind == "e-mail" || kind == "website") {
            bool mail = kind == "e-mail";
            col.group = n;
            if (label) col.kind = mail ? Col::kEmailLabel : Col::kUrlLabel;
            if (part == "value") col.kind = mail ? Col::kEmail : Col::kUrl;
            return col;
        }
        if (kind == "address") {
            col.group = 100 + n;
            if (label) {
                col.kind = Col::kAddrLabel;
                return col;
            }
            for (const auto& p : kGoogleParts)
                if (part == p.name) {
                    col.kind = Col::kAddrPart;
                    col.part = p.part;
                }
            return col;
        }
    }
    static const struct {
        const char* prefix;
        const char* type;
        int group;
    } kOutlook[] = {{"business ", "work", 150}, {"home ", "home", 151}, {"other ", "other", 152},
                    {"work ", "work", 153}};
    for (const auto& o : kOutlook) {
        std::string pre = o.prefix;
        if (h.rfind(pre, 0) != 0) continue;
        std::string rest = h.substr(pre.size());
        for (const auto& p : kOutlookParts)
            if (rest == p.name) {
                col.kind = Col::kAddrPart;
                col.part = p.part;
                col.group = o.group;
                col.types = {o.type};
                return col;
            }
    }
    return col;
}

// A birthday of year, month and day columns as a date: "1980-05-12", or
// "--05-12" without the year; anything else as it stands.
std::string birthday(const std::string& y, const std::string& m, const std::string& d) {
    auto number = [](const std::string& s) {
        if (s.empty() || s.size() > 4) return false;
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return true;
    };
    auto two = [](const std::string& s) { return s.size() == 1 ? "0" + s : s; };
    if (number(m) && number(d) && m.size() <= 2 && d.size() <= 2 &&
        (y.empty() || (number(y) && y.size() == 4)))
        return (y.empty() ? "-" : y) + "-" + two(m) + "-" + two(d);
    std::string out;
    for (const std::string* p : {&y, &m, &d})
        if (!p->empty()) out += (out.empty() ? "" : "-") + *p;
    return out;
}

// The record's fields as our export heads their columns, in capitals.
constexpr const char* kOurFields[] = {"VENDORTYPE", "COMPANYNAME", "CONTACT", "ADDRESS",
                                      "ADDRESS2",   "CITY",        "STATE",   "ZIPCODE",
                                      "COMMENTS",   "VPHONE",      "EXTENSION", "FPHONE",
                                      "MPHONE",     "PAGER"};

int ourField(std::string_view header) {
    for (std::size_t i = 0; i < std::size(kOurFields); ++i)
        if (trim(header) == kOurFields[i]) return static_cast<int>(i);
    return -1;
}

// The separator of a file's fields, from its header: a semicolon when the
// header has more semicolons than commas outside quotes.
unsigned char delimiterOf(std::string_view header) {
    int commas = 0, semicolons = 0;
    bool quoted = false;
    for (char c : header) {
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == ',') ++commas;
        if (c == ';') ++semicolons;
    }
    return semicolons > commas ? ';' : ',';
}

// libcsv keeps the line ends inside quotes as they are, so a note may arrive with CRLF. The
// carriage return of each pair is dropped ("a\r\nb" becomes "a\nb"); one that stands alone inside
// the text stays.
std::string normalisedLines(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') continue;
        out += s[i];
    }
    return std::string(trim(out));
}

class CsvReader : public ContactReader {
  public:
    explicit CsvReader(LineSource& in) : in_(in) { start(); }
    ~CsvReader() override { csv_free(&parser_); }

    ReadResult next(Contact& c, ReadError& error) override {
        std::vector<std::string> row;
        long line = 0;
        while (true) {
            ReadResult r = nextRow(row, line, error);
            if (r != ReadResult::kContact) return r;
            if (!haveHeader_) {
                haveHeader_ = true;
                for (const auto& h : row)
                    if (!validUtf8(h)) {
                        // Its columns are known by their names: no row can be read.
                        error = {line, notUtf8("the header", h)};
                        done_ = true;
                        ready_.clear();
                        return ReadResult::kBad;
                    }
                // Our own export: a column besides the record's fields (the
                // first of each name in capitals) is a detail, its header the
                // label, whatever other exports mean by that name: a detail
                // "Address" or "City" is not the record's field.
                const bool own = std::find_if(row.begin(), row.end(), [](const std::string& h) {
                                     return trim(h) == "COMPANYNAME";
                                 }) != row.end() &&
                                 std::find_if(row.begin(), row.end(), [](const std::string& h) {
                                     return trim(h) == "VENDORTYPE";
                                 }) != row.end();
                bool seen[std::size(kOurFields)] = {};
                for (std::size_t i = 0; i < row.size(); ++i) {
                    columns_.push_back(classify(row[i], static_cast<int>(i)));
                    const int f = ourField(row[i]);
                    const bool field = f >= 0 && !seen[f];
                    if (f >= 0) seen[f] = true;
                    if (own && !field) {
                        const std::string header = columns_.back().header;
                        columns_.back() = Column{};
                        columns_.back().header = header;
                    }
                }
                continue;
            }
            // Fields left off at the end of a row are empty; fields past
            // the header's are nothing only when they are empty.
            std::size_t width = row.size();
            while (width > columns_.size() && trim(row[width - 1]).empty()) --width;
            if (width > columns_.size()) {
                error = {line, "the row has " + std::to_string(row.size()) +
                                   " fields where the header has " +
                                   std::to_string(columns_.size())};
                return ReadResult::kBad;
            }
            row.resize(columns_.size());
            for (const auto& cell : row)
                if (!validUtf8(cell)) {
                    error = {line, notUtf8("the row", cell)};
                    return ReadResult::kBad;
                }
            toContact(row, c);
            c.line = line;
            return ReadResult::kContact;
        }
    }

  private:
    // Rows end at a line feed, so that each row begins on a line of its
    // own; the carriage return of a CRLF is a blank at the end of the field.
    static int isTerminator(unsigned char c) { return c == '\n'; }
    // With the carriage return as a blank, a row ending in a quoted field and CRLF passes the
    // strict mode, which allows only blanks between a closing quote and the next delimiter or row
    // end.
    static int isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r'; }

    void start() {
        csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI);
        csv_set_delim(&parser_, delim_);
        csv_set_term_func(&parser_, isTerminator);
        csv_set_space_func(&parser_, isSpace);
        rowOpen_ = false;
    }

    // The text lies in libcsv's own buffer, which is used again for the next field, so it is
    // copied at once. It goes by length and is not ended by a null.
    static void onField(void* s, std::size_t len, void* data) {
        auto* self = static_cast<CsvReader*>(data);
        self->fields_.emplace_back(static_cast<const char*>(s), len);
    }
    // Moves the collected fields into the queue with the line the row began on. The clear gives
    // the moved-from vector a known empty state for the next row.
    static void onRowEnd(int, void* data) {
        auto* self = static_cast<CsvReader*>(data);
        self->ready_.push_back({self->rowStart_, std::move(self->fields_)});
        self->fields_.clear();
        self->ended_ = true;
    }

    // The next whole row, with the line it begins on.
    ReadResult nextRow(std::vector<std::string>& row, long& line, ReadError& error) {
        std::string phys;
        while (ready_.empty()) {
            if (done_) return ReadResult::kEnd;
            if (!in_.next(phys)) {
                done_ = true;
                if (csv_fini(&parser_, onField, onRowEnd, this) != 0) {
                    error = {rowStart_, "a quoted field is not closed before the end of the file"};
                    fields_.clear();
                    return ReadResult::kBad;
                }
                if (in_.failed()) {
                    error = {in_.lineNumber() + 1, in_.failure()};
                    return ReadResult::kBad;
                }
                continue;
            }
            if (!rowOpen_) {
                rowStart_ = in_.lineNumber();
                rowBytes_ = 0;
                rowQuotes_ = 0;
            }
            rowBytes_ += phys.size();
            rowQuotes_ += quotes(phys) + in_.quotesCut();
            if (in_.cut() || rowBytes_ > LineSource::kMaxLine) {
                error = {rowStart_, "a row of more than 1 MiB"};
                skipLongRow();
                return ReadResult::kBad;
            }
            if (!haveHeader_ && ready_.empty() && !rowOpen_ && delim_ != delimiterOf(phys)) {
                delim_ = delimiterOf(phys);
                csv_set_delim(&parser_, delim_);
            }
            ended_ = false;
            std::size_t used = csv_parse(&parser_, phys.data(), phys.size(), onField, onRowEnd, this);
            if (used != phys.size()) {
                // A quote where none may stand: the row is bad, and reading
                // starts again on the next line.
                error = {rowStart_, std::string("a misplaced quote: ") +
                                        csv_strerror(csv_error(&parser_))};
                csv_free(&parser_);
                start();
                fields_.clear();
                ready_.clear();
                return ReadResult::kBad;
            }
            bool blank = withoutLineEnd(phys).empty();
            rowOpen_ = ended_ ? false : (rowOpen_ || !blank);
        }
        line = ready_.front().first;
        row = std::move(ready_.front().second);
        ready_.pop_front();
        return ReadResult::kContact;
    }

    static std::size_t quotes(std::string_view s) {
        return static_cast<std::size_t>(std::count(s.begin(), s.end(), '"'));
    }

    // Reads past the rest of a row too long to keep: it ends at the first
    // line end outside quotes (quotes pair up in a field that is quoted, so
    // an odd count means the field goes on). Parsing starts again after it.
    void skipLongRow() {
        std::string phys;
        while (rowQuotes_ % 2 != 0 && in_.next(phys)) rowQuotes_ += quotes(phys) + in_.quotesCut();
        csv_free(&parser_);
        start();
        fields_.clear();
        ready_.clear();
    }

    void toContact(const std::vector<std::string>& row, Contact& c) {
        c.clear();
        std::map<int, Phone> groupPhones;
        std::map<int, std::string> phoneLabels;
        std::map<int, Address> addresses;
        std::map<int, std::string> formatted;
        std::vector<int> addressOrder;
        std::vector<int> phoneOrder;
        std::map<int, std::vector<std::string>> mailTypes, urlTypes;
        struct Handle {
            Col kind;
            int group;
            std::string value;
            long at;
        };
        std::vector<Handle> handles;
        std::string birth[3];
        long birthAt = 0;
        auto phoneAt = [&](int g) -> Phone& {
            if (!groupPhones.count(g)) phoneOrder.push_back(g);
            return groupPhones[g];
        };
        std::map<int, long> groupAt;  // a phone's or address's first column
        auto firstColumn = [&](int g, long at) { groupAt.emplace(g, at); };
        for (std::size_t i = 0; i < row.size(); ++i) {
            const Column& col = columns_[i];
            const long at = static_cast<long>(i) + 1;
            const Contact::Sizes before = c.sizes();
            struct Place {
                Contact& c;
                const Contact::Sizes& before;
                long at;
                ~Place() { c.placeSince(before, at); }
            } place{c, before, at};
            std::string v = normalisedLines(row[i]);
            if (v.empty()) continue;
            if (col.ignoreValue && v == col.ignoreValue) continue;
            switch (col.kind) {
                case Col::kIgnore:
                    break;
                case Col::kExtra:
                    c.extras.push_back({col.label ? col.label : col.header, v});
                    break;
                case Col::kBinary:
                    c.binary.push_back(col.header);
                    break;
                case Col::kBirthPart:
                    birth[col.part] = v;
                    if (birthAt == 0) birthAt = at;
                    break;
                case Col::kEmailLabel:
                    mailTypes[col.group] = typesFromLabel(v);
                    break;
                case Col::kUrlLabel:
                    urlTypes[col.group] = typesFromLabel(v);
                    break;
                case Col::kFirst:
                    c.given = v;
                    break;
                case Col::kMiddle:
                    c.additional = v;
                    break;
                case Col::kLast:
                    c.family = v;
                    break;
                case Col::kPrefix:
                    c.prefix = v;
                    break;
                case Col::kSuffix:
                    c.suffix = v;
                    break;
                case Col::kFullName:
                    c.formattedName = v;
                    break;
                case Col::kCompany:
                    if (c.organization.empty()) c.organization.resize(1);
                    c.organization[0] = v;
                    break;
                case Col::kDepartment:
                    if (c.organization.empty()) c.organization.resize(1);
                    c.organization.push_back(v);
                    break;
                case Col::kNotes:
                    c.note = v;
                    break;
                case Col::kLabels: {
                    // Google's own labels ("* starred") come after the
                    // user's, so that the category is one the user made;
                    // every contact has "* myContacts".
                    std::vector<std::string> own;
                    for (auto& l : split(v, ":::")) {
                        std::string_view t = trim(l);
                        if (t.empty() || t == "* myContacts") continue;
                        if (t.substr(0, 2) == "* ")
                            own.emplace_back(trim(t.substr(2)));
                        else
                            c.categories.emplace_back(t);
                    }
                    for (auto& o : own) c.categories.push_back(std::move(o));
                    break;
                }
                case Col::kCategories:
                    for (auto& l : split(v, ";")) {
                        std::string_view t = trim(l);
                        if (!t.empty()) c.categories.emplace_back(t);
                    }
                    break;
                case Col::kCategory:
                    c.categories.push_back(v);
                    break;
                case Col::kPhoneLabel:
                    phoneLabels[col.group] = v;
                    break;
                case Col::kPhoneValue:
                    firstColumn(col.group, at);
                    phoneAt(col.group).number = v;
                    break;
                case Col::kPhone: {
                    firstColumn(col.group, at);
                    Phone& p = phoneAt(col.group);
                    p.types = col.types;
                    p.number = v;
                    break;
                }
                case Col::kExtension: {
                    Phone& p = phoneAt(col.group);
                    p.extension = v;
                    break;
                }
                case Col::kAddrLabel:
                    if (!addresses.count(col.group)) addressOrder.push_back(col.group);
                    addresses[col.group].types = typesFromLabel(v);
                    break;
                case Col::kAddrPart: {
                    firstColumn(col.group, at);
                    if (!addresses.count(col.group)) addressOrder.push_back(col.group);
                    Address& a = addresses[col.group];
                    if (a.types.empty()) a.types = col.types;
                    std::string* parts[] = {&a.street, &a.extended, &a.poBox,      &a.city,
                                            &a.region, &a.postalCode, &a.country};
                    if (col.part == kFormatted) {
                        formatted[col.group] = v;
                    } else {
                        std::string& dst = *parts[col.part];
                        dst += (dst.empty() ? "" : ", ") + v;
                    }
                    break;
                }
                case Col::kEmail:
                case Col::kUrl:
                    // Google puts two addresses of one label into one cell.
                    for (auto& e : split(v, ":::"))
                        if (!trim(e).empty())
                            handles.push_back({col.kind, col.group, std::string(trim(e)), at});
                    break;
            }
        }
        for (int g : phoneOrder) {
            Phone p = groupPhones[g];
            if (phoneLabels.count(g)) p.types = typesFromLabel(phoneLabels[g]);
            // Google puts two numbers of one label into one cell.
            auto numbers = split(p.number, ":::");
            for (std::size_t k = 0; k < numbers.size(); ++k) {
                Phone one = p;
                one.number = std::string(trim(numbers[k]));
                if (k > 0) one.extension.clear();
                one.at = groupAt.count(g) ? groupAt[g] : 0;
                if (!one.number.empty() || !one.extension.empty()) c.phones.push_back(one);
            }
        }
        for (int g : addressOrder) {
            Address& a = addresses[g];
            // The address in one column, beside its city, state and zip
            // code or alone: its printed lines. Beside a street it is only
            // the street printed again.
            if (a.street.empty() && formatted.count(g)) {
                Address f = addressFromLabel(formatted[g], a.types);
                if (a.city.empty() || f.street.find(a.city) == std::string::npos) {
                    std::string* mine[] = {&a.poBox, &a.extended, &a.street, &a.city,
                                           &a.region, &a.postalCode, &a.country};
                    std::string* theirs[] = {&f.poBox, &f.extended, &f.street, &f.city,
                                             &f.region, &f.postalCode, &f.country};
                    for (std::size_t i = 0; i < std::size(mine); ++i)
                        if (mine[i]->empty()) *mine[i] = *theirs[i];
                }
            }
            a.at = groupAt.count(g) ? groupAt[g] : 0;
            if (!isEmpty(a)) c.addresses.push_back(a);
        }
        for (const Handle& h : handles) {
            auto& types = h.kind == Col::kEmail ? mailTypes : urlTypes;
            c.extras.push_back({detailLabel(h.kind == Col::kEmail ? "EMAIL" : "URL",
                                            types.count(h.group) ? types[h.group]
                                                                 : std::vector<std::string>{}),
                                h.value, h.at});
        }
        if (!(birth[0].empty() && birth[1].empty() && birth[2].empty()))
            c.extras.push_back({"Birthday", birthday(birth[0], birth[1], birth[2]), birthAt});
        // Our own export names no person by leaving the contact blank.
        if (c.formattedName.empty() && c.given.empty() && c.family.empty())
            c.isOrganization = true;
    }

    LineSource& in_;
    csv_parser parser_{};
    std::vector<std::string> fields_;
    std::deque<std::pair<long, std::vector<std::string>>> ready_;
    std::vector<Column> columns_;
    bool haveHeader_ = false;
    unsigned char delim_ = ',';
    bool rowOpen_ = false;
    bool ended_ = false;
    bool done_ = false;
    long rowStart_ = 1;
    std::size_t rowBytes_ = 0, rowQuotes_ = 0;  // of the row being read
};

}  // namespace

// Reads nothing yet; the header is taken at the first call of next.
std::unique_ptr<ContactReader> makeCsvReader(LineSource& in) {
    return std::make_unique<CsvReader>(in);
}

bool isKnownCsvHeader(const std::string& line) {
    csv_parser p;
    csv_init(&p, 0);
    csv_set_delim(&p, delimiterOf(line));
    std::vector<std::string> fields;
    auto onField = [](void* s, std::size_t len, void* data) {
        static_cast<std::vector<std::string>*>(data)->emplace_back(static_cast<const char*>(s),
                                                                   len);
    };
    csv_parse(&p, line.data(), line.size(), onField, nullptr, &fields);
    csv_fini(&p, onField, nullptr, &fields);
    csv_free(&p);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (classify(fields[i], static_cast<int>(i)).kind != Col::kExtra) return true;
    return false;
}

}  // namespace exchange
