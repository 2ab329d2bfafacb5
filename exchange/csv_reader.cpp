// The CSV reader (RFC 4180, through libcsv in its strict mode): quoted fields
// may hold commas, quotes and line ends; UTF-8 with or without a byte-order
// mark. The first row is the header, and each column is mapped by its name:
// the columns of Google's export (both of its layouts), of Outlook's export
// and of our own export are known; any other column with a value becomes a
// "Header: value" extra, so nothing in the file goes unaccounted for.
#include <csv.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "exchange/reader.h"
#include "exchange/text_util.h"

namespace exchange {

namespace {

// What toContact does with a cell. classify picks the kind once per column from its header, so a
// new kind needs a rule there and a case in toContact's switch. kExtra is the default, and
// isKnownCsvHeader reads it as "header not recognised".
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
    kUrl,
};

// The values up to kCountry index the parts array in toContact, so the two orders must stay the
// same. kFormatted has no slot there and must be handled before the array is indexed.
enum Part { kStreet, kExtended, kPoBox, kCity, kRegion, kPostal, kCountry, kFormatted };

// One per header cell, in header order: columns_[i] describes row[i] of each row after the header.
struct Column {
    Col kind = Col::kExtra;
    // toContact keeps phones and addresses in separate maps, so a number used by both does not mix
    // them. "Phone 2" is group 2, "Address 2" is group 102, Outlook's three addresses are 150 to
    // 152, and a fixed phone gets 1000 plus its column index.
    int group = 0;  // the phone or address the column belongs to
    int part = 0;
    std::vector<std::string> types;
    // Trimmed but in its own case, since it becomes the label of an extra.
    std::string header;
    // Points at a literal in kDefaults, so it needs no owner; null when the column has no such
    // value.
    const char* ignoreValue = nullptr;  // a value that means "nothing" here
};

struct Named {
    const char* header;
    Col kind;
};

// Compared with the whole lower-cased header, so the entries must be lower case. classify searches
// this table before it splits numbered headers, which is how "organization 1 - name" is found here
// although it has the numbered form.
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
    {"web page", Col::kUrl},
    {"photo", Col::kIgnore},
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
// The types are copied into the column and given to the phone as they stand, with no label column
// to consult.
const FixedPhone kPhones[] = {
    {"business phone", {"work", "voice"}}, {"business phone 2", {"work", "voice"}},
    {"company main phone", {"work", "voice"}}, {"primary phone", {"voice"}},
    {"home phone", {"home", "voice"}},    {"home phone 2", {"home", "voice"}},
    {"other phone", {"voice"}},           {"mobile phone", {"cell"}},
    {"pager", {"pager"}},                 {"business fax", {"work", "fax"}},
    {"home fax", {"home", "fax"}},        {"other fax", {"fax"}},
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
// Matched against what follows the dash: "address 1 - po box" is looked up as "po box".
constexpr PartName kGoogleParts[] = {
    {"street", kStreet},        {"city", kCity},
    {"po box", kPoBox},         {"region", kRegion},
    {"postal code", kPostal},   {"country", kCountry},
    {"extended address", kExtended}, {"formatted", kFormatted},
};
// Matched against what is left after the prefix: "business street 2" is looked up as "street 2".
// Streets 2 and 3 share kExtended, and toContact joins them with a comma.
constexpr PartName kOutlookParts[] = {
    {"street", kStreet},      {"street 2", kExtended},    {"street 3", kExtended},
    {"city", kCity},          {"state", kRegion},         {"postal code", kPostal},
    {"country", kCountry},    {"country/region", kCountry}, {"address po box", kPoBox},
    {"address", kFormatted},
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

// Turns a header into a Column by trying the tables in turn; the first hit returns. The index
// serves to give a fixed phone a group of its own.
Column classify(const std::string& header, int index) {
    Column col;
    col.header = std::string(trim(header));
    const std::string h = lowerAscii(col.header);
    // No return here: a default only adds a value to skip, and the kind is still to be found
    // below.
    for (const auto& d : kDefaults)
        if (h == d.header) col.ignoreValue = d.value;
    for (const auto& n : kNamed)
        if (h == n.header) {
            col.kind = n.kind;
            return col;
        }
    for (std::size_t i = 0; i < std::size(kPhones); ++i)
        if (h == kPhones[i].header) {
            col.kind = Col::kPhone;
            col.types = kPhones[i].types;
            // The index keeps two columns of the same header apart as two phones, where a shared
            // group would let the second overwrite the first.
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
            // Our address has no label column, so its type is set here.
            col.types = {"work"};
            return col;
        }
    std::string kind, part;
    int n = 0;
    if (numbered(h, kind, n, part)) {
        bool label = part == "label" || part == "type";
        if (kind == "phone") {
            // A phone part that is neither a label nor the value stays an extra under its full
            // header.
            col.kind = label ? Col::kPhoneLabel : part == "value" ? Col::kPhoneValue : Col::kExtra;
            col.group = n;
            return col;
        }
        // The label of an email address or URL is dropped, as toContact gives these extras the
        // fixed labels "Email" and "URL". Any part other than label, type or value stays an extra.
        if (kind == "e-mail" || kind == "website") {
            if (label) col.kind = Col::kIgnore;
            if (part == "value") col.kind = kind == "e-mail" ? Col::kEmail : Col::kUrl;
            return col;
        }
        if (kind == "address") {
            // "Address 1 - City" and "Address 1 - Region" both get group 101, which brings them
            // together in one Address.
            col.group = 100 + n;
            if (label) {
                col.kind = Col::kAddrLabel;
                return col;
            }
            // A part not in the table leaves the kind at kExtra, so its text is still kept.
            for (const auto& p : kGoogleParts)
                if (part == p.name) {
                    col.kind = Col::kAddrPart;
                    col.part = p.part;
                }
            return col;
        }
    }
    // The blank that ends each prefix belongs to it: "home city" matches, "homepage" does not.
    static const struct {
        const char* prefix;
        const char* type;
        int group;
    } kOutlook[] = {{"business ", "work", 150}, {"home ", "home", 151}, {"other ", "other", 152}};
    for (const auto& o : kOutlook) {
        std::string pre = o.prefix;
        // Searching backwards from position 0 can match only at the start, so this is a
        // starts-with test.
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

// Looks for words anywhere in the label, so one label can give several types: "Work Fax" gives
// "work" and "fax". A label with none of the words, such as "Main", gives an empty list.
std::vector<std::string> typesFromLabel(const std::string& label) {
    std::vector<std::string> types;
    std::string l = lowerAscii(label);
    if (l.find("work") != std::string::npos) types.push_back("work");
    if (l.find("home") != std::string::npos) types.push_back("home");
    if (l.find("fax") != std::string::npos) types.push_back("fax");
    if (l.find("mobile") != std::string::npos || l.find("cell") != std::string::npos)
        types.push_back("cell");
    if (l.find("pager") != std::string::npos) types.push_back("pager");
    return types;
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

    // The first row read becomes columns_ and is not delivered. A row refused for its field count
    // or its encoding has already left the queue, so the caller may go on to the next one after
    // kBad.
    ReadResult next(Contact& c, ReadError& error) override {
        std::vector<std::string> row;
        long line = 0;
        while (true) {
            ReadResult r = nextRow(row, line, error);
            if (r != ReadResult::kContact) return r;
            if (!haveHeader_) {
                haveHeader_ = true;
                for (std::size_t i = 0; i < row.size(); ++i)
                    columns_.push_back(classify(row[i], static_cast<int>(i)));
                continue;
            }
            // toContact pairs cells and columns by index, so a longer row would read past columns_
            // and a shorter one would leave it unclear which column is missing.
            if (row.size() != columns_.size()) {
                error = {line, "the row has " + std::to_string(row.size()) +
                                   " fields where the header has " +
                                   std::to_string(columns_.size())};
                return ReadResult::kBad;
            }
            for (const auto& cell : row)
                if (!validUtf8(cell)) {
                    error = {line, "the row is not UTF-8 text"};
                    return ReadResult::kBad;
                }
            toContact(row, c);
            // Set after toContact, which clears the whole contact first.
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

    // Also used to start again after a bad row. The two functions are set after csv_init because
    // it resets them. CSV_STRICT refuses misplaced quotes; CSV_STRICT_FINI makes csv_fini fail on
    // a quote still open at the end.
    void start() {
        csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI);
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
        // Feeds the parser one physical line at a time until a callback has queued a row. A quoted
        // field with line breaks takes several turns, and a blank line between rows queues
        // nothing.
        while (ready_.empty()) {
            if (done_) return ReadResult::kEnd;
            if (!in_.next(phys)) {
                done_ = true;
                // A last row without a line end is still inside the parser, and csv_fini brings it
                // out through the same callbacks. The loop test then finds it in ready_; the call
                // after that returns kEnd because done_ is set.
                if (csv_fini(&parser_, onField, onRowEnd, this) != 0) {
                    error = {rowStart_, "a quoted field is not closed before the end of the file"};
                    fields_.clear();
                    return ReadResult::kBad;
                }
                if (in_.failed()) {
                    error = {in_.lineNumber() + 1, "the file could not be read to its end"};
                    return ReadResult::kBad;
                }
                continue;
            }
            if (!rowOpen_) rowStart_ = in_.lineNumber();
            ended_ = false;
            std::size_t used = csv_parse(&parser_, phys.data(), phys.size(), onField, onRowEnd, this);
            if (used != phys.size()) {
                // A quote where none may stand: the row is bad, and reading
                // starts again on the next line.
                error = {rowStart_, std::string("a misplaced quote: ") +
                                        csv_strerror(csv_error(&parser_))};
                // The message is built before this, as the error code lives in the parser that is
                // now freed and set up anew. Fields and rows gathered so far go too, or they would
                // be joined to the next row.
                csv_free(&parser_);
                start();
                fields_.clear();
                ready_.clear();
                return ReadResult::kBad;
            }
            bool blank = withoutLineEnd(phys).empty();
            // A blank line between rows leaves the row closed, so the next line sets rowStart_. A
            // blank line within a quoted field leaves it open through the old value of rowOpen_.
            rowOpen_ = ended_ ? false : (rowOpen_ || !blank);
        }
        line = ready_.front().first;
        row = std::move(ready_.front().second);
        ready_.pop_front();
        return ReadResult::kContact;
    }

    // Goes over the cells once, gathering phones and addresses by group because their columns may
    // stand apart, and builds the lists afterwards. When two columns map to the same single field,
    // the later one with a value wins.
    void toContact(const std::vector<std::string>& row, Contact& c) {
        c.clear();
        std::map<int, Phone> groupPhones;
        std::map<int, std::string> phoneLabels;
        std::map<int, Address> addresses;
        std::map<int, std::string> formatted;
        std::vector<int> addressOrder;
        std::vector<int> phoneOrder;
        // Notes a group at its first use, so that phones come out in column order and not in the
        // order of their group numbers.
        auto phoneAt = [&](int g) -> Phone& {
            if (!groupPhones.count(g)) phoneOrder.push_back(g);
            return groupPhones[g];
        };
        for (std::size_t i = 0; i < row.size(); ++i) {
            const Column& col = columns_[i];
            std::string v = normalisedLines(row[i]);
            // Empty cells stop here, so they cannot overwrite a value from an earlier column or
            // open an empty phone or address.
            if (v.empty()) continue;
            if (col.ignoreValue && v == col.ignoreValue) continue;
            switch (col.kind) {
                case Col::kIgnore:
                    break;
                case Col::kExtra:
                    c.extras.push_back({col.header, v});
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
                    // Keeps the first place for the company name even when the department comes
                    // first: "Sales" gives an empty name and "Sales", and a later company cell
                    // fills the gap.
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
                        // "Friends ::: * starred ::: * myContacts" gives the categories "Friends"
                        // and "starred".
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
                    // Kept apart from the phones, so that a label without a number does not make a
                    // phone.
                    phoneLabels[col.group] = v;
                    break;
                case Col::kPhoneValue:
                    phoneAt(col.group).number = v;
                    break;
                case Col::kPhone: {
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
                    // The label decides the types whichever side of the address parts it stands
                    // on: here it overwrites them, and a part sets them only while they are empty.
                    addresses[col.group].types = typesFromLabel(v);
                    break;
                case Col::kAddrPart: {
                    if (!addresses.count(col.group)) addressOrder.push_back(col.group);
                    Address& a = addresses[col.group];
                    if (a.types.empty()) a.types = col.types;
                    std::string* parts[] = {&a.street, &a.extended, &a.poBox,      &a.city,
                                            &a.region, &a.postalCode, &a.country};
                    if (col.part == kFormatted) {
                        formatted[col.group] = v;
                    } else {
                        std::string& dst = *parts[col.part];
                        // Columns that share a part are joined in column order: "Suite 5" and
                        // "Floor 2" give "Suite 5, Floor 2".
                        dst += (dst.empty() ? "" : ", ") + v;
                    }
                    break;
                }
                case Col::kEmail:
                    for (auto& e : split(v, ":::"))
                        if (!trim(e).empty()) c.extras.push_back({"Email", std::string(trim(e))});
                    break;
                case Col::kUrl:
                    for (auto& e : split(v, ":::"))
                        if (!trim(e).empty()) c.extras.push_back({"URL", std::string(trim(e))});
                    break;
            }
        }
        for (int g : phoneOrder) {
            Phone p = groupPhones[g];
            if (phoneLabels.count(g)) p.types = typesFromLabel(phoneLabels[g]);
            // Google puts two numbers of one label into one cell.
            auto numbers = split(p.number, ":::");
            for (std::size_t k = 0; k < numbers.size(); ++k) {
                // Each number gets the phone's types, but only the first keeps the extension,
                // which was given once for the cell. An empty piece is dropped unless it carries
                // that extension.
                Phone one = p;
                one.number = std::string(trim(numbers[k]));
                if (k > 0) one.extension.clear();
                if (!one.number.empty() || !one.extension.empty()) c.phones.push_back(one);
            }
        }
        for (int g : addressOrder) {
            Address& a = addresses[g];
            // The formatted text is used, as an extra, only when no separate part has a value;
            // otherwise it would repeat them. An address with just a label leaves nothing.
            bool any = !(a.street.empty() && a.extended.empty() && a.poBox.empty() &&
                         a.city.empty() && a.region.empty() && a.postalCode.empty() &&
                         a.country.empty());
            if (any)
                c.addresses.push_back(a);
            else if (formatted.count(g))
                c.extras.push_back({"Address", formatted[g]});
        }
        // Our own export names no person by leaving the contact blank.
        if (c.formattedName.empty() && c.given.empty() && c.family.empty())
            c.isOrganization = true;
    }

    // Not owned: the source must outlive the reader.
    LineSource& in_;
    csv_parser parser_{};
    std::vector<std::string> fields_;
    // Whole rows waiting for nextRow, each with the line it began on.
    std::deque<std::pair<long, std::vector<std::string>>> ready_;
    std::vector<Column> columns_;
    bool haveHeader_ = false;
    bool rowOpen_ = false;
    // Reset before each csv_parse and set by onRowEnd, which tells nextRow whether that line
    // completed a row.
    bool ended_ = false;
    bool done_ = false;
    long rowStart_ = 1;
};

}  // namespace

// Reads nothing yet; the header is taken at the first call of next.
std::unique_ptr<ContactReader> makeCsvReader(LineSource& in) {
    return std::make_unique<CsvReader>(in);
}

// One recognised column is enough, including one that would be ignored, such as "Photo". Columns
// known only for a default value, such as "Priority", do not count.
bool isKnownCsvHeader(const std::string& line) {
    csv_parser p;
    // Without the strict options a stray quote is no error, so a line in another format can be
    // tried as well.
    csv_init(&p, 0);
    std::vector<std::string> fields;
    auto onField = [](void* s, std::size_t len, void* data) {
        static_cast<std::vector<std::string>*>(data)->emplace_back(static_cast<const char*>(s),
                                                                   len);
    };
    csv_parse(&p, line.data(), line.size(), onField, nullptr, &fields);
    // Brings out the last field when the line has no line end. No row callback is needed, as all
    // fields go into one list.
    csv_fini(&p, onField, nullptr, &fields);
    csv_free(&p);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (classify(fields[i], static_cast<int>(i)).kind != Col::kExtra) return true;
    return false;
}

}  // namespace exchange
