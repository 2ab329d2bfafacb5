// The mapping from a card to a company, one case a rule: which values fill
// the record's fields, which go into the comments as "Label: value" lines,
// and what is cut when even the comments have no room. Every field a case
// does not name must stay blank.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "exchange/mapping.h"
#include "tests/exchange/exchange_fixture.h"

namespace {

using exchange::Format;
using exchange::Mapped;

// Looks a record field up by its name, so a case can list its expectations as plain text. Values
// come back trimmed, so the comparison does not depend on blanks around them. An unknown name
// records a failure but does not stop the test, and yields an empty string. A new field needs a
// line here and its name in kFields.
std::string field(const CompanyRecord& r, const std::string& name) {
    if (name == "COMPANYNAME") return r.COMPANYNAME.trimmed();
    if (name == "CONTACT") return r.CONTACT.trimmed();
    if (name == "ADDRESS") return r.ADDRESS.trimmed();
    if (name == "ADDRESS2") return r.ADDRESS2.trimmed();
    if (name == "CITY") return r.CITY.trimmed();
    if (name == "STATE") return r.STATE.trimmed();
    if (name == "ZIPCODE") return r.ZIPCODE.trimmed();
    if (name == "VPHONE") return r.VPHONE.trimmed();
    if (name == "FPHONE") return r.FPHONE.trimmed();
    if (name == "MPHONE") return r.MPHONE.trimmed();
    if (name == "PAGER") return r.PAGER.trimmed();
    if (name == "VENDORTYPE") return r.VENDORTYPE.trimmed();
    if (name == "EXTENSION") return r.EXTENSION.trimmed();
    ADD_FAILURE() << "no field " << name;
    return {};
}

// The names the table test walks for each case. Because the loop runs over this list and not over
// the case's own map, a value that lands in the wrong field is caught even where the case says
// nothing about that field.
const char* const kFields[] = {"COMPANYNAME", "CONTACT", "ADDRESS", "ADDRESS2", "CITY",
                               "STATE",       "ZIPCODE", "VPHONE",  "FPHONE",   "MPHONE",
                               "PAGER",       "VENDORTYPE", "EXTENSION"};

// One row of the table: a card and what the mapping must make of it. The name is only a label for
// the failure message.
struct Case {
    const char* name;
    const char* card;  // the lines between BEGIN:VCARD and END:VCARD
    // Expected values by field name, spelled as in kFields. A field left out here is compared with
    // an empty string.
    std::map<std::string, std::string> fields;
    // The whole expected comments text, compared in one piece, so the order of its lines matters
    // as well as their words.
    const char* comments;
    // How many values found no room even in the comments. The rows below leave it at 0, so a row
    // that overflows by accident fails.
    std::size_t cut = 0;
};

const std::string kLongNote(290, 'n');

// Some values change shape on the way: the zip 12207 is stored as "12207-", with the hyphen of the
// longer form but no digits after it, while 62701-1234 stays whole. A value too long for its field
// appears twice, cut in the field and whole in the comments: extension 123456 gives 12345 and
// "Extension: 123456". In the row on controls the literals are split after \x7f and \x07 because a
// hex escape in C++ takes in every hex digit that follows, and the next letter is an e.
const Case kCases[] = {
    {"ORG is the company, FN the contact, a unit goes to the comments",
     "ORG:Acme Corp;Sales\nFN:John Smith",
     {{"COMPANYNAME", "Acme Corp"}, {"CONTACT", "John Smith"}},
     "Department: Sales"},
    {"without ORG the person's name is the company",
     "FN:Jane Roe\nN:Roe;Jane;;;",
     {{"COMPANYNAME", "Jane Roe"}},
     ""},
    {"without FN the contact is N composed",
     "N:Smith;John;;Dr.;\nORG:Acme",
     {{"COMPANYNAME", "Acme"}, {"CONTACT", "Dr. John Smith"}},
     ""},
    {"a card of the company itself names no contact",
     "KIND:org\nFN:Acme\nORG:Acme",
     {{"COMPANYNAME", "Acme"}},
     ""},
    {"the first work address, its PO box, country and the other address",
     "ORG:Acme\nADR;TYPE=home:;;1 Home Rd;Homeville;OH;44101;\n"
     "ADR;TYPE=work:PO Box 7;Suite 5;1 Main St;Springfield;IL;62701-1234;USA",
     {{"COMPANYNAME", "Acme"}, {"ADDRESS", "1 Main St"}, {"ADDRESS2", "Suite 5"},
      {"CITY", "Springfield"}, {"STATE", "IL"}, {"ZIPCODE", "62701-1234"}},
     "PO box: PO Box 7\nCountry: USA\nHome address: 1 Home Rd, Homeville, OH 44101"},
    {"the PO box is the 2nd address when there is no extended address; a state's name",
     "ORG:Acme\nADR:PO Box 9;;1 State St;Albany;New York;12207;",
     {{"COMPANYNAME", "Acme"}, {"ADDRESS", "1 State St"}, {"ADDRESS2", "PO Box 9"},
      {"CITY", "Albany"}, {"STATE", "NY"}, {"ZIPCODE", "12207-"}},
     ""},
    {"a region longer than 2 and a postal code of another country",
     "ORG:Acme\nADR;TYPE=work:;;10 Downing St;London;Greater London;SW1A 2AA;United Kingdom",
     {{"COMPANYNAME", "Acme"}, {"ADDRESS", "10 Downing St"}, {"CITY", "London"}},
     "State: Greater London\nZip: SW1A 2AA\nCountry: United Kingdom"},
    {"five digits are no US zip in another country",
     "ORG:Acme\nADR:;;Unter den Linden 1;Berlin;;10117;Germany",
     {{"COMPANYNAME", "Acme"}, {"ADDRESS", "Unter den Linden 1"}, {"CITY", "Berlin"}},
     "Zip: 10117\nCountry: Germany"},
    {"one phone of each kind, the extension apart",
     "ORG:Acme\nTEL;TYPE=WORK,VOICE:(212) 555-1234 x12\nTEL;TYPE=FAX:212.555.9876\n"
     "TEL;TYPE=CELL:+1 646 555 0000\nTEL;TYPE=PAGER:1-800-555-0199",
     {{"COMPANYNAME", "Acme"}, {"VPHONE", "(212) 555-1234"}, {"EXTENSION", "12"},
      {"FPHONE", "(212) 555-9876"}, {"MPHONE", "(646) 555-0000"}, {"PAGER", "(800) 555-0199"}},
     ""},
    {"a work phone before a home phone; a second phone of a kind goes to the comments",
     "ORG:Acme\nTEL;TYPE=HOME:212-555-0001\nTEL;TYPE=WORK:212-555-0002\n"
     "TEL;TYPE=CELL:646-555-0003\nTEL;TYPE=CELL:646-555-0004",
     {{"COMPANYNAME", "Acme"}, {"VPHONE", "(212) 555-0002"}, {"MPHONE", "(646) 555-0003"}},
     "Home phone: 212-555-0001\nMobile: 646-555-0004"},
    {"a number that is not a US number is kept as text, never squeezed",
     "ORG:Acme\nTEL;TYPE=WORK:+44 20 7946 0958\nTEL;TYPE=VOICE:555-1234\nTEL:1-800-FLOWERS",
     {{"COMPANYNAME", "Acme"}},
     "Work phone: +44 20 7946 0958\nPhone: 555-1234\nPhone: 1-800-FLOWERS"},
    {"a tel: URI with its extension",
     "ORG:Acme\nTEL;VALUE=uri;TYPE=\"work,voice\":tel:+1-212-555-1234;ext=5",
     {{"COMPANYNAME", "Acme"}, {"VPHONE", "(212) 555-1234"}, {"EXTENSION", "5"}},
     ""},
    {"an extension longer than its field",
     "ORG:Acme\nTEL;TYPE=WORK:212-555-1234 ext. 123456",
     {{"COMPANYNAME", "Acme"}, {"VPHONE", "(212) 555-1234"}, {"EXTENSION", "12345"}},
     "Extension: 123456"},
    {"the first category, cut to the company's 20 characters; the others",
     "ORG:Acme\nCATEGORIES:Restaurant Equipment Suppliers,Food",
     {{"COMPANYNAME", "Acme"}, {"VENDORTYPE", "Restaurant Equipment"}},
     "Category: Restaurant Equipment Suppliers\nCategories: Food"},
    {"the note, then what has no field",
     "ORG:Acme\nNOTE:Call before noon\\, not after\nEMAIL:info@acme.example\n"
     "URL:https://acme.example\nTITLE:Buyer\nX-ABUID:5AD3-11EE",
     {{"COMPANYNAME", "Acme"}},
     "Call before noon, not after\nEmail: info@acme.example\nURL: https://acme.example\n"
     "Title: Buyer"},
    {"every letter of Korean, Greek and Polish names; widths count characters",
     "ORG:최유림 무역\nFN:Αικατερίνη Παπαδοπούλου\n"
     "ADR;TYPE=work:;;ul. Piotrkowska 1;Łódź;;90-001;Polska",
     {{"COMPANYNAME", "최유림 무역"},
      {"CONTACT", "Αικατερίνη Παπαδοπού"},  // 20 of its 23 letters
      {"ADDRESS", "ul. Piotrkowska 1"},
      {"CITY", "Łódź"}},
     "Contact: Αικατερίνη Παπαδοπούλου\nZip: 90-001\nCountry: Polska"},
    {"a name written with a combining accent is one letter of its field",
     "ORG:Cafe\u0301 de la Gare\nFN:Ame\u0301lie Poulain-Dufre",  // 20 letters in NFC, 21 before
     {{"COMPANYNAME", "Café de la Gare"}, {"CONTACT", "Amélie Poulain-Dufre"}},
     ""},
    {"controls are dropped from every field, a tab is a blank",
     "ORG:Bad\x1b[2JCo\b\bX\nFN:Jo\x7f" "e\tRo\xc2\x9b\x07" "e\nTITLE:Bu\x1byer",
     {{"COMPANYNAME", "Bad[2JCoX"}, {"CONTACT", "Joe Roe"}},
     "Title: Buyer"},
    {"the note keeps its line breaks and loses its controls",
     "ORG:Acme\nNOTE:Line \x1b[31mone\\nLine\x07 two\\n\xc2\x9b\xc2\x85three",
     {{"COMPANYNAME", "Acme"}},
     "Line [31mone\nLine two\nthree"},
    {"a name past its width is cut in its field and kept whole in the comments",
     "ORG:The Very Long Company Name Incorporated\nFN:Bartholomew Fitzgerald-Smythe",
     {{"COMPANYNAME", "The Very Long Company Name Inc"}, {"CONTACT", "Bartholomew Fitzgera"}},
     "Company: The Very Long Company Name Incorporated\n"
     "Contact: Bartholomew Fitzgerald-Smythe"},
};

// Sends each card through the real vCard reader before mapping it, so a row also relies on the
// reader splitting and unescaping its lines. An ASSERT that fails leaves the whole function and
// the later rows do not run; an EXPECT that fails lets the loop go on.
TEST(Mapping, EachRuleOfTheTable) {
    for (const Case& c : kCases) {
        // Adds the row's name to failures inside the loop, which would otherwise all point at the
        // same few lines.
        SCOPED_TRACE(c.name);
        auto got = kemtest::readAll(Format::kVcard, std::string("BEGIN:VCARD\nVERSION:3.0\n") +
                                                        c.card + "\nEND:VCARD\n");
        ASSERT_EQ(got.errors.size(), 0u);
        // Must stop here on a mismatch, since contacts[0] is read next.
        ASSERT_EQ(got.contacts.size(), 1u);
        Mapped m;
        exchange::mapContact(got.contacts[0], m);
        // An empty text means the mapping accepted the contact.
        EXPECT_EQ(m.bad, "");
        for (const char* f : kFields) {
            auto it = c.fields.find(f);
            EXPECT_EQ(field(m.record, f), it == c.fields.end() ? "" : it->second) << f;
        }
        EXPECT_EQ(m.comments.trimmed(), c.comments);
        EXPECT_EQ(m.cut.size(), c.cut);
    }
}

// Fills the contact by hand instead of reading a card, so that the lengths around the limit of 300
// characters are exact.
TEST(Mapping, WhatFindsNoRoomInTheCommentsIsListedAsCut) {
    exchange::Contact c;
    c.organization = {"Acme"};
    // 310 characters are 10 more than fit: the first 300 stay, the last 10 are reported in cut,
    // and the email after them finds no room at all.
    c.note = std::string(310, 'n');
    c.extras = {{"Email", "info@acme.example"}};
    Mapped m;
    exchange::mapContact(c, m);
    EXPECT_EQ(m.comments.trimmed(), std::string(300, 'n'));
    ASSERT_EQ(m.cut.size(), 2u);
    EXPECT_EQ(m.cut[0], "Comments past 300 characters: " + std::string(10, 'n'));
    EXPECT_EQ(m.cut[1], "Email: info@acme.example");
    // The note does not count as moved, and the email was cut, so the count stays 0.
    EXPECT_EQ(m.moved, 0);

    // A line that fits is still taken after one that did not.
    c.note = std::string(280, 'n');
    // After 280 characters and a line end, 19 are left. The URL line needs 40 and is cut; "Title:
    // Buyer" needs 12 and goes in.
    c.extras = {{"URL", "https://a-long-address.example/path"}, {"Title", "Buyer"}};
    // The same m is used again on purpose of the checks below: they hold only if mapContact clears
    // the comments, the cut list and the count of the call before.
    exchange::mapContact(c, m);
    EXPECT_EQ(m.comments.trimmed(), std::string(280, 'n') + "\nTitle: Buyer");
    ASSERT_EQ(m.cut.size(), 1u);
    EXPECT_EQ(m.cut[0], "URL: https://a-long-address.example/path");
    EXPECT_EQ(m.moved, 1);
}

// A phone number alone is not enough to make a company. The refusal is given as a text in bad,
// which is empty for a contact that can be used.
TEST(Mapping, ACardWithoutAnyNameCannotBeACompany) {
    exchange::Contact c;
    // One phone, with its types, its number as written and an empty third member.
    c.phones = {{{"work"}, "212-555-1234", {}}};
    Mapped m;
    exchange::mapContact(c, m);
    EXPECT_EQ(m.bad, "the card names neither a company nor a person");
}

}  // namespace
