// The mapping between a contact and a company record. A contact's company
// (ORG, else the person's name, else its first e-mail address or phone
// number), its contact person, its first work address (else the first), one
// phone of each kind and its first category fill the record; the note is
// the comments; every other value, and the whole text of every value that
// does not fit its field or its pattern, becomes a detail of the company,
// labelled as exchange/detail_labels.h says. Nothing is squeezed into a
// pattern: a phone number or zip code that does not fit it is kept as text
// in the details. Only binary data is left out, and listed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/data_files.h"
#include "exchange/contact.h"

namespace exchange {

struct Mapped {
    CompanyRecord record;
    rt::Fixed<300> comments;
    std::string category;  // the first category as the company holds it
    int moved = 0;         // values that went into the details
    // The company's details: every value that has no field or does not fit
    // one, as (label, value), stored with the company.
    std::vector<Extra> details;
    std::vector<std::string> cut;  // the binary data left out, as the card names it
    std::string bad;       // why the contact cannot be a company at all
};

// The reason a card cannot be a company.
inline constexpr const char* kNothingToName =
    "nothing on the card can name a company (no company, person, e-mail address or "
    "phone number)";

// Maps `c` into `out` (the record cleared first). A contact without a
// company or a person is named by its first e-mail address, else its first
// phone number; one with none of them sets `bad` instead.
void mapContact(const Contact& c, Mapped& out);

// The stored form of a US phone number ("(212) 555-1234"), with the
// extension apart. False for anything else: another country's number, too
// few or too many digits, letters.
bool usPhone(std::string_view text, std::string& stored, std::string& extension);
// The stored form of a US zip code of 5 or 9 digits ("44101-    ", "44101-2345").
bool usZip(std::string_view text, std::string& stored);
// A state's two-letter code from a two-letter region or a US state's name.
bool stateCode(std::string_view region, std::string& code);

// A value fits a field of N characters when assigning it cuts nothing but
// trailing blanks: the field then holds what a field wide enough for the
// whole value holds. Past 4 bytes a character of that width, a value has
// more characters than any field.
template <std::size_t N>
bool fits(std::string_view value) {
    constexpr std::size_t kWide = 1024;
    static_assert(N < kWide);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    if (value.size() <= N) return true;  // no more characters than bytes
    if (value.size() > 4 * kWide) return false;
    rt::Fixed<N> field(value);
    rt::Fixed<kWide> whole(value);
    return field.trimmed() == whole.trimmed();
}

}  // namespace exchange
