// The labels of a company's details and the vCard properties that carry
// them, one table for both ways: the readers label the detail a property
// becomes by it, and the vCard export writes a detail as the property its
// label names, so that an export read in again gives the same labels.
//
//   EMAIL;TYPE=work  <->  "E-mail (work)"     TEL;TYPE=cell  <->  "Mobile"
//   URL              <->  "Web site"          ADR;TYPE=home  <->  "Address (home)"
//
// A property the table does not know is labelled by its name ("X-FOO",
// "EXPERTISE"). A label the table does not know goes out as an X- property
// named after it, with the label itself in an X-LABEL parameter unless the
// name says it already ("Custom 1" is X-CUSTOM-1;X-LABEL="Custom 1", "X-FOO"
// is X-FOO), and an X-LABEL parameter names the label when the card is read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "exchange/contact.h"

namespace exchange {

// The label of a property: `name` upper case without its group, `types`
// lower case as its TYPE parameters give them. Of the types only "work" and
// "home" show, and for TEL its kind (fax, cell, pager ...).
std::string detailLabel(std::string_view name, const std::vector<std::string>& types);

// The property a label goes out as: its name, its TYPE values, and the
// X-LABEL text when the name alone does not give the label back.
struct DetailProperty {
    std::string name;
    std::vector<std::string> types;
    std::string label;
};
DetailProperty detailProperty(std::string_view label);

// A detail as one vCard 4.0 content line, unfolded and without its line
// end: "EMAIL;TYPE=work:jo@acme.example", an address as the street of an
// ADR ("ADR;TYPE=home:;;1 Home Rd\, Homeville;;;;"), a birthday that is not
// a date as text.
std::string detailLine(const Extra& detail);

// Undoes the circumflex escapes of a parameter value (^n, ^' and ^^), which
// is how a parameter holds a line end or a double quote.
std::string unescapeParameter(std::string_view value);

}  // namespace exchange
