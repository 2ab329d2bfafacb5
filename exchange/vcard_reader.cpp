// The vCard reader: versions 2.1, 3.0 and 4.0 as exports write them. Folded
// lines (a line end and one blank or tab) are joined, CRLF or LF; a 2.1
// quoted-printable value goes on over its soft line breaks ("=" at the end).
// Parameters come as TYPE=a,b, TYPE=a;TYPE=b, TYPE="a,b" or bare (TEL;WORK);
// a group before the name (item1.TEL) only ties the property to the label
// its group gives (item1.X-ABLabel). Values are decoded by
// their ENCODING and CHARSET, must then be UTF-8, and are unescaped. Binary
// values (photos, logos, sounds, keys) are left out and named. A printed
// address (LABEL) that stands for no ADR is an address. Anything else that
// does not parse makes its card bad: reported with a line and skipped whole.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/detail_labels.h"
#include "exchange/reader.h"
#include "exchange/text_util.h"

namespace exchange {

namespace {

struct Param {
    std::string name;  // upper case; "TYPE" for a bare 2.1 type
    std::vector<std::string> values;
};

struct Property {
    std::string name;  // upper case, without its group
    std::string group;  // upper case: "ITEM1" of item1.TEL
    std::vector<Param> params;
    std::string value;  // raw, as it stands after the colon
};

bool isBareEncoding(const std::string& upper) {
    return upper == "QUOTED-PRINTABLE" || upper == "BASE64" || upper == "8BIT" || upper == "7BIT" ||
           upper == "B";
}

// Splits "NAME;params:value". False when there is no colon outside quotes
// or the name is empty.
bool parseProperty(std::string_view line, Property& p, std::string& why) {
    p = Property{};
    std::size_t i = 0;
    while (i < line.size() && line[i] != ';' && line[i] != ':') ++i;
    std::string name = upperAscii(trim(line.substr(0, i)));
    if (std::size_t dot = name.rfind('.'); dot != std::string::npos) {
        p.group = name.substr(0, dot);
        name.erase(0, dot + 1);
    }
    if (name.empty()) {
        why = "a line without a property name";
        return false;
    }
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) {
            why = "a property name with '" + std::string(1, c) + "' in it";
            return false;
        }
    p.name = name;
    while (i < line.size() && line[i] == ';') {
        ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != '=' && line[i] != ';' && line[i] != ':') ++i;
        Param param;
        std::string pname = upperAscii(trim(line.substr(start, i - start)));
        if (i < line.size() && line[i] == '=') {
            ++i;
            param.name = pname;
            // Values, comma separated, each plain or in double quotes.
            while (true) {
                std::string v;
                if (i < line.size() && line[i] == '"') {
                    std::size_t close = line.find('"', i + 1);
                    if (close == std::string_view::npos) {
                        why = "a parameter value whose quote is not closed";
                        return false;
                    }
                    v.assign(line.substr(i + 1, close - i - 1));
                    i = close + 1;
                } else {
                    std::size_t s = i;
                    while (i < line.size() && line[i] != ',' && line[i] != ';' && line[i] != ':')
                        ++i;
                    v.assign(line.substr(s, i - s));
                }
                param.values.push_back(v);
                if (i < line.size() && line[i] == ',') {
                    ++i;
                    continue;
                }
                break;
            }
        } else {
            if (pname.empty()) continue;  // an empty parameter: "TEL;;WORK"
            param.name = isBareEncoding(pname) ? "ENCODING" : "TYPE";
            param.values.push_back(pname);
        }
        p.params.push_back(std::move(param));
    }
    if (i >= line.size() || line[i] != ':') {
        why = "a line without ':' after the property name and its parameters";
        return false;
    }
    p.value.assign(line.substr(i + 1));
    return true;
}

const Param* findParam(const Property& p, const char* name) {
    for (const auto& q : p.params)
        if (q.name == name) return &q;
    return nullptr;
}

std::vector<std::string> typesOf(const Property& p) {
    std::vector<std::string> out;
    for (const auto& q : p.params)
        if (q.name == "TYPE")
            for (const auto& v : q.values)
                for (auto& t : split(v, ",")) {
                    std::string s = lowerAscii(trim(t));
                    if (!s.empty()) out.push_back(s);
                }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool decodeQuotedPrintable(std::string_view in, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '=') {
            out += in[i];
            continue;
        }
        if (i + 2 >= in.size()) return false;
        int h = hexDigit(in[i + 1]), l = hexDigit(in[i + 2]);
        if (h < 0 || l < 0) return false;
        out += static_cast<char>(h * 16 + l);
        i += 2;
    }
    return true;
}

// Undoes the escapes of a text value: \n and \N are line ends, \\ \, \;
// \" and \: stand for themselves. An unknown escape keeps its backslash,
// as 2.1 cards write a backslash plainly.
std::string unescape(std::string_view v) {
    std::string out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\r' && i + 1 < v.size() && v[i + 1] == '\n') continue;
        if (v[i] == '\\' && i + 1 < v.size()) {
            char c = v[i + 1];
            if (c == 'n' || c == 'N') {
                out += '\n';
                ++i;
                continue;
            }
            // A quote and a colon come escaped from some phones' exports.
            if (c == '\\' || c == ',' || c == ';' || c == '"' || c == ':') {
                out += c;
                ++i;
                continue;
            }
        }
        out += v[i];
    }
    return out;
}

// Splits at unescaped `sep`, each piece unescaped.
std::vector<std::string> splitEscaped(std::string_view v, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\') {
            ++i;
            continue;
        }
        if (v[i] == sep) {
            out.push_back(unescape(v.substr(start, i - start)));
            start = i + 1;
        }
    }
    out.push_back(unescape(v.substr(start)));
    return out;
}

// The components of a structured value, each of whose comma lists is joined
// with ", " (a street of two lines, several given names).
std::vector<std::string> components(std::string_view v, std::size_t count) {
    std::vector<std::string> out;
    std::size_t start = 0;
    auto piece = [&](std::string_view s) {
        std::vector<std::string> parts = splitEscaped(s, ',');
        std::string joined;
        for (const auto& p : parts) {
            std::string_view t = trim(p);
            if (t.empty()) continue;
            if (!joined.empty()) joined += ", ";
            joined += t;
        }
        out.push_back(joined);
    };
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\') {
            ++i;
            continue;
        }
        if (v[i] == ';') {
            piece(v.substr(start, i - start));
            start = i + 1;
        }
    }
    piece(v.substr(start));
    out.resize(std::max(out.size(), count));
    return out;
}

// What the program makes of each property. Those listed as kIgnore describe
// the card, not the contact (its version, its id, the program that wrote it,
// an exporter's own bookkeeping); the binary ones are left out and named;
// every other property without a place of its own becomes an extra of the
// contact, labelled as the details are.
enum class Kind {
    kIgnore,
    kFn,
    kN,
    kOrg,
    kKind,
    kAdr,
    kLabel,
    kTel,
    kCategories,
    kNote,
    kBinary,
    kGroupLabel,  // the label of the other properties of its group
};

struct PropertyRule {
    const char* name;
    Kind kind;
};

constexpr PropertyRule kRules[] = {
    {"FN", Kind::kFn},
    {"N", Kind::kN},
    {"ORG", Kind::kOrg},
    {"KIND", Kind::kKind},
    {"X-ABSHOWAS", Kind::kKind},
    {"ADR", Kind::kAdr},
    {"LABEL", Kind::kLabel},
    {"TEL", Kind::kTel},
    {"CATEGORIES", Kind::kCategories},
    {"NOTE", Kind::kNote},
    {"PHOTO", Kind::kBinary},
    {"LOGO", Kind::kBinary},
    {"SOUND", Kind::kBinary},
    {"KEY", Kind::kBinary},
    {"VERSION", Kind::kIgnore},
    {"PRODID", Kind::kIgnore},
    {"UID", Kind::kIgnore},
    {"REV", Kind::kIgnore},
    {"SOURCE", Kind::kIgnore},
    {"NAME", Kind::kIgnore},
    {"PROFILE", Kind::kIgnore},
    {"CLASS", Kind::kIgnore},
    {"SORT-STRING", Kind::kIgnore},
    {"CLIENTPIDMAP", Kind::kIgnore},
    {"X-ABUID", Kind::kIgnore},
    {"X-ABLABEL", Kind::kGroupLabel},
    {"X-ABADR", Kind::kIgnore},
    {"X-MOZILLA-HTML", Kind::kIgnore},
    {"X-EVOLUTION-FILE-AS", Kind::kIgnore},
};

const PropertyRule* ruleFor(const std::string& name) {
    for (const auto& r : kRules)
        if (name == r.name) return &r;
    return nullptr;
}

// The place of an address or its printed label: "work", "home" or neither.
std::string placeOf(const std::vector<std::string>& types) {
    for (const char* p : {"work", "home"})
        if (std::find(types.begin(), types.end(), p) != types.end()) return p;
    return {};
}

class VcardReader : public ContactReader {
  public:
    explicit VcardReader(LineSource& in) : in_(in) {}

    ReadResult next(Contact& c, ReadError& error) override {
        std::string line;
        long at = 0;
        // Up to the card's BEGIN; blank lines between cards are nothing.
        while (true) {
            if (!logicalLine(line, at)) return ReadResult::kEnd;
            if (trim(line).empty()) continue;
            if (isBegin(line)) break;
            error = {at, "expected BEGIN:VCARD, found \"" + shortened(line) + "\""};
            skipToBegin();
            return ReadResult::kBad;
        }
        c.clear();
        labels_.clear();
        grouped_.clear();
        groupLabels_.clear();
        c.line = at;
        const long begin = at;
        std::string why;
        long badAt = 0;
        while (true) {
            if (!logicalLine(line, at)) {
                error = {begin, "the card has no END:VCARD"};
                if (in_.failed()) error.what = in_.failure();
                return ReadResult::kBad;
            }
            if (trim(line).empty()) continue;
            if (isBegin(line)) {
                held_ = true;  // the next card begins here
                heldLine_ = line;
                heldAt_ = at;
                error = {begin, "the card has no END:VCARD"};
                return ReadResult::kBad;
            }
            if (isEnd(line)) break;
            if (badAt != 0) continue;
            if (tooLong_) {
                badAt = at;
                why = "a line of more than 1 MiB";
                continue;
            }
            const Contact::Sizes before = c.sizes();
            if (!take(line, c, why)) badAt = at;
            c.placeSince(before, at);
            if (!group_.empty()) grouped_.push_back({group_, property_, before, c.sizes()});
        }
        if (badAt != 0) {
            error = {badAt, why};
            return ReadResult::kBad;
        }
        labelsToAddresses(c);
        applyGroupLabels(c);
        return ReadResult::kContact;
    }

  private:
    static std::string shortened(const std::string& s) { return printable(s, 40); }
    static bool isBegin(std::string_view l) {
        return equalsIgnoreCase(trim(l), "BEGIN:VCARD");
    }
    static bool isEnd(std::string_view l) { return equalsIgnoreCase(trim(l), "END:VCARD"); }

    void skipToBegin() {
        std::string line;
        long at;
        while (logicalLine(line, at)) {
            if (isBegin(line)) {
                held_ = true;
                heldLine_ = line;
                heldAt_ = at;
                return;
            }
        }
    }

    // A line end and one blank or tab continue a line; so does "=" at the
    // end of a quoted-printable value. A logical line past the bound of a
    // physical one is too long: what follows it is read past, not kept.
    bool logicalLine(std::string& out, long& at) {
        if (held_) {
            held_ = false;
            out = heldLine_;
            at = heldAt_;
            tooLong_ = false;
            return true;
        }
        std::string phys;
        if (!in_.next(phys)) return false;
        at = in_.lineNumber();
        out.assign(withoutLineEnd(phys));
        tooLong_ = false;
        bool qpLong = false;  // a quoted-printable line that is too long
        std::string_view p = withoutLineEnd(phys);
        while (true) {
            if (!tooLong_ && (in_.cut() || out.size() > LineSource::kMaxLine)) {
                tooLong_ = true;
                qpLong = quotedPrintable(out);
                out.resize(std::min(out.size(), kShownOfLongLine));
            }
            bool qpSoftBreak = !p.empty() && p.back() == '=' &&
                               (tooLong_ ? qpLong : quotedPrintable(out));
            if (!in_.next(phys)) return true;
            p = withoutLineEnd(phys);
            if (!qpSoftBreak && (p.empty() || (p[0] != ' ' && p[0] != '\t'))) {
                in_.pushBack();
                return true;
            }
            if (tooLong_) continue;
            if (qpSoftBreak) {
                out.pop_back();
                out.append(p);
            } else {
                out.append(p.substr(1));
            }
        }
    }
    // What a line too long keeps, for the message that quotes it.
    static constexpr std::size_t kShownOfLongLine = 80;

    static bool quotedPrintable(std::string_view l) {
        std::size_t colon = l.find(':');
        std::string head = upperAscii(l.substr(0, colon));
        return head.find("QUOTED-PRINTABLE") != std::string::npos;
    }

    // Decodes one property into the contact. False with `why` when the line
    // does not parse or its value cannot be decoded.
    bool take(const std::string& line, Contact& c, std::string& why) {
        Property p;
        group_.clear();
        if (!parseProperty(line, p, why)) return false;
        group_ = p.group;
        property_ = {p.name, typesOf(p)};
        const PropertyRule* rule = ruleFor(p.name);
        const Kind kind = rule ? rule->kind : Kind::kIgnore;
        if (rule && kind == Kind::kIgnore) {
            if (p.name == "VERSION") {
                std::string v(trim(p.value));
                if (v != "2.1" && v != "3.0" && v != "4.0") {
                    why = "vCard version " + v + " is not one of 2.1, 3.0 and 4.0";
                    return false;
                }
            }
            return true;
        }
        std::string encoding;
        if (const Param* e = findParam(p, "ENCODING"); e && !e->values.empty())
            encoding = upperAscii(e->values[0]);
        if (kind == Kind::kBinary || encoding == "B" || encoding == "BASE64") {
            if (!trim(p.value).empty()) c.binary.push_back(p.name);
            return true;
        }
        std::string raw = p.value;
        const bool qp = encoding == "QUOTED-PRINTABLE";
        if (qp) {
            std::string decoded;
            if (!decodeQuotedPrintable(raw, decoded)) {
                why = "a quoted-printable value with a bad '=' escape";
                return false;
            }
            raw.swap(decoded);
        } else if (!encoding.empty() && encoding != "8BIT" && encoding != "7BIT") {
            why = "an unknown ENCODING " + encoding;
            return false;
        }
        std::string value;
        const Param* cs = findParam(p, "CHARSET");
        std::string charset = cs && !cs->values.empty() ? cs->values[0] : "";
        // A file read in another encoding is UTF-8 by now; only the bytes of
        // a quoted-printable value are still in their own. Those without a
        // CHARSET are UTF-8 when they are valid UTF-8, else in the file's
        // encoding, else in the Windows code page the phones wrote them in.
        if (!qp && !in_.converted().empty()) charset.clear();
        if (charset.empty() && qp && !validUtf8(raw))
            charset = in_.converted().empty() ? "windows-1252" : in_.converted();
        if (!toUtf8(raw, charset.empty() ? "UTF-8" : charset, value)) {
            why = cs ? "a value that is not valid " + charset + " text"
                     : notUtf8("the value", raw);
            return false;
        }
        if (!rule) {
            std::string text = unescape(trim(value));
            if (text.empty()) return true;
            const Param* named = findParam(p, "X-LABEL");
            std::string label = named && !named->values.empty()
                                    ? unescapeParameter(named->values[0])
                                    : detailLabel(p.name, typesOf(p));
            if (!validUtf8(label)) {
                why = notUtf8("the label", label);
                return false;
            }
            if (trim(label).empty()) label = p.name;
            c.extras.push_back({label, text});
            return true;
        }
        switch (kind) {
            case Kind::kFn: {
                std::string text = unescape(trim(value));
                if (c.formattedName.empty())
                    c.formattedName = text;
                else if (!text.empty())
                    c.extras.push_back({"Name", text});
                break;
            }
            case Kind::kN: {
                auto n = components(value, 5);
                c.family = n[0];
                c.given = n[1];
                c.additional = n[2];
                c.prefix = n[3];
                c.suffix = n[4];
                for (std::size_t i = 5; i < n.size(); ++i)
                    if (!n[i].empty()) c.extras.push_back({"Name", n[i]});
                break;
            }
            case Kind::kOrg: {
                auto org = components(value, 1);
                while (!org.empty() && org.back().empty()) org.pop_back();
                if (c.organization.empty()) {
                    c.organization = org;
                } else {
                    std::string joined;
                    for (const auto& o : org) joined += (joined.empty() ? "" : ", ") + o;
                    if (!joined.empty()) c.extras.push_back({"Organization", joined});
                }
                break;
            }
            case Kind::kKind: {
                std::string k = lowerAscii(trim(value));
                if (k == "org" || k == "organization" || k == "company") c.isOrganization = true;
                break;
            }
            case Kind::kAdr: {
                auto a = components(value, 7);
                Address adr;
                adr.types = typesOf(p);
                adr.poBox = a[0];
                adr.extended = a[1];
                adr.street = a[2];
                adr.city = a[3];
                adr.region = a[4];
                adr.postalCode = a[5];
                adr.country = a[6];
                // An address given only as its printed form.
                const Param* label = findParam(p, "LABEL");
                if (isEmpty(adr) && label && !label->values.empty())
                    adr = addressFromLabel(unescape(unescapeParameter(label->values[0])),
                                           adr.types);
                for (std::size_t i = 7; i < a.size(); ++i)
                    if (!a[i].empty()) adr.extended += (adr.extended.empty() ? "" : ", ") + a[i];
                if (!isEmpty(adr)) c.addresses.push_back(std::move(adr));
                break;
            }
            case Kind::kLabel: {
                std::string text(trim(unescape(value)));
                if (!text.empty()) labels_.push_back({typesOf(p), text, in_.lineNumber()});
                break;
            }
            case Kind::kTel: {
                Phone ph;
                ph.types = typesOf(p);
                ph.number = unescape(trim(value));
                if (!ph.number.empty()) c.phones.push_back(std::move(ph));
                break;
            }
            case Kind::kCategories:
                for (auto& cat : splitEscaped(value, ',')) {
                    std::string_view t = trim(cat);
                    if (!t.empty()) c.categories.emplace_back(t);
                }
                break;
            case Kind::kNote: {
                std::string text(trim(unescape(value)));
                if (text.empty()) break;
                if (!c.note.empty()) c.note += '\n';
                c.note += text;
                break;
            }
            case Kind::kGroupLabel: {
                std::string text(trim(unescape(value)));
                // The exporter's own names stand between _$!< and >!$_.
                if (text.size() > 8 && text.rfind("_$!<", 0) == 0 &&
                    text.compare(text.size() - 4, 4, ">!$_") == 0)
                    text = lowerAscii(text.substr(4, text.size() - 8));
                if (!p.group.empty() && !text.empty()) groupLabels_[p.group] = text;
                break;
            }
            case Kind::kBinary:
            case Kind::kIgnore:
                break;
        }
        return true;
    }

    // A label given to a group (item1.EMAIL with item1.X-ABLabel:Work) adds
    // the place or kind it names to the group's phones, addresses and
    // e-mail addresses, and names a value of the exporter's own property
    // (item2.X-ABRELATEDNAMES with item2.X-ABLabel:_$!<Spouse>!$_ is
    // "Spouse").
    void applyGroupLabels(Contact& c) {
        for (const auto& g : grouped_) {
            auto found = groupLabels_.find(g.group);
            if (found == groupLabels_.end()) continue;
            const std::string& text = found->second;
            std::vector<std::string> named = typesFromLabel(text);
            auto addTypes = [&](std::vector<std::string>& types) {
                for (const auto& t : named)
                    if (std::find(types.begin(), types.end(), t) == types.end())
                        types.push_back(t);
            };
            for (std::size_t i = g.before.phones; i < g.after.phones; ++i)
                addTypes(c.phones[i].types);
            for (std::size_t i = g.before.addresses; i < g.after.addresses; ++i)
                addTypes(c.addresses[i].types);
            for (std::size_t i = g.before.extras; i < g.after.extras; ++i) {
                Extra& e = c.extras[i];
                if (e.label == g.property.name && g.property.name.rfind("X-", 0) == 0) {
                    e.label = text;
                    if (e.label[0] >= 'a' && e.label[0] <= 'z')
                        e.label[0] = static_cast<char>(e.label[0] - 'a' + 'A');
                } else if (e.label == detailLabel(g.property.name, g.property.types)) {
                    std::vector<std::string> types = g.property.types;
                    addTypes(types);
                    e.label = detailLabel(g.property.name, types);
                }
            }
        }
    }

    // The printed labels of a card (LABEL of versions 2.1 and 3.0) are its
    // addresses' printed forms; one whose place (work, home) no address of
    // the card has is an address of its own.
    void labelsToAddresses(Contact& c) {
        for (auto& [types, text, at] : labels_) {
            bool printed = false;
            for (const auto& a : c.addresses)
                if (placeOf(a.types) == placeOf(types)) printed = true;
            if (!printed) {
                c.addresses.push_back(addressFromLabel(text, types));
                c.addresses.back().at = at;
            }
        }
        labels_.clear();
    }

    LineSource& in_;
    bool tooLong_ = false;  // the logical line last read
    bool held_ = false;
    struct Label {
        std::vector<std::string> types;
        std::string text;
        long at;
    };
    std::vector<Label> labels_;
    // The property being taken, and those of a group, with what they added.
    struct Named {
        std::string name;
        std::vector<std::string> types;
    };
    struct Grouped {
        std::string group;
        Named property;
        Contact::Sizes before, after;
    };
    std::string group_;
    Named property_;
    std::vector<Grouped> grouped_;
    std::map<std::string, std::string> groupLabels_;
    std::string heldLine_;
    long heldAt_ = 0;
};

}  // namespace

std::unique_ptr<ContactReader> makeVcardReader(LineSource& in) {
    return std::make_unique<VcardReader>(in);
}

}  // namespace exchange
