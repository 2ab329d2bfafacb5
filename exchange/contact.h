// A contact as the readers deliver it and the mapping takes it: the parts of
// a card that a company record can hold, in the card's own terms, plus every
// other value of the card as a label and a text (labelled as the details
// are, exchange/detail_labels.h). All text is UTF-8.
#pragma once

#include <string>
#include <vector>

namespace exchange {

struct Address {
    std::vector<std::string> types;  // lower case: "work", "home", ...
    std::string poBox, extended, street, city, region, postalCode, country;
    long at = 0;  // the place of the value among the card's, for the order of the details
};

struct Phone {
    std::vector<std::string> types;  // lower case: "work", "voice", "fax", "cell", ...
    std::string number;
    std::string extension;  // when the source keeps it apart from the number
    long at = 0;
};

// A value with no place of its own: an email address, a URL, a title ...
struct Extra {
    std::string label, value;
    long at = 0;
};

struct Contact {
    long line = 0;  // where the card or row begins in its file
    std::string formattedName;
    std::string family, given, additional, prefix, suffix;
    std::vector<std::string> organization;  // the name, then its units
    bool isOrganization = false;            // the card names no person
    std::vector<Address> addresses;
    std::vector<Phone> phones;
    std::vector<std::string> categories;
    std::string note;
    std::vector<Extra> extras;
    // What the card holds that is no text (a photo, a logo, a sound, a key;
    // a photo's address in a CSV file): left out, named as the card names it.
    std::vector<std::string> binary;

    void clear() { *this = Contact{}; }
    // Gives the values added since the sizes `before` took the place `at`.
    struct Sizes {
        std::size_t addresses, phones, extras;
    };
    Sizes sizes() const { return {addresses.size(), phones.size(), extras.size()}; }
    void placeSince(const Sizes& before, long at) {
        for (std::size_t i = before.addresses; i < addresses.size(); ++i) addresses[i].at = at;
        for (std::size_t i = before.phones; i < phones.size(); ++i) phones[i].at = at;
        for (std::size_t i = before.extras; i < extras.size(); ++i) extras[i].at = at;
    }
};

}  // namespace exchange
