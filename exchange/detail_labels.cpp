/*
 * Turns the label of a detail into a vCard property and back, and writes the finished property
 * line. For writing, detailLine asks detailProperty for name, types and, where needed, the
 * original label, then picks the escaping that suits the value. detailProperty calls detailLabel,
 * the reading direction, to learn whether the label would come back unchanged. Both directions
 * walk kRows from the top, so the order of its rows decides the result. The tables are constant
 * and nothing is kept between calls.
 */
#include "exchange/detail_labels.h"

#include <algorithm>

#include "exchange/text_util.h"

namespace exchange {

namespace {

struct Row {
    const char* property;
    const char* kind;  // of a TEL: the type that says what it is
    const char* label;
};

// The first row of a label is the property it is written as; a later row
// with the same label is only read (the older exporters' names, and AGENT
// and MAILER, which vCard 4.0 no longer has).
constexpr Row kRows[] = {
    {"EMAIL", nullptr, "E-mail"},
    {"URL", nullptr, "Web site"},
    {"ADR", nullptr, "Address"},
    {"TEL", "voice", "Phone"},
    {"TEL", "fax", "Fax"},
    {"TEL", "cell", "Mobile"},
    {"TEL", "pager", "Pager"},
    {"TEL", "video", "Video phone"},
    {"TEL", "textphone", "Textphone"},
    {"TEL", "text", "Text messages"},
    {"BDAY", nullptr, "Birthday"},
    {"ANNIVERSARY", nullptr, "Anniversary"},
    {"NICKNAME", nullptr, "Nickname"},
    {"TITLE", nullptr, "Title"},
    {"ROLE", nullptr, "Role"},
    {"IMPP", nullptr, "Messaging"},
    {"GENDER", nullptr, "Gender"},
    {"LANG", nullptr, "Language"},
    {"TZ", nullptr, "Time zone"},
    {"GEO", nullptr, "Location"},
    {"RELATED", nullptr, "Related"},
    {"MEMBER", nullptr, "Member"},
    {"X-AGENT", nullptr, "Agent"},
    {"AGENT", nullptr, "Agent"},
    {"X-MAILER", nullptr, "Mailer"},
    {"MAILER", nullptr, "Mailer"},
    {"X-SKYPE", nullptr, "Skype"},
    {"X-SKYPE-USERNAME", nullptr, "Skype"},
    {"X-AIM", nullptr, "AIM"},
    {"X-JABBER", nullptr, "Jabber"},
    {"X-ICQ", nullptr, "ICQ"},
    {"X-MSN", nullptr, "MSN"},
    {"X-YAHOO", nullptr, "Yahoo"},
    {"X-GOOGLE-TALK", nullptr, "Google Talk"},
    {"X-GTALK", nullptr, "Google Talk"},
    {"X-TWITTER", nullptr, "Twitter"},
};

// Other names people give those labels in the details window: written as
// the property of the label they stand for, with their own as its X-LABEL.
struct Synonym {
    const char* name;
    const char* label;
};
// Compared with the whole label, ignoring case, so a name with a place needs its own entry: "work
// email" is found, while "Email (work)" is not and becomes X-EMAIL-WORK. Each label on the right
// must resolve to a row of kRows once its place is taken off.
constexpr Synonym kSynonyms[] = {
    {"email", "E-mail"},         {"e-mail address", "E-mail"}, {"email address", "E-mail"},
    {"mail", "E-mail"},          {"url", "Web site"},          {"web", "Web site"},
    {"website", "Web site"},     {"web page", "Web site"},     {"homepage", "Web site"},
    {"home page", "Web site"},   {"telephone", "Phone"},       {"tel", "Phone"},
    {"cell", "Mobile"},          {"cell phone", "Mobile"},     {"mobile phone", "Mobile"},
    {"date of birth", "Birthday"}, {"birth date", "Birthday"},
    {"work email", "E-mail (work)"},   {"work e-mail", "E-mail (work)"},
    {"home email", "E-mail (home)"},   {"home e-mail", "E-mail (home)"},
    {"work phone", "Phone (work)"},    {"home phone", "Phone (home)"},
    {"work fax", "Fax (work)"},        {"home fax", "Fax (home)"},
    {"work mobile", "Mobile (work)"},  {"home mobile", "Mobile (home)"},
    {"work address", "Address (work)"}, {"home address", "Address (home)"},
};

// What a phone is, from its types: the first of these it has, else voice.
constexpr const char* kTelKinds[] = {"fax", "cell", "pager", "video", "textphone", "text"};

// The types that show in a label, as " (work)".
constexpr const char* kPlaces[] = {"work", "home"};

bool has(const std::vector<std::string>& types, std::string_view t) {
    return std::find(types.begin(), types.end(), t) != types.end();
}

std::string telKind(const std::vector<std::string>& types) {
    if (has(types, "mobile") || has(types, "iphone")) return "cell";
    for (const char* k : kTelKinds)
        if (has(types, k)) return k;
    return "voice";
}

// Tells whether a label can stand as a property name unchanged: "X-CUSTOM-1" can, "X-Custom"
// cannot and goes through xName.
bool propertyName(std::string_view s) {
    if (s.size() < 3 || s.substr(0, 2) != "X-") return false;
    for (char c : s)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return s.back() != '-';
}

// "Custom 1" -> "X-CUSTOM-1": ASCII letters and digits, a hyphen for any
// run of others.
std::string xName(std::string_view label) {
    std::string out = "X-";
    bool gap = false;
    std::string up = upperAscii(label);
    if (up.rfind("X-", 0) == 0) up.erase(0, 2);  // "X-Custom" is X-CUSTOM
    for (char c : up) {
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            // The hyphen waits for the next kept character, so separators at either end leave
            // none: "(Cell) #2" gives X-CELL-2.
            if (gap && out.size() > 2) out += '-';
            gap = false;
            out += c;
        } else {
            gap = true;
        }
    }
    // A label without ASCII letters or digits still needs a valid name. Several labels may share
    // it; the X-LABEL that detailProperty adds keeps them apart.
    return out.size() > 2 ? out : "X-DETAIL";
}

// Looks at the characters only, not at whether the day exists. A leading hyphen is let through for
// dates without a year, as "--0412"; "12 May 1970" fails at its space and is written as text.
bool isDate(std::string_view v) {
    if (v.empty() || !(v[0] == '-' || (v[0] >= '0' && v[0] <= '9'))) return false;
    for (char c : v)
        if (!((c >= '0' && c <= '9') || c == '-' || c == 'T' || c == ':' || c == 'Z' || c == '+'))
            return false;
    return true;
}

// Carriage returns are dropped, so CRLF and a bare line feed both end up as one escaped line
// break.
std::string escapedText(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        char c = v[i];
        if (c == '\\' || c == ',' || c == ';') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c != '\r') {
            out += c;
        }
    }
    return out;
}

// A URI is not text: only a line end, which no URI holds, is escaped.
std::string escapedUri(std::string_view v) {
    std::string out;
    for (char c : v) {
        if (c == '\n')
            out += "\\n";
        else if (c != '\r')
            out += c;
    }
    return out;
}

// A quoted parameter value cannot hold a double quote or a line break, so both are written with a
// caret, and the caret itself is doubled to keep the result reversible by unescapeParameter.
std::string quotedParameter(std::string_view v) {
    std::string out = "\"";
    for (char c : v) {
        if (c == '^')
            out += "^^";
        else if (c == '"')
            out += "^'";
        else if (c == '\n')
            out += "^n";
        else if (c != '\r')
            out += c;
    }
    return out + "\"";
}

}  // namespace

// Names and types are compared exactly, types in lower case. Places follow the order of kPlaces,
// not that of the types: TEL with home, work and fax gives "Fax (work, home)". A name without a
// row is its own label.
std::string detailLabel(std::string_view name, const std::vector<std::string>& types) {
    const std::string kind = name == "TEL" ? telKind(types) : "";
    for (const Row& r : kRows) {
        if (name != r.property || (r.kind && kind != r.kind)) continue;
        std::string label = r.label, places;
        for (const char* p : kPlaces)
            if (has(types, p)) places += (places.empty() ? "" : ", ") + std::string(p);
        if (!places.empty()) label += " (" + places + ")";
        return label;
    }
    return std::string(name);
}

DetailProperty detailProperty(std::string_view label) {
    DetailProperty p;
    std::string_view named = label;
    // Only the lookup name changes; label keeps what the user typed for the comparison at the end.
    // "Work Email" is looked up as "E-mail (work)" and becomes EMAIL with type work and X-LABEL
    // "Work Email".
    for (const Synonym& syn : kSynonyms)
        if (equalsIgnoreCase(label, syn.name)) named = syn.label;
    std::string_view base = named;
    std::vector<std::string> places;
    if (std::size_t open = named.rfind(" (");
        open != std::string_view::npos && named.back() == ')') {
        // The 3 covers the space and both parentheses: in "Phone (work)" open is 5 and the size
        // 12, which leaves the 4 characters of "work".
        std::vector<std::string> given =
            split(named.substr(open + 2, named.size() - open - 3), ", ");
        bool all = !given.empty();
        for (const auto& n : given)
            if (std::find(std::begin(kPlaces), std::end(kPlaces), n) == std::end(kPlaces))
                all = false;
        // One unknown place keeps the parentheses in the base, so "Phone (car)" matches no row and
        // becomes X-PHONE-CAR instead of losing "car".
        if (all) {
            base = named.substr(0, open);
            places = given;
        }
    }
    for (const Row& r : kRows) {
        if (!equalsIgnoreCase(base, r.label)) continue;
        p.name = r.property;
        p.types = places;
        if (r.kind) p.types.emplace_back(r.kind);
        // Stopping at the first match makes "Agent" X-AGENT rather than the AGENT row below it.
        break;
    }
    if (p.name.empty()) {
        p.types.clear();
        p.name = propertyName(label) ? std::string(label) : xName(label);
    }
    // X-LABEL is added only if reading would give another label. "E-mail" needs none; "e-mail" and
    // "Phone (home, work)" do, since they would return as "E-mail" and "Phone (work, home)".
    if (detailLabel(p.name, p.types) != label) p.label.assign(label);
    return p;
}

// Returns the line without a line end: "Fax (work)" with value 555 0100 gives
// TEL;TYPE=work,fax:555 0100.
std::string detailLine(const Extra& detail) {
    const DetailProperty p = detailProperty(detail.label);
    std::string out = p.name;
    if (!p.types.empty()) {
        out += ";TYPE=";
        for (std::size_t i = 0; i < p.types.size(); ++i) out += (i ? "," : "") + p.types[i];
    }
    if (!p.label.empty()) out += ";X-LABEL=" + quotedParameter(p.label);
    const std::string& v = detail.value;
    // ADR has seven parts split by semicolons; the whole address goes into the third, the street.
    // Escaping its own semicolons keeps the count at seven.
    if (p.name == "ADR") return out + ":;;" + escapedText(v) + ";;;;";
    if ((p.name == "BDAY" || p.name == "ANNIVERSARY") && !isDate(v))
        return out + ";VALUE=text:" + escapedText(v);
    // Backslashes would alter a URI, so the comma in geo:48.2,16.3 must stay bare.
    for (const char* uri : {"URL", "IMPP", "GEO", "MEMBER", "RELATED"})
        if (p.name == uri) return out + ":" + escapedUri(v);
    return out + ":" + escapedText(v);
}

std::string unescapeParameter(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '^' && i + 1 < value.size()) {
            char c = value[i + 1];
            if (c == 'n' || c == '\'' || c == '^') {
                out += c == 'n' ? '\n' : c == '\'' ? '"' : '^';
                // Skipping the second character keeps it from starting a new pair: "^^n" gives
                // "^n", not a caret and a line break. An unknown pair or a final caret is copied
                // as it stands.
                ++i;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

}  // namespace exchange
