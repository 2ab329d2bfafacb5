#include "exchange/mapping.h"

#include <algorithm>
#include <cstring>

#include "exchange/text_util.h"
#include "runtime/files/driver.h"
#include "runtime/text/picture.h"

namespace exchange {

namespace {

struct StateName {
    const char* name;
    const char* code;
};

constexpr StateName kStates[] = {
    {"Alabama", "AL"},        {"Alaska", "AK"},         {"Arizona", "AZ"},
    {"Arkansas", "AR"},       {"California", "CA"},     {"Colorado", "CO"},
    {"Connecticut", "CT"},    {"Delaware", "DE"},       {"District of Columbia", "DC"},
    {"Florida", "FL"},        {"Georgia", "GA"},        {"Hawaii", "HI"},
    {"Idaho", "ID"},          {"Illinois", "IL"},       {"Indiana", "IN"},
    {"Iowa", "IA"},           {"Kansas", "KS"},         {"Kentucky", "KY"},
    {"Louisiana", "LA"},      {"Maine", "ME"},          {"Maryland", "MD"},
    {"Massachusetts", "MA"},  {"Michigan", "MI"},       {"Minnesota", "MN"},
    {"Mississippi", "MS"},    {"Missouri", "MO"},       {"Montana", "MT"},
    {"Nebraska", "NE"},       {"Nevada", "NV"},         {"New Hampshire", "NH"},
    {"New Jersey", "NJ"},     {"New Mexico", "NM"},     {"New York", "NY"},
    {"North Carolina", "NC"}, {"North Dakota", "ND"},   {"Ohio", "OH"},
    {"Oklahoma", "OK"},       {"Oregon", "OR"},         {"Pennsylvania", "PA"},
    {"Rhode Island", "RI"},   {"South Carolina", "SC"}, {"South Dakota", "SD"},
    {"Tennessee", "TN"},      {"Texas", "TX"},          {"Utah", "UT"},
    {"Vermont", "VT"},        {"Virginia", "VA"},       {"Washington", "WA"},
    {"West Virginia", "WV"},  {"Wisconsin", "WI"},      {"Wyoming", "WY"},
    {"Puerto Rico", "PR"},    {"Guam", "GU"},           {"American Samoa", "AS"},
    {"U.S. Virgin Islands", "VI"}, {"Northern Mariana Islands", "MP"},
};

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool usCountry(std::string_view country) {
    std::string c = lowerAscii(trim(country));
    for (const char* us : {"", "us", "usa", "u.s.", "u.s.a.", "united states",
                           "united states of america"})
        if (c == us) return true;
    return false;
}

const char* pictureOf(const char* field) {
    for (const auto& f : KEMBATIN.fields)
        if (std::strcmp(f.name, field) == 0) return f.picture;
    return "";
}

bool has(const std::vector<std::string>& types, std::string_view t) {
    return std::find(types.begin(), types.end(), t) != types.end();
}

// The extension at the end of a phone text: "x123", "ext. 123", "#123".
// Returns the number before it.
std::string_view splitExtension(std::string_view text, std::string& ext) {
    std::size_t end = text.size();
    std::size_t d = end;
    while (d > 0 && isDigit(text[d - 1])) --d;
    if (d == end) return text;
    std::size_t m = d;
    while (m > 0 && (text[m - 1] == ' ' || text[m - 1] == '.' || text[m - 1] == ':')) --m;
    std::string head = lowerAscii(text.substr(0, m));
    for (const char* marker : {"extension", "ext", "x", "#"}) {
        std::size_t n = std::strlen(marker);
        if (head.size() < n || head.compare(head.size() - n, n, marker) != 0) continue;
        std::size_t before = head.size() - n;
        // "x" must stand apart from a word: "fax123" is no extension.
        if (before > 0 && isAsciiLetter(head[before - 1])) continue;
        ext.assign(text.substr(d));
        std::string_view number = text.substr(0, before);
        while (!number.empty() && (number.back() == ' ' || number.back() == ',')) number.remove_suffix(1);
        return number;
    }
    return text;
}

// The pieces of a contact that have no field, in the order they claim the
// comments.
struct Leftovers {
    std::vector<Extra> items;
    void add(std::string label, std::string value) {
        if (!trim(value).empty()) items.push_back({std::move(label), std::move(value)});
    }
};

// Text without control characters (C0, DEL and C1), as a paste into a field
// drops them: a tab is a blank, a line end is a line break.
std::string withoutControls(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b == '\t') {
            out += ' ';
        } else if (b == '\r' || b == '\n') {
            if (b == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out += '\n';
        } else if (b < 0x20 || b == 0x7F) {
            continue;
        } else if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            ++i;  // U+0080 to U+009F
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

void cleanAll(std::vector<std::string>& v) {
    for (auto& s : v) s = withoutControls(s);
}

// The contact with no control characters in any of its texts; line breaks
// stay for now, the comments keep them and a field of one line drops them.
Contact withoutControls(const Contact& c) {
    Contact k = c;
    for (std::string* s : {&k.formattedName, &k.family, &k.given, &k.additional, &k.prefix,
                           &k.suffix, &k.note})
        *s = withoutControls(*s);
    cleanAll(k.organization);
    cleanAll(k.categories);
    for (auto& a : k.addresses)
        for (std::string* s : {&a.poBox, &a.extended, &a.street, &a.city, &a.region,
                               &a.postalCode, &a.country})
            *s = withoutControls(*s);
    for (auto& p : k.phones) {
        p.number = withoutControls(p.number);
        p.extension = withoutControls(p.extension);
    }
    for (auto& e : k.extras) {
        e.label = withoutControls(e.label);
        e.value = withoutControls(e.value);
    }
    return k;
}

// A field of one line holds no line breaks: a break is a blank there.
std::string withoutBreaks(std::string s) {
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

template <std::size_t N>
void setField(rt::Fixed<N>& field, const std::string& text, const char* label, Leftovers& left) {
    std::string value = withoutBreaks(text);
    field = value;
    if (!fits<N>(value)) left.add(label, value);
}

std::string joinNonEmpty(std::initializer_list<std::string_view> parts, const char* sep) {
    std::string out;
    for (auto p : parts) {
        p = trim(p);
        if (p.empty()) continue;
        if (!out.empty()) out += sep;
        out += p;
    }
    return out;
}

// A street of several lines is one line of the record.
std::string oneLine(std::string_view s) {
    std::string out;
    for (auto& piece : split(s, "\n")) {
        std::string_view t = trim(piece);
        if (t.empty()) continue;
        if (!out.empty()) out += ", ";
        out += t;
    }
    return out;
}

std::string addressLabel(const Address& a) {
    if (has(a.types, "work")) return "Work address";
    if (has(a.types, "home")) return "Home address";
    return "Address";
}

std::string addressText(const Address& a) {
    return joinNonEmpty({a.poBox, a.extended, oneLine(a.street), a.city,
                         joinNonEmpty({a.region, a.postalCode}, " "), a.country},
                        ", ");
}

void mapAddress(const Contact& c, Mapped& m, Leftovers& left) {
    if (c.addresses.empty()) return;
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < c.addresses.size(); ++i)
        if (has(c.addresses[i].types, "work")) {
            chosen = i;
            break;
        }
    const Address& a = c.addresses[chosen];
    CompanyRecord& r = m.record;
    setField(r.ADDRESS, oneLine(a.street), "Address", left);
    std::string ext = oneLine(a.extended), box = oneLine(a.poBox);
    if (!ext.empty()) {
        setField(r.ADDRESS2, ext, "2nd address", left);
        left.add("PO box", box);
    } else {
        setField(r.ADDRESS2, box, "2nd address", left);
    }
    setField(r.CITY, std::string(trim(a.city)), "City", left);
    std::string region(trim(a.region)), code;
    if (stateCode(region, code))
        r.STATE = code;
    else
        left.add("State", region);
    std::string zip(trim(a.postalCode)), stored;
    if (usCountry(a.country) && usZip(zip, stored))
        r.ZIPCODE = stored;
    else
        left.add("Zip", zip);
    left.add("Country", std::string(trim(a.country)));
    for (std::size_t i = 0; i < c.addresses.size(); ++i)
        if (i != chosen) left.add(addressLabel(c.addresses[i]), addressText(c.addresses[i]));
}

enum PhoneKind { kVoice, kFax, kMobile, kPager };

PhoneKind kindOf(const Phone& p) {
    if (has(p.types, "fax")) return kFax;
    if (has(p.types, "cell") || has(p.types, "mobile") || has(p.types, "iphone")) return kMobile;
    if (has(p.types, "pager")) return kPager;
    return kVoice;
}

std::string phoneLabel(const Phone& p, PhoneKind k) {
    static const char* const names[] = {"phone", "fax", "mobile", "pager"};
    std::string base = names[k];
    if (has(p.types, "work")) return "Work " + base;
    if (has(p.types, "home")) return "Home " + base;
    base[0] = static_cast<char>(base[0] - 'a' + 'A');
    return base;
}

std::string phoneText(const Phone& p) {
    std::string t(trim(p.number));
    if (!p.extension.empty()) t += (t.empty() ? "ext. " : " ext. ") + p.extension;
    return t;
}

void mapPhones(const Contact& c, Mapped& m, Leftovers& left) {
    CompanyRecord& r = m.record;
    rt::Fixed<14>* slots[] = {&r.VPHONE, &r.FPHONE, &r.MPHONE, &r.PAGER};
    const char* fields[] = {"KEM:VPHONE", "KEM:FPHONE", "KEM:MPHONE", "KEM:PAGER"};
    std::vector<bool> placed(c.phones.size(), false);
    for (int k = kVoice; k <= kPager; ++k) {
        // A work phone of the kind first, then the others in card order.
        std::vector<std::size_t> order;
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t i = 0; i < c.phones.size(); ++i)
                if (kindOf(c.phones[i]) == k && has(c.phones[i].types, "work") == (pass == 0))
                    order.push_back(i);
        for (std::size_t i : order) {
            const Phone& p = c.phones[i];
            std::string stored, ext;
            if (!usPhone(p.number, stored, ext)) continue;
            if (ext.empty()) ext = p.extension;
            *slots[k] = rt::formatPicture(stored, pictureOf(fields[k]));
            placed[i] = true;
            if (!ext.empty()) {
                if (k == kVoice)
                    setField(r.EXTENSION, ext, "Extension", left);
                else
                    left.add(phoneLabel(p, static_cast<PhoneKind>(k)) + " extension", ext);
            }
            break;
        }
    }
    // An extension kept apart from a number that is not there still has its
    // field: a card may give the extension alone.
    for (std::size_t i = 0; i < c.phones.size(); ++i) {
        const Phone& p = c.phones[i];
        if (placed[i]) continue;
        if (trim(p.number).empty() && kindOf(p) == kVoice && r.EXTENSION.blank() &&
            !p.extension.empty()) {
            setField(r.EXTENSION, p.extension, "Extension", left);
            continue;
        }
        left.add(phoneLabel(p, kindOf(p)), phoneText(p));
    }
}

std::string personName(const Contact& c) {
    std::string fn(trim(c.formattedName));
    if (!fn.empty()) return fn;
    return joinNonEmpty({c.prefix, c.given, c.additional, c.family, c.suffix}, " ");
}

}  // namespace

bool usPhone(std::string_view text, std::string& stored, std::string& extension) {
    std::string_view t = trim(text);
    extension.clear();
    if (t.size() >= 4 && equalsIgnoreCase(t.substr(0, 4), "tel:")) {
        t.remove_prefix(4);
        // A tel: URI: the number, then ;name=value parameters.
        std::size_t semi = t.find(';');
        std::string_view params = semi == std::string_view::npos ? "" : t.substr(semi + 1);
        t = t.substr(0, semi == std::string_view::npos ? t.size() : semi);
        for (auto& p : split(params, ";")) {
            if (p.empty()) continue;
            std::string lp = lowerAscii(p);
            if (lp.rfind("ext=", 0) == 0)
                extension = p.substr(4);
            else
                return false;
        }
    } else {
        t = splitExtension(t, extension);
    }
    std::string digits;
    bool plus = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char ch = t[i];
        if (isDigit(ch)) {
            digits += ch;
        } else if (ch == '+' && digits.empty() && !plus) {
            plus = true;
        } else if (ch != ' ' && ch != '-' && ch != '.' && ch != '(' && ch != ')' && ch != '/') {
            return false;
        }
    }
    if (digits.size() == 11 && digits[0] == '1')
        digits.erase(0, 1);
    else if (plus || digits.size() != 10)
        return false;
    for (char ch : extension)
        if (!isDigit(ch)) return false;
    stored = rt::formatPicture(digits, "P(###) ###-####P");
    return true;
}

bool usZip(std::string_view text, std::string& stored) {
    std::string_view t = trim(text);
    std::string digits;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (isDigit(t[i]))
            digits += t[i];
        else if (!(t[i] == '-' && i == 5))
            return false;
    }
    // Five digits are a whole zip code: the last four cells stay blank, as
    // the form stores it, rather than a guessed "-0000".
    if (digits.size() == 5) {
        stored = digits + "-    ";
        return true;
    }
    if (digits.size() != 9 || (t.size() == 10 && t[5] != '-')) return false;
    stored = digits.substr(0, 5) + "-" + digits.substr(5);
    return true;
}

bool stateCode(std::string_view region, std::string& code) {
    region = trim(region);
    if (region.size() == 2 && isAsciiLetter(region[0]) && isAsciiLetter(region[1])) {
        code.assign(region);
        return true;
    }
    for (const auto& s : kStates)
        if (equalsIgnoreCase(region, s.name)) {
            code = s.code;
            return true;
        }
    return false;
}

void mapContact(const Contact& card, Mapped& m) {
    const Contact c = withoutControls(card);
    m.record = CompanyRecord{};
    m.comments.clear();
    m.category.clear();
    m.moved = 0;
    m.cut.clear();
    m.details.clear();
    m.bad.clear();
    Leftovers left;
    CompanyRecord& r = m.record;

    std::string org = c.organization.empty() ? "" : std::string(trim(c.organization[0]));
    std::string person = personName(c);
    if (org.empty() && person.empty()) {
        m.bad = "the card names neither a company nor a person";
        return;
    }
    if (!org.empty()) {
        setField(r.COMPANYNAME, org, "Company", left);
        if (!c.isOrganization && person != org) setField(r.CONTACT, person, "Contact", left);
    } else {
        setField(r.COMPANYNAME, person, "Company", left);
    }
    for (std::size_t i = 1; i < c.organization.size(); ++i)
        left.add("Department", c.organization[i]);

    mapAddress(c, m, left);
    mapPhones(c, m, left);

    if (!c.categories.empty()) {
        m.category = withoutBreaks(c.categories[0]);
        setField(r.VENDORTYPE, m.category, "Category", left);
        std::string others;
        for (std::size_t i = 1; i < c.categories.size(); ++i)
            others += (others.empty() ? "" : ", ") + c.categories[i];
        left.add("Categories", others);
    }
    for (const auto& e : c.extras) left.add(e.label, e.value);

    // The note first, then each leftover as a line while there is room.
    std::string comments = c.note;
    if (!fits<300>(comments)) {
        m.comments = comments;
        std::string kept = m.comments.trimmed();
        std::string rest = comments.rfind(kept, 0) == 0 ? comments.substr(kept.size())
                                                        : std::string(comments.substr(
                                                              utf8Prefix(comments, 300).size()));
        m.cut.push_back("Comments past 300 characters: " + rest);
        comments = kept;
    }
    for (const auto& e : left.items) {
        std::string line = e.label + ": " + e.value;
        std::string candidate = comments.empty() ? line : comments + "\n" + line;
        if (fits<300>(candidate)) {
            comments.swap(candidate);
            ++m.moved;
        } else {
            m.cut.push_back(line);
        }
    }
    m.comments = comments;
}

}  // namespace exchange
