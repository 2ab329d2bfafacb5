// Folded text: what a search compares. Capitals and small letters are one
// (full case folding: "ß" is "ss"), accents and other combining marks are
// dropped ("Müller" is "muller", "Ångström" is "angstrom"), and the result
// is in NFC. Text goes in and comes out as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace rt {

// The folded form of the text, appended to `out`.
void appendFolded(std::string_view utf8, std::string& out);
std::string folded(std::string_view utf8);

// The identity of the folding: changes when ICU's Unicode data does, so
// that what was folded by another version is folded again.
std::string foldingVersion();

}  // namespace rt
