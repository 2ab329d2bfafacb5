// Small file declarations for the driver's tests: a people file with a
// duplicate-allowing name key and a unique code key, and a memo.
#pragma once

#include <string>
#include <vector>

#include "runtime/files/driver.h"
#include "runtime/text/fixed.h"

namespace kemtest {

struct PersonRecord {
    rt::Fixed<12> NAME;
    rt::Fixed<6> CODE;
};

extern PersonRecord PER;
extern rt::Fixed<40> PER_NOTES;
extern const rt::FileDecl PEOPLE;
extern const rt::KeyDecl& PER_BYNAME;  // duplicates allowed
extern const rt::KeyDecl& PER_BYCODE;  // unique

// The same file keeping details of each person.
extern std::vector<rt::DetailLine> PER_DETAILS;
extern const rt::FileDecl PEOPLE_WITH_DETAILS;

// The same file declared with one field more, and with one key fewer.
extern const rt::FileDecl PEOPLE_MORE_FIELDS;
extern const rt::FileDecl PEOPLE_FEWER_KEYS;

// Fills the buffer and adds the record; returns its record number (0 when
// the add failed).
std::uint32_t addPerson(rt::Driver& d, const std::string& name, const std::string& code,
                        const std::string& notes = "");

}  // namespace kemtest
