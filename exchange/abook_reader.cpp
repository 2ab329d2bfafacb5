// The abook reader: the addressbook file, an ini-like text of one [N]
// section per contact (after a [format] section), each line "key=value".
// Lists (email, groups) are comma separated. A line that is neither a
// section, a key, a comment nor blank makes its contact bad.
#include <string>

#include "exchange/reader.h"
#include "exchange/text_util.h"

namespace exchange {

namespace {

// Turns the lines of an addressbook into contacts, one for each call of next. A section line, such
// as "[0]", opens a contact and also ends the one before it; it is then pushed back, so that the
// following call finds it again. Lines between sections are split at "=" and handed to take, which
// files each value in the contact or in its one address. A bad line does not stop the reading: the
// section is read to its end and reported once, and the caller can go on with the next contact.
bool isSection(std::string_view l, std::string& name) {
    l = trim(l);
    if (l.size() < 2 || l.front() != '[' || l.back() != ']') return false;
    name = std::string(trim(l.substr(1, l.size() - 2)));
    return true;
}

struct Labelled {
    const char* key;
    const char* label;
};
// Keys are compared after lower-casing, so they must be written in lower case here.
constexpr Labelled kExtras[] = {
    {"nick", "Nickname"},       {"url", "Web site"},      {"anniversary", "Anniversary"},
    {"custom1", "Custom 1"},    {"custom2", "Custom 2"},  {"custom3", "Custom 3"},
    {"custom4", "Custom 4"},    {"custom5", "Custom 5"},
};

class AbookReader : public ContactReader {
  public:
    explicit AbookReader(LineSource& in) : in_(in) {}

    // After kBad the contact may be half filled or still hold the previous one, so it must not be
    // used; calling again goes on with the next section.
    ReadResult next(Contact& c, ReadError& error) override {
        std::string phys, section;
        // Up to the next contact's section; the [format] section is skipped.
        while (true) {
            if (!in_.next(phys)) return ReadResult::kEnd;
            std::string_view l = trim(withoutLineEnd(phys));
            if (l.empty() || l[0] == '#') continue;
            if (isSection(l, section)) {
                if (section == "format") {
                    inFormat_ = true;
                    continue;
                }
                break;
            }
            // Settings of the form key=value are expected inside [format]; other text there is
            // reported like any stray line.
            if (inFormat_ && l.find('=') != std::string_view::npos) continue;
            error = {in_.lineNumber(), "a line outside any contact's section"};
            // Skips the whole run of stray lines, so that three of them before "[0]" give one
            // error, at the first, and not three.
            skipToSection();
            return ReadResult::kBad;
        }
        inFormat_ = false;
        c.clear();
        c.line = in_.lineNumber();
        Address adr;
        // 0 means no bad line so far. Only the first is kept, as the place to look at.
        long badAt = 0;
        std::string why;
        while (in_.next(phys)) {
            if (in_.cut()) {
                if (badAt == 0) {
                    badAt = in_.lineNumber();
                    why = "a line of more than 1 MiB";
                }
                // Goes on instead of returning: the rest of the section would otherwise meet the
                // next call as lines outside any section and be reported a second time.
                continue;
            }
            std::string_view l = trim(withoutLineEnd(phys));
            if (l.empty() || l[0] == '#') continue;
            std::string ignored;
            if (isSection(l, ignored)) {
                // Without this the next contact would lose its section line, and its values would
                // be taken for stray lines.
                in_.pushBack();
                break;
            }
            // The first "=" divides the line, so "custom1=a=b" gives the value "a=b". A line that
            // begins with "=" has no key and is bad, while "name=" is good and merely adds
            // nothing.
            std::size_t eq = l.find('=');
            if (eq == std::string_view::npos || eq == 0) {
                if (badAt == 0) {
                    badAt = in_.lineNumber();
                    why = "a line that is not key=value";
                }
                continue;
            }
            std::string key = lowerAscii(trim(l.substr(0, eq)));
            std::string value(trim(l.substr(eq + 1)));
            if (!validUtf8(key) || !validUtf8(value)) {
                if (badAt == 0) {
                    badAt = in_.lineNumber();
                    why = notUtf8("the line", l);
                }
                continue;
            }
            // The sizes are taken before the call so that the phones and extras it adds, perhaps
            // several from one line, can be given this line's number as their place.
            const Contact::Sizes before = c.sizes();
            take(key, value, c, adr);
            c.placeSince(before, in_.lineNumber());
        }
        if (badAt != 0) {
            error = {badAt, why};
            return ReadResult::kBad;
        }
        // The address is added only when some part was filled; a contact without one gets no empty
        // entry.
        if (!(adr.street.empty() && adr.extended.empty() && adr.city.empty() &&
              adr.region.empty() && adr.postalCode.empty() && adr.country.empty()))
            c.addresses.push_back(adr);
        return ReadResult::kContact;
    }

  private:
    // Leaves the section line unread for the next call. At the end of the source it just returns,
    // and that call then gives kEnd.
    void skipToSection() {
        std::string phys, name;
        while (in_.next(phys))
            if (isSection(withoutLineEnd(phys), name)) {
                in_.pushBack();
                return;
            }
    }

    // A repeated single value, such as name or city, replaces the earlier one; phones, e-mail
    // addresses, groups and other extras add up.
    static void take(const std::string& key, const std::string& value, Contact& c,
                     Address& adr) {
        if (value.empty()) return;
        if (key == "name") c.formattedName = value;
        else if (key == "email")
            for (auto& e : split(value, ",")) {
                std::string_view t = trim(e);
                if (!t.empty()) c.extras.push_back({"E-mail", std::string(t)});
            }
        else if (key == "address") adr.street = value;
        else if (key == "address2") adr.extended = value;
        else if (key == "city") adr.city = value;
        else if (key == "state") adr.region = value;
        else if (key == "zip") adr.postalCode = value;
        else if (key == "country") adr.country = value;
        else if (key == "workphone") c.phones.push_back({{"work", "voice"}, value, {}});
        else if (key == "phone") c.phones.push_back({{"home", "voice"}, value, {}});
        else if (key == "fax") c.phones.push_back({{"fax"}, value, {}});
        else if (key == "mobile") c.phones.push_back({{"cell"}, value, {}});
        else if (key == "notes") c.note = value;
        else if (key == "groups")
            for (auto& g : split(value, ",")) {
                std::string_view t = trim(g);
                // Empty items are dropped: "friends, ,work" gives two categories.
                if (!t.empty()) c.categories.emplace_back(t);
            }
        else {
            for (const auto& x : kExtras)
                if (key == x.key) {
                    c.extras.push_back({x.label, value});
                    return;
                }
            // An unknown key becomes its own label, so its value is kept.
            c.extras.push_back({key, value});
        }
    }

    // Held by reference, so the source must outlive the reader.
    LineSource& in_;
    // Kept between calls, because a stray line inside [format] makes next return before that
    // section is over.
    bool inFormat_ = false;
};

}  // namespace

std::unique_ptr<ContactReader> makeAbookReader(LineSource& in) {
    return std::make_unique<AbookReader>(in);
}

}  // namespace exchange
