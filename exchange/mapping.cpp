#include "exchange/mapping.h"

#include <algorithm>
#include <cstring>

#include "exchange/detail_labels.h"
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

// A field of one line holds no line breaks: a break is a blank there.
std::string withoutBreaks(std::string s) {
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

// The values of a contact that have no field or do not fit theirs, in the
// order of the details.
// Each comes from a value at a place of the card (`at`); the parts of the
// names, the departments and the categories, which have no place, come
// first. The details keep the card's order, so that an export of them read
// in again gives them in the same order.
struct Leftovers {
    std::vector<Extra> items;
    long at = 0;
    void add(std::string label, std::string value) {
        if (trim(value).empty()) return;
        label = withoutBreaks(std::move(label));
        if (trim(label).empty()) label = "Detail";  // a label of control characters alone
        items.push_back({std::move(label), std::move(value), at});
    }
    std::vector<Extra> inCardOrder() {
        std::stable_sort(items.begin(), items.end(),
                         [](const Extra& a, const Extra& b) { return a.at < b.at; });
        for (auto& e : items) e.at = 0;
        return std::move(items);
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
    left.at = a.at;
    setField(r.ADDRESS, oneLine(a.street), "Street", left);
    std::string ext = oneLine(a.extended), box = oneLine(a.poBox);
    if (!ext.empty()) {
        setField(r.ADDRESS2, ext, "Street 2", left);
        left.add("PO box", box);
    } else {
        setField(r.ADDRESS2, box, "Street 2", left);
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
        left.add("Zip code", zip);
    left.add("Country", std::string(trim(a.country)));
    for (std::size_t i = 0; i < c.addresses.size(); ++i)
        if (i != chosen) {
            left.at = c.addresses[i].at;
            left.add(detailLabel("ADR", c.addresses[i].types), addressText(c.addresses[i]));
        }
    left.at = 0;
}

enum PhoneKind { kVoice, kFax, kMobile, kPager };

PhoneKind kindOf(const Phone& p) {
    if (has(p.types, "fax")) return kFax;
    if (has(p.types, "cell") || has(p.types, "mobile") || has(p.types, "iphone")) return kMobile;
    if (has(p.types, "pager")) return kPager;
    return kVoice;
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
            left.at = p.at;
            std::string stored, ext;
            if (!usPhone(p.number, stored, ext)) continue;
            if (ext.empty()) ext = p.extension;
            *slots[k] = rt::formatPicture(stored, pictureOf(fields[k]));
            placed[i] = true;
            if (!ext.empty()) {
                if (k == kVoice)
                    setField(r.EXTENSION, ext, "Extension", left);
                else
                    left.add(detailLabel("TEL", p.types) + " extension", ext);
            }
            break;
        }
    }
    // An extension kept apart from a number that is not there still has its
    // field: a card may give the extension alone.
    for (std::size_t i = 0; i < c.phones.size(); ++i) {
        const Phone& p = c.phones[i];
        left.at = p.at;
        if (placed[i]) continue;
        if (trim(p.number).empty() && kindOf(p) == kVoice && r.EXTENSION.blank() &&
            !p.extension.empty()) {
            setField(r.EXTENSION, p.extension, "Extension", left);
            continue;
        }
        left.add(detailLabel("TEL", p.types), phoneText(p));
    }
    left.at = 0;
}

// The first e-mail address of a card, else its first phone number.
std::string firstHandle(const Contact& c) {
    for (const auto& e : c.extras)
        if (e.label.rfind("E-mail", 0) == 0 && !trim(e.value).empty())
            return withoutBreaks(std::string(trim(e.value)));
    for (const auto& p : c.phones)
        if (!trim(p.number).empty()) return withoutBreaks(std::string(trim(p.number)));
    return {};
}

// Whether `text` holds `word` with no letter or digit of ASCII on either side.
bool showsWord(std::string_view text, std::string_view word) {
    auto inWord = [](char ch) { return isAsciiLetter(ch) || isDigit(ch); };
    for (std::size_t at = text.find(word); at != std::string_view::npos;
         at = text.find(word, at + 1)) {
        std::size_t end = at + word.size();
        if ((at == 0 || !inWord(text[at - 1])) && (end == text.size() || !inWord(text[end])))
            return true;
    }
    return false;
}

// The parts of the person's name that the name on the card does not show
// (a title, a middle name, a suffix), kept beside it.
void nameParts(const Contact& c, Leftovers& left) {
    const std::string fn(trim(c.formattedName));
    if (fn.empty()) return;
    const struct {
        const std::string& part;
        const char* label;
    } parts[] = {{c.prefix, "Name prefix"},
                 {c.given, "Given name"},
                 {c.additional, "Middle name"},
                 {c.family, "Family name"},
                 {c.suffix, "Name suffix"}};
    for (const auto& p : parts) {
        std::string t(trim(withoutBreaks(p.part)));
        if (!t.empty() && !showsWord(fn, t)) left.add(p.label, t);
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
    m.details.clear();
    m.cut.clear();
    m.details.clear();
    m.bad.clear();
    Leftovers left;
    CompanyRecord& r = m.record;

    std::string org = c.organization.empty() ? "" : std::string(trim(c.organization[0]));
    std::string person = personName(c);
    if (org.empty() && person.empty()) {
        // A card of an address or a number alone is named by it, as a
        // phone shows it.
        org = firstHandle(c);
        if (org.empty()) {
            m.bad = kNothingToName;
            return;
        }
    }
    if (!org.empty()) {
        setField(r.COMPANYNAME, org, "Company", left);
        if (!c.isOrganization && !person.empty() && person != org)
            setField(r.CONTACT, person, "Contact", left);
        // The name an organisation's card shows, when it is not the company's.
        else if (c.isOrganization && !person.empty() && person != org)
            left.add("Name", person);
    } else {
        setField(r.COMPANYNAME, person, "Company", left);
    }
    nameParts(c, left);
    for (std::size_t i = 1; i < c.organization.size(); ++i)
        left.add("Department", c.organization[i]);

    mapAddress(c, m, left);
    mapPhones(c, m, left);

    if (!c.categories.empty()) {
        // The category list gets the category as the company holds it, so
        // that the company's value is one of the list.
        std::string first = withoutBreaks(c.categories[0]);
        setField(r.VENDORTYPE, first, "Category", left);
        m.category = r.VENDORTYPE.trimmed();
        for (std::size_t i = 1; i < c.categories.size(); ++i) left.add("Category", c.categories[i]);
    }
    for (const auto& e : c.extras) {
        left.at = e.at;
        left.add(e.label, e.value);
    }
    left.at = 0;
    for (const auto& b : c.binary) m.cut.push_back(b);

    // The comments hold the note; a note longer than they are is kept whole
    // beside them.
    m.comments = c.note;
    if (!fits<300>(c.note)) left.add("Comments", c.note);
    m.details = left.inCardOrder();
    m.moved = static_cast<int>(m.details.size());
}

}  // namespace exchange
