// The mapping from a card to a company, one case a rule, each a small file
// of its format imported into an empty folder: which values fill the
// record's fields, which are kept beside them as (label, value) details, what
// the category and city lists get, what is left out (binary data alone,
// named in the report) and which cards are bad. Every field a case does not
// name must stay blank.
#include <gtest/gtest.h>
#include <unicode/unistr.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "exchange/detail_labels.h"
#include "exchange/mapping.h"
#include "tests/exchange/exchange_fixture.h"

namespace {

using exchange::Format;
using exchange::Mapped;

// The value is trimmed so a case can state it without the field's padding. A name with no branch
// here fails the test through ADD_FAILURE and yields an empty string, so the loop goes on to the
// next field. A record field to be checked needs both a branch here and an entry in kFields.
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

// The check of a case walks this list and looks each name up in the case, not the other way round.
// That is what makes an unnamed field count as expected blank, and it also means a name in a case
// takes effect only when it stands in this list too.
const char* const kFields[] = {"COMPANYNAME", "CONTACT", "ADDRESS", "ADDRESS2", "CITY",
                               "STATE",       "ZIPCODE", "VPHONE",  "FPHONE",   "MPHONE",
                               "PAGER",       "VENDORTYPE", "EXTENSION"};

using Lines = std::vector<std::string>;

// How the case's file is written.
enum class Bytes { kAsGiven, kUtf16Le, kUtf16Be };

// The table fills this by position, so members with defaults can be dropped only from the end. A
// CSV case without left-out data still has to write an empty list for leftOut before it can give
// its format, and a new member belongs at the end, or every entry has to be gone through.
struct Case {
    const char* name;
    // The bytes reach the file as they stand here unless the case asks for UTF-16, so a text may
    // hold bytes that are not UTF-8, such as \xFC for an encoding case.
    const char* text;  // a vCard's lines between BEGIN and END, or a whole CSV file
    // Keys are the names in kFields, values the trimmed text expected. ZIPCODE shows its mask:
    // 62701 alone is expected as "62701-", and nine digits as "62701-1234".
    std::map<std::string, std::string> fields;
    // This is compared in every case that imports, so an empty string states that the comments
    // must be empty and does not skip the check.
    const char* note;
    // Compared as a whole list, so order, repeats and extra entries all count. The order is that
    // of the mapping, which need not be the order in the file.
    Lines details;  // "Label: value"
    // The names as the report writes them, in the order of its lines: a vCard gives the property,
    // such as PHOTO, and a CSV file the column, such as Photo. The empty default states that the
    // report must name nothing as left out.
    Lines leftOut = {};
    // This also picks the file's name, and whether the text is put between BEGIN and END lines
    // before it is written.
    Format format = Format::kVcard;
    // The file's encoding: named by --charset, or UTF-16 with its mark.
    const char* charset = "";
    // The conversion covers the whole file, the added BEGIN and END lines too, so text in these
    // cases must itself be valid UTF-8.
    Bytes bytes = Bytes::kAsGiven;
    // A bad card: what the report says of it after "card.vcf:LINE: "; the
    // import then stops with nothing written.
    const char* bad = "";
};

// The details as "Label: value" lines.
template <class Line>
Lines detailLines(const std::vector<Line>& details) {
    Lines out;
    // Asks only for a label and a value that join to a string, so the one template serves both the
    // details of a Mapped and those read back from the data files.
    for (const auto& d : details) out.push_back(d.label + ": " + d.value);
    return out;
}
// A call with a Mapped picks this overload, as a Mapped is no vector; its details then go to the
// template above.
Lines detailLines(const Mapped& m) { return detailLines(m.details); }

// The UTF-8 text in UTF-16 with its byte-order mark.
std::string utf16(const std::string& text, bool little) {
    // ICU holds text as UTF-16 code units, so the surrogate pairs are made here and the loop below
    // has only to order the bytes.
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    // The mark is U+FEFF in the byte order of the text that follows: FF FE says little-endian, FE
    // FF big-endian. It has to be the first thing in the file, so callers pass a complete text and
    // not a piece of one.
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    // length() counts code units, not characters. The emoji of the big-endian case, U+1F600, is
    // two units, D83D and DE00, and each goes through the loop by itself, the high one first in
    // either byte order.
    for (int i = 0; i < u.length(); ++i) {
        const char16_t c = u.charAt(i);
        const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
        // The braces build a string of exactly two bytes, so a zero byte is kept. For "A", U+0041,
        // this appends 41 00 in little-endian and 00 41 in big-endian; appended as a C string, the
        // text would end at the zero.
        out += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

// Each entry is a file of its own, so entries can be added or moved freely. Some literals are
// split in the middle of a word, as in "\x7f" "e": a hex escape takes in every hex digit after it,
// and unsplit the letter e would become part of the number. A backslash meant for the vCard is
// doubled, so "\\n" puts the two characters \n into the file, while "\n" ends the line.
const Case kCases[] = {
    {"ORG is the company, FN the contact, a unit is a detail",
     "ORG:Acme Corp;Sales\nFN:John Smith",
     {{"COMPANYNAME", "Acme Corp"}, {"CONTACT", "John Smith"}},
     "",
     {"Department: Sales"}},
    {"without ORG the person's name is the company",
     "FN:Jane Roe\nN:Roe;Jane;;;",
     {{"COMPANYNAME", "Jane Roe"}},
     "",
     {}},
    {"without FN the contact is N composed",
     "N:Smith;John;;Dr.;\nORG:Acme",
     {{"COMPANYNAME", "Acme"}, {"CONTACT", "Dr. John Smith"}},
     "",
     {}},
    {"the parts of N that FN does not show are kept",
     "FN:John Smith\nN:Smith;John;Quincy;Dr.;Jr.\nORG:Acme",
     {{"COMPANYNAME", "Acme"}, {"CONTACT", "John Smith"}},
     "",
     {"Name prefix: Dr.", "Middle name: Quincy", "Name suffix: Jr."}},
    {"a card of the company itself names no contact",
     "KIND:org\nFN:Acme\nORG:Acme",
     {{"COMPANYNAME", "Acme"}},
     "",
     {}},
    {"the name an organisation's card shows is kept when its ORG differs",
     "X-ABShowAs:COMPANY\nFN:Acme\nORG:Acme Holdings",
     {{"COMPANYNAME", "Acme Holdings"}},
     "",
     {"Name: Acme"}},
    {"a card of an e-mail address alone is named by it",
     "TEL;TYPE=cell:646 555 0000\nEMAIL;TYPE=work:orders@acme.example",
     {{"COMPANYNAME", "orders@acme.example"}, {"MPHONE", "(646) 555-0000"}},
     "",
     {"E-mail (work): orders@acme.example"}},
    {"a card of a phone number alone is named by it",
     "TEL;TYPE=work:+44 20 7946 0958",
     {{"COMPANYNAME", "+44 20 7946 0958"}},
     "",
     {"Phone (work): +44 20 7946 0958"}},
    {"the first work address, its PO box, country and the other address",
     "ORG:Acme\nADR;TYPE=home:;;1 Home Rd;Homeville;OH;44101;\n"
     "ADR;TYPE=work:PO Box 7;Suite 5;1 Main St;Springfield;IL;62701-1234;USA",
     {{"COMPANYNAME", "Acme"}, {"ADDRESS", "1 Main St"}, {"ADDRESS2", "Suite 5"},
      {"CITY", "Springfield"}, {"STATE", "IL"}, {"ZIPCODE", "62701-1234"}},
     "",
     {"Address (home): 1 Home Rd, Homeville, OH 44101", "PO box: PO Box 7", "Country: USA"}},
    {"the PO box is the 2nd address when there is no extended address; a state's name",
     "ORG:Acme\nADR:PO Box 9;;1 State St;Albany;New York;12207;",
     {{"COMPANYNAME", "Acme"}, {"ADDRESS", "1 State St"}, {"ADDRESS2", "PO Box 9"},
      {"CITY", "Albany"}, {"STATE", "NY"}, {"ZIPCODE", "12207-"}},
     "",
     {}},
    {"a region longer than 2 and a postal code of another country",
     "ORG:Acme\nADR;TYPE=work:;;10 Downing St;London;Greater London;SW1A 2AA;United Kingdom",
     {{"COMPANYNAME", "Acme"}, {"ADDRESS", "10 Downing St"}, {"CITY", "London"}},
     "",
     {"State: Greater London", "Zip code: SW1A 2AA", "Country: United Kingdom"}},
    {"five digits are no US zip in another country",
     "ORG:Acme\nADR:;;Unter den Linden 1;Berlin;;10117;Germany",
     {{"COMPANYNAME", "Acme"}, {"ADDRESS", "Unter den Linden 1"}, {"CITY", "Berlin"}},
     "",
     {"Zip code: 10117", "Country: Germany"}},
    {"an address given only as its printed label",
     "ORG:Acme\nLABEL;WORK;ENCODING=QUOTED-PRINTABLE:Suite 5=0D=0A1 Main St=0D=0A"
     "Springfield, IL 62701",
     {{"COMPANYNAME", "Acme"}, {"ADDRESS", "Suite 5"}, {"ADDRESS2", "1 Main St"},
      {"CITY", "Springfield"}, {"STATE", "IL"}, {"ZIPCODE", "62701-"}},
     "",
     {}},
    {"a label that prints an address of the card is not a second address",
     "ORG:Acme\nADR;TYPE=work:;;1 Main St;Springfield;IL;62701;\n"
     "LABEL;TYPE=work:1 Main St\\nSpringfield\\, IL 62701\nLABEL;TYPE=home:9 Elm St\\nDayton OH 45402",
     {{"COMPANYNAME", "Acme"}, {"ADDRESS", "1 Main St"}, {"CITY", "Springfield"},
      {"STATE", "IL"}, {"ZIPCODE", "62701-"}},
     "",
     {"Address (home): 9 Elm St, Dayton, OH 45402"}},
    {"an ADR with nothing but its LABEL parameter",
     "ORG:Acme\nADR;TYPE=work;LABEL=\"1 Main St\\nSpringfield, IL 62701\\nUSA\":;;;;;;",
     {{"COMPANYNAME", "Acme"}, {"ADDRESS", "1 Main St"}, {"CITY", "Springfield"},
      {"STATE", "IL"}, {"ZIPCODE", "62701-"}},
     "",
     {"Country: USA"}},
    {"one phone of each kind, the extension apart",
     "ORG:Acme\nTEL;TYPE=WORK,VOICE:(212) 555-1234 x12\nTEL;TYPE=FAX:212.555.9876\n"
     "TEL;TYPE=CELL:+1 646 555 0000\nTEL;TYPE=PAGER:1-800-555-0199",
     {{"COMPANYNAME", "Acme"}, {"VPHONE", "(212) 555-1234"}, {"EXTENSION", "12"},
      {"FPHONE", "(212) 555-9876"}, {"MPHONE", "(646) 555-0000"}, {"PAGER", "(800) 555-0199"}},
     "",
     {}},
    {"a work phone before a home phone; a second phone of a kind is a detail",
     "ORG:Acme\nTEL;TYPE=HOME:212-555-0001\nTEL;TYPE=WORK:212-555-0002\n"
     "TEL;TYPE=CELL:646-555-0003\nTEL;TYPE=CELL:646-555-0004",
     {{"COMPANYNAME", "Acme"}, {"VPHONE", "(212) 555-0002"}, {"MPHONE", "(646) 555-0003"}},
     "",
     {"Phone (home): 212-555-0001", "Mobile: 646-555-0004"}},
    {"a number that is not a US number is kept as text, never squeezed",
     "ORG:Acme\nTEL;TYPE=WORK:+44 20 7946 0958\nTEL;TYPE=VOICE:555-1234\nTEL:1-800-FLOWERS",
     {{"COMPANYNAME", "Acme"}},
     "",
     {"Phone (work): +44 20 7946 0958", "Phone: 555-1234", "Phone: 1-800-FLOWERS"}},
    {"a tel: URI with its extension",
     "ORG:Acme\nTEL;VALUE=uri;TYPE=\"work,voice\":tel:+1-212-555-1234;ext=5",
     {{"COMPANYNAME", "Acme"}, {"VPHONE", "(212) 555-1234"}, {"EXTENSION", "5"}},
     "",
     {}},
    {"an extension longer than its field",
     "ORG:Acme\nTEL;TYPE=WORK:212-555-1234 ext. 123456",
     {{"COMPANYNAME", "Acme"}, {"VPHONE", "(212) 555-1234"}, {"EXTENSION", "12345"}},
     "",
     {"Extension: 123456"}},
    {"the first category as the company holds it, whole as a detail; the others",
     "ORG:Acme\nCATEGORIES:Restaurant Equipment Suppliers,Food",
     {{"COMPANYNAME", "Acme"}, {"VENDORTYPE", "Restaurant Equipment"}},
     "",
     {"Category: Restaurant Equipment Suppliers", "Category: Food"}},
    {"the note is the comments; what has no field is a detail by its property",
     "ORG:Acme\nNOTE:Call before noon\\, not after\nEMAIL:info@acme.example\n"
     "EMAIL;TYPE=home,internet:jo@home.example\nURL:https://acme.example\nTITLE:Buyer\n"
     "BDAY:1980-05-12\nNICKNAME:Jo\nX-ABUID:5AD3-11EE\nX-PHONETIC-ORG:akume\n"
     "EXPERTISE:welding\nX-CUSTOM-1;X-LABEL=\"Shoe size\":11",
     {{"COMPANYNAME", "Acme"}},
     "Call before noon, not after",
     {"E-mail: info@acme.example", "E-mail (home): jo@home.example",
      "Web site: https://acme.example", "Title: Buyer", "Birthday: 1980-05-12",
      "Nickname: Jo", "X-PHONETIC-ORG: akume", "EXPERTISE: welding", "Shoe size: 11"}},
    {"a group's label gives its property's place or names the value",
     "ORG:Acme\nitem1.EMAIL;type=INTERNET:jo@acme.example\nitem1.X-ABLabel:_$!<Work>!$_\n"
     "item2.TEL:+44 20 7946 0958\nitem2.X-ABLabel:iPhone\n"
     "item3.EMAIL:x@acme.example\nitem3.X-ABLabel:_$!<Other>!$_\n"
     "item4.X-ABRELATEDNAMES:Jane\nitem4.X-ABLabel:_$!<Spouse>!$_",
     {{"COMPANYNAME", "Acme"}},
     "",
     {"E-mail (work): jo@acme.example", "Mobile: +44 20 7946 0958", "E-mail: x@acme.example",
      "Spouse: Jane"}},
    {"binary data alone is left out, and named",
     "ORG:Acme\nPHOTO;ENCODING=b;TYPE=JPEG:QUJD\nLOGO;VALUE=uri:https://acme.example/l.png\n"
     "KEY;ENCODING=b:QUJD\nSOUND;ENCODING=b:QUJD",
     {{"COMPANYNAME", "Acme"}},
     "",
     {},
     {"PHOTO", "LOGO", "KEY", "SOUND"}},
    {"quotes and colons escaped as some phones write them",
     "ORG:Bar \\\"Zum Hirsch\\\"\nNOTE:open 9\\:00 to 17\\:00",
     {{"COMPANYNAME", "Bar \"Zum Hirsch\""}},
     "open 9:00 to 17:00",
     {}},
    {"8-bit quoted-printable without a charset: UTF-8 when it is, else Windows-1252",
     "ORG;ENCODING=QUOTED-PRINTABLE:M=C3=BCller\nNOTE;ENCODING=QUOTED-PRINTABLE:M=FCller =80 5",
     {{"COMPANYNAME", "Müller"}},
     "Müller € 5",
     {}},
    {"every letter of Korean, Greek and Polish names; widths count characters",
     "ORG:최유림 무역\nFN:Αικατερίνη Παπαδοπούλου\n"
     "ADR;TYPE=work:;;ul. Piotrkowska 1;Łódź;;90-001;Polska",
     {{"COMPANYNAME", "최유림 무역"},
      {"CONTACT", "Αικατερίνη Παπαδοπού"},  // 20 of its 23 letters
      {"ADDRESS", "ul. Piotrkowska 1"},
      {"CITY", "Łódź"}},
     "",
     {"Contact: Αικατερίνη Παπαδοπούλου", "Zip code: 90-001", "Country: Polska"}},
    {"a name written with a combining accent is one letter of its field",
     "ORG:Cafe\u0301 de la Gare\nFN:Ame\u0301lie Poulain-Dufre",  // 20 letters in NFC, 21 before
     {{"COMPANYNAME", "Café de la Gare"}, {"CONTACT", "Amélie Poulain-Dufre"}},
     "",
     {}},
    {"controls are dropped from every field, a tab is a blank",
     "ORG:Bad\x1b[2JCo\b\bX\nFN:Jo\x7f" "e\tRo\xc2\x9b\x07" "e\nTITLE:Bu\x1byer",
     {{"COMPANYNAME", "Bad[2JCoX"}, {"CONTACT", "Joe Roe"}},
     "",
     {"Title: Buyer"}},
    {"the note keeps its line breaks and loses its controls",
     "ORG:Acme\nNOTE:Line \x1b[31mone\\nLine\x07 two\\n\xc2\x9b\xc2\x85three",
     {{"COMPANYNAME", "Acme"}},
     "Line [31mone\nLine two\nthree",
     {}},
    {"a name past its width is cut in its field and kept whole as a detail",
     "ORG:The Very Long Company Name Incorporated\nFN:Bartholomew Fitzgerald-Smythe",
     {{"COMPANYNAME", "The Very Long Company Name Inc"}, {"CONTACT", "Bartholomew Fitzgera"}},
     "",
     {"Company: The Very Long Company Name Incorporated",
      "Contact: Bartholomew Fitzgerald-Smythe"}},

    {"a city longer than its field is listed as the company holds it, whole as a detail",
     "ORG:Acme\nADR;TYPE=work:;;1 Station Rd;Llanfairpwllgwyngyll Gogerychwyrn;;;Wales",
     {{"COMPANYNAME", "Acme"}, {"ADDRESS", "1 Station Rd"}, {"CITY", "Llanfairpwllgwyngyll Goge"}},
     "",
     {"City: Llanfairpwllgwyngyll Gogerychwyrn", "Country: Wales"}},
    {"UTF-16 with its byte-order mark, little-endian",
     "ORG:Zoë 東京\nFN:Jürgen",
     {{"COMPANYNAME", "Zoë 東京"}, {"CONTACT", "Jürgen"}},
     "",
     {},
     {},
     Format::kVcard,
     "",
     Bytes::kUtf16Le},
    {"UTF-16 with its byte-order mark, big-endian",
     "ORG:😀 Smiles",  // a pair of surrogates
     {{"COMPANYNAME", "😀 Smiles"}},
     "",
     {},
     {},
     Format::kVcard,
     "",
     Bytes::kUtf16Be},
    {"a card with nothing that can name a company is bad, and says how to go on",
     "URL:https://acme.example\nCATEGORIES:Suppliers",
     {},
     "",
     {},
     {},
     Format::kVcard,
     "",
     Bytes::kAsGiven,
     "1: nothing on the card can name a company (no company, person, e-mail address or phone "
     "number)"},

    // CSV files.
    {"Thunderbird's columns",
     "First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Work Phone,"
     "Home Phone,Fax Number,Pager Number,Mobile Number,Work Address,Work Address 2,Work City,"
     "Work State,Work ZipCode,Work Country,Job Title,Department,Organization,Web Page 1,"
     "Birth Year,Birth Month,Birth Day,Custom 1,Notes\n"
     "Ann,Lee,Ann Lee,annie,ann@lee.example,al@mail.example,212-555-0100,212-555-0199,"
     "212-555-0101,212-555-0102,646-555-0103,1 Main St,Floor 2,New York,NY,10001,USA,Buyer,"
     "Imports,Lee Imports,https://lee.example,1980,5,12,blue,Prefers mail\n",
     {{"COMPANYNAME", "Lee Imports"}, {"CONTACT", "Ann Lee"}, {"ADDRESS", "1 Main St"},
      {"ADDRESS2", "Floor 2"}, {"CITY", "New York"}, {"STATE", "NY"}, {"ZIPCODE", "10001-"},
      {"VPHONE", "(212) 555-0100"}, {"FPHONE", "(212) 555-0101"}, {"PAGER", "(212) 555-0102"},
      {"MPHONE", "(646) 555-0103"}},
     "Prefers mail",
     {"Department: Imports", "Nickname: annie", "E-mail: ann@lee.example",
      "E-mail: al@mail.example", "Phone (home): 212-555-0199", "Country: USA", "Title: Buyer",
      "Web site: https://lee.example", "Birthday: 1980-05-12", "Custom 1: blue"},
     {},
     Format::kCsv},
    {"an address in one column beside its city, state and zip code",
     "Company,Business Address,Business City,Business State,Business Postal Code,"
     "Home Address\n"
     "Acme,\"1 Main St\nSuite 5\",Springfield,IL,62701,\"9 Elm St\nDayton, OH 45402\"\n",
     {{"COMPANYNAME", "Acme"}, {"ADDRESS", "1 Main St"}, {"ADDRESS2", "Suite 5"},
      {"CITY", "Springfield"}, {"STATE", "IL"}, {"ZIPCODE", "62701-"}},
     "",
     {"Address (home): 9 Elm St, Dayton, OH 45402"},
     {},
     Format::kCsv},
    {"Google's typed e-mail addresses and its photo's address",
     "Name,Organization 1 - Name,E-mail 1 - Type,E-mail 1 - Value,Website 1 - Type,"
     "Website 1 - Value,Photo\n"
     "Bob Stone,Stone Masonry,* Work,bob@stone.example ::: b@stone.example,Blog,"
     "https://stone.example,https://photos.example/bob.jpg\n",
     {{"COMPANYNAME", "Stone Masonry"}, {"CONTACT", "Bob Stone"}},
     "",
     {"E-mail (work): bob@stone.example", "E-mail (work): b@stone.example",
      "Web site: https://stone.example"},
     {"Photo"},
     Format::kCsv},
    {"our own export: a column after the record's is a detail, whatever its name",
     "VENDORTYPE,COMPANYNAME,CONTACT,ADDRESS,CITY,COMMENTS,VPHONE,EXTENSION,"
     "Address,City,E-mail,E-mail,Title,Notes,CITY\n"
     "Food,Acme,Jo Roe,1 Main St,Dayton,a note,(937) 555-0100,12,"
     "\"9 Elm St, Xenia\",Xenia Township,jo@acme.example,j@acme.example,Dr.,more,Kettering\n",
     {{"COMPANYNAME", "Acme"}, {"CONTACT", "Jo Roe"}, {"ADDRESS", "1 Main St"},
      {"CITY", "Dayton"}, {"VPHONE", "(937) 555-0100"}, {"EXTENSION", "12"},
      {"VENDORTYPE", "Food"}},
     "a note",
     {"Address: 9 Elm St, Xenia", "City: Xenia Township", "E-mail: jo@acme.example",
      "E-mail: j@acme.example", "Title: Dr.", "Notes: more", "CITY: Kettering"},
     {},
     Format::kCsv},
    {"semicolons between the fields, a row shorter than the header",
     "Company;Notes;Business City;Categories\n"
     "\"M\xc3\xbcller, Sohn\";\"a; b\"\n",
     {{"COMPANYNAME", "Müller, Sohn"}},
     "a; b",
     {},
     {},
     Format::kCsv},
    {"another encoding named by --charset",
     "Company,Business City,Notes\nM\xFCller & S\xF6hne,K\xF6ln,\x80 5\n",
     {{"COMPANYNAME", "Müller & Söhne"}, {"CITY", "Köln"}},
     "€ 5",
     {},
     {},
     Format::kCsv,
     "windows-1252"},
    {"a file that is not UTF-8 is bad, and the encoding it looks like named",
     "Company,Notes\nM\xFCller,\"Caf\xE9 am Platz, geh\xF6rt zur Stra\xDF" "e\"\n",
     {},
     "",
     {},
     {},
     Format::kCsv,
     "",
     Bytes::kAsGiven,
     "2: the row is not UTF-8 text; it may be ISO-8859-1: --charset ISO-8859-1 reads it so"},
};

// TEST_F takes the suite's name from a class, so this gives the table its own name in the output
// while adding nothing to the fixture.
class MappingTable : public kemtest::ExchangeTest {};

// Every case goes the full way: the text is written to a file, ImportContacts reads it and stores
// the company, and the checks look at what is read back from disk and at the report. A failed
// ASSERT leaves the whole function, so the cases after it do not run; a failed EXPECT lets the
// table go on.
TEST_F(MappingTable, EachRuleOfTheTable) {
    for (const Case& c : kCases) {
        // Adds the case's name to each failure inside this turn of the loop; without it a failure
        // would show only a line shared by all cases.
        SCOPED_TRACE(c.name);
        // Declared inside the loop so that each case gets a new folder and the old one is given up
        // at the end of the turn. With a shared folder the companies of earlier cases would be
        // counted too, and the check for exactly one would fail from the second import on.
        kemtest::TempDir folder;  // empty, the current folder for the case
        std::string text = c.text;
        if (c.format == Format::kVcard)
            text = "BEGIN:VCARD\nVERSION:3.0\n" + text + "\nEND:VCARD\n";
        // Has to follow the framing above, so that the byte-order mark comes before BEGIN:VCARD
        // and the frame is in the same encoding as the rest.
        if (c.bytes != Bytes::kAsGiven) text = utf16(text, c.bytes == Bytes::kUtf16Le);
        const std::string file = c.format == Format::kVcard ? "card.vcf" : "card.csv";
        kemtest::writeFile(folder.file(file), text);
        exchange::ImportOptions o;
        // The bare name is enough because the case's folder is the current one. It is also the
        // name the report puts before the line number, which the check of a bad card relies on.
        o.files = {file};
        // Empty for all cases but one. The UTF-16 cases leave it empty as well, so their
        // byte-order mark alone has to tell the encoding.
        o.charset = c.charset;
        std::ostringstream out;
        const int code = exchange::ImportContacts(o, out);
        // Stands before the branch for bad cards, so that both ways through the loop pass it while
        // the case's folder still exists. The checks further down then read the files anew.
        kemtest::closeDataFiles();
        const std::string report = out.str();
        // An empty string is the mark of a good case, so testing its first character is enough.
        if (*c.bad) {
            EXPECT_EQ(code, 1);
            // The line end is part of the text looked for, so the message has to end exactly
            // there. For the card that can name no company the search is for "card.vcf:1: nothing
            // on the card can name a company" and the rest of that line.
            EXPECT_NE(report.find(file + ":" + c.bad + "\n"), std::string::npos) << report;
            EXPECT_NE(report.find("kembatin import: nothing was imported; --skip-bad lists the bad "
                                  "cards and rows and imports the rest\n"),
                      std::string::npos)
                << report;
            // The checks below look at the one company that was imported, and a stopped import has
            // none to offer.
            continue;
        }
        // The report is printed on failure, as it says which line was refused. There is no point
        // in going on without an import, hence ASSERT.
        ASSERT_EQ(code, 0) << report;
        const auto all = onDisk();
        // This has to be an ASSERT: the next line takes element 0, which an empty list does not
        // have. It also catches a card that was stored twice.
        ASSERT_EQ(all.size(), 1u) << report;
        const kemtest::Company& got = all[0];
        for (const char* f : kFields) {
            // A name the case leaves out is not found and is expected to be "". A value that lands
            // in the wrong field therefore fails twice, once where it is missing and once where it
            // turned up.
            auto it = c.fields.find(f);
            EXPECT_EQ(field(got.r, f), it == c.fields.end() ? "" : it->second) << f;
        }
        EXPECT_EQ(got.comments, c.note);
        EXPECT_EQ(detailLines(got.details), c.details);
        Lines leftOut;
        const std::string said = ": left out, binary data: ";
        // The search position moves past each match before the next search, so each report line is
        // found once and the loop ends when find gives npos. From a line ending in ": left out,
        // binary data: PHOTO" it takes "PHOTO", the text up to the line end.
        for (std::size_t at = 0; (at = report.find(said, at)) != std::string::npos;) {
            at += said.size();
            // If the last line had no line end, find would give npos and the count would be far
            // too large; substr then stops at the end of the report, so the name is still whole.
            leftOut.push_back(report.substr(at, report.find('\n', at) - at));
        }
        // Checked for every imported case, so a report that names something as left out where the
        // case expects nothing fails as well.
        EXPECT_EQ(leftOut, c.leftOut) << report;
        // The lists get the category and the city as the company holds
        // them, so that the company's values are entries of the lists.
        const auto listed = [](const std::string& value) {
            // A blank field must add no entry, not an empty one, so it maps to an empty list.
            return value.empty() ? Lines{} : Lines{value};
        };
        // The expected value is taken from the stored record and not from the file. For
        // "Restaurant Equipment Suppliers" the list must hold "Restaurant Equipment", the text
        // that fits the field, while the full text is found only among the details.
        EXPECT_EQ(categories(), listed(got.r.VENDORTYPE.trimmed()));
        EXPECT_EQ(cities(), listed(got.r.CITY.trimmed()));
    }
}

// Calls the mapping directly, without a file or an import, so that the result's own counters can
// be looked at too.
TEST(Mapping, ANoteLongerThanTheCommentsIsKeptWholeAsADetail) {
    exchange::Contact c;
    // The first part is the company; further parts would become Department details and upset the
    // list checked below.
    c.organization = {"Acme"};
    // Ten characters more than the 300 that the comments are expected to take, so the cut shows.
    c.note = std::string(310, 'n');
    c.extras = {{"E-mail", "info@acme.example"}};
    Mapped m;
    exchange::mapContact(c, m);
    EXPECT_EQ(m.comments.trimmed(), std::string(300, 'n'));
    // The shortened comments do not replace the note: all 310 characters are there again under
    // "Comments", after the detail the contact already had.
    EXPECT_EQ(detailLines(m), (Lines{"E-mail: info@acme.example",
                                     "Comments: " + std::string(310, 'n')}));
    // This list is for data that is dropped, such as a photo. The note is whole in the details, so
    // it must not be named here.
    EXPECT_TRUE(m.cut.empty());
    // The same number as the details above: the e-mail address and the long note.
    EXPECT_EQ(m.moved, 2);
}

}  // namespace

namespace {

// The vCard export writes a detail as the property its label names; read
// back, each is the same detail, whatever its label or value holds.
TEST(DetailLabels, AWrittenDetailReadsBackAsItself) {
    // The values are picked so that they stay details: the phone numbers are not US numbers, which
    // would fill the record's phone fields. Labels and values hold commas, semicolons, quotes, a
    // colon and a backslash, the characters that have a meaning in a vCard line, and "Birthday: in
    // May" is no date.
    const Lines details = {
        "E-mail: jo@acme.example",
        "E-mail (work): orders@acme.example",
        "Phone (home): +44 20 7946 0958",
        "Mobile: +49 170 1234567",
        "Fax (work, home): +49 30 1234567",
        "Web site: https://acme.example/a,b;c",
        "Address (home): 9 Elm St, Dayton, OH 45402",
        "Birthday: 1980-05-12",
        "Birthday: in May",
        "Skype: jo.acme",
        "Custom 1: blue",
        "X-FOO: bar",
        "EXPERTISE: welding",
        "e-mail: lower@acme.example",
        "Shoe size \"EU\"; or: 44, wide",
        "Street: 1 Main Street; Building 7, Floor 2\\3",
    };
    // ORG and the work address take the record's company and address, so the home address further
    // down stays a detail. The street is all the ADR gives, so no Country or PO box detail joins
    // the list.
    std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\nORG:Acme\r\nADR;TYPE=work:;;1 Main St;;;;\r\n";
    for (const auto& d : details) {
        // The split is at the first ": ", so every entry must have one, and a label cannot contain
        // it. The shoe size entry splits after "or", which gives the label Shoe size "EU"; or and
        // the value 44, wide.
        std::size_t colon = d.find(": ");
        card += exchange::detailLine({d.substr(0, colon), d.substr(colon + 2)}) + "\r\n";
    }
    card += "END:VCARD\r\n";
    auto got = kemtest::readAll(Format::kVcard, card);
    // The text after << is built only when the assertion fails, and it fails only when there is an
    // error, so errors[0] exists whenever it is read.
    ASSERT_TRUE(got.errors.empty()) << got.errors[0].what << "\n" << card;
    Mapped m;
    exchange::mapContact(got.contacts.at(0), m);
    // Whole lists are compared, so the reading must also keep the order in which the details were
    // written.
    EXPECT_EQ(detailLines(m), details) << card;
    // The round trip alone would also succeed if every detail were written as a private property.
    // These three searches make sure that a known label becomes the standard property other
    // programs read, with its kind as TYPE.
    EXPECT_NE(card.find("\r\nEMAIL;TYPE=work:orders@acme.example\r\n"), std::string::npos) << card;
    EXPECT_NE(card.find("\r\nTEL;TYPE=cell:+49 170 1234567\r\n"), std::string::npos) << card;
    // A label that no property stands for is carried in X-LABEL, in quotes, with its spelling and
    // blank intact, as X-CUSTOM-1 could not give back "Custom 1".
    EXPECT_NE(card.find("\r\nX-CUSTOM-1;X-LABEL=\"Custom 1\":blue\r\n"), std::string::npos)
        << card;
}

}  // namespace
