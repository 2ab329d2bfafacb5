// The readers on files as exports write them: vCard 2.1, 3.0 and 4.0, the
// CSV of Google, Outlook and our own export, abook's addressbook; the bad
// cards and rows each reader reports with the line they begin on, reading
// on after them; and the format found from a file's first lines.
#include <gtest/gtest.h>

#include <string>

#include "exchange/mapping.h"
#include "exchange/text_util.h"
#include "tests/exchange/exchange_fixture.h"

namespace {

using exchange::Format;
using kemtest::readAll;

// Lets a test check what a reader's contact becomes in the record, so that one assertion covers
// the reader and the mapping together.
exchange::Mapped mapped(const exchange::Contact& c) {
    exchange::Mapped m;
    exchange::mapContact(c, m);
    return m;
}

using Lines = std::vector<std::string>;

// The details as "Label: value" lines.
Lines details(const exchange::Mapped& m) {
    Lines out;
    // Joined to one string so that a list of details can be compared in a single check, and a
    // failure prints the labels with their values.
    for (const auto& d : m.details) out.push_back(d.label + ": " + d.value);
    return out;
}

// Looks mostly at the contact as the reader leaves it, before the mapping, so that types, parts
// and line numbers can be checked directly.
TEST(VcardReader, APhonesVersion21WithQuotedPrintableAndBareTypes) {
    // CRLF, a quoted-printable name over a soft line break, a grouped
    // property, a photo folded over several lines, a Latin-1 value.
    const std::string text =
        "BEGIN:VCARD\r\n"
        "VERSION:2.1\r\n"
        "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Nowak;=C5=81ukasz;;;\r\n"
        "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C5=81ukasz =\r\n"
        "Nowak\r\n"
        "ORG;CHARSET=ISO-8859-1:M\xFCller Werkzeug\r\n"
        "TEL;WORK;VOICE:(212) 555-1234\r\n"
        "item1.TEL;CELL:646 555 0000\r\n"
        "item1.X-ABLabel:mobile\r\n"
        "PHOTO;ENCODING=BASE64;JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD\r\n"
        " /2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8M\r\n"
        "\r\n"
        "NOTE;ENCODING=QUOTED-PRINTABLE:line one=0D=0Aline two\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Second\r\nEND:VCARD\r\n";
    // The text holds two cards, so this also shows that the folded photo and the blank line after
    // it do not swallow the rest of the file.
    auto got = readAll(Format::kVcard, text);
    ASSERT_TRUE(got.errors.empty()) << got.errors[0].line << ": " << got.errors[0].what;
    ASSERT_EQ(got.contacts.size(), 2u);
    const auto& c = got.contacts[0];
    EXPECT_EQ(c.line, 1);
    // The "=" at the line's end is a soft break: it and the line end go away and the next line
    // joins on. The blank before it is text and is the one between the two names.
    EXPECT_EQ(c.formattedName, "\xC5\x81ukasz Nowak");
    // N is split at its semicolons into family name first, then given name, so the given name is
    // the second part, decoded after the split.
    EXPECT_EQ(c.given, "\xC5\x81ukasz");
    ASSERT_EQ(c.organization.size(), 1u);
    // The byte FC is ü in ISO-8859-1 and comes out as the UTF-8 pair C3 BC. The charset holds for
    // this property alone; the names above it are UTF-8.
    EXPECT_EQ(c.organization[0], "M\xC3\xBCller Werkzeug");
    ASSERT_EQ(c.phones.size(), 2u);
    // Version 2.1 writes types as bare parameters, without TYPE=. They are expected in lower case
    // and in their order on the line.
    EXPECT_EQ(c.phones[0].types, (std::vector<std::string>{"work", "voice"}));
    // The group prefix item1 is not part of the property's name, and the label "mobile" of the
    // same group adds no second type beside cell.
    EXPECT_EQ(c.phones[1].types, (std::vector<std::string>{"cell"}));
    // The encoded pair 0D 0A becomes a single line feed.
    EXPECT_EQ(c.note, "line one\nline two");
    EXPECT_TRUE(c.extras.empty());  // the exporter's label is no contact data
    EXPECT_EQ(c.binary, Lines{"PHOTO"});
    EXPECT_EQ(got.contacts[1].formattedName, "Second");
    EXPECT_EQ(got.contacts[1].line, 15);
}

// Goes through the mapping, as the escapes matter by where their text ends up: an escaped
// separator stays inside a value, a bare one starts the next.
TEST(VcardReader, Version30FoldedEscapedWithParametersInEitherStyle) {
    const std::string text =
        "BEGIN:VCARD\n"
        "VERSION:3.0\n"
        "FN:Jane Roe\n"
        "ORG:Roe\\, Sons & Co\\;Ltd;Sales\n"
        "TEL;TYPE=WORK;TYPE=VOICE:212 555 1234\n"
        "TEL;TYPE=work,fax:212 555 9999\n"
        "item1.ADR;type=WORK;type=pref:;;1 Main St\\nFloor 2;Springfield;IL;62701;USA\n"
        "X-SKYPE:jane.roe\n"
        "item2.X-ABLabel:_$!<Other>!$_\n"
        "NOTE:a note that is folded\n"
        "  over two lines\\nwith a line end\\\\ and a backslash\n"
        "PHOTO;ENCODING=b;TYPE=JPEG:QUJD\n"
        " REVG\n"
        "CATEGORIES:Suppliers,Food\\, Fresh\n"
        "END:VCARD\n";
    auto got = readAll(Format::kVcard, text);
    ASSERT_TRUE(got.errors.empty()) << got.errors[0].what;
    ASSERT_EQ(got.contacts.size(), 1u);
    auto m = mapped(got.contacts[0]);
    // The escaped comma and semicolon are text. Only the bare semicolon before Sales separates,
    // which makes Sales the unit and so the Department detail below.
    EXPECT_EQ(m.record.COMPANYNAME.trimmed(), "Roe, Sons & Co;Ltd");
    EXPECT_EQ(m.record.CONTACT.trimmed(), "Jane Roe");
    // The two TYPE parameters of this line add up, just as the list "work,fax" does on the next
    // one, where fax decides the field although work is named first.
    EXPECT_EQ(m.record.VPHONE.trimmed(), "(212) 555-1234");
    EXPECT_EQ(m.record.FPHONE.trimmed(), "(212) 555-9999");
    // The line end escaped inside the street part turns into a comma and a blank, and both lines
    // stay in one field.
    EXPECT_EQ(m.record.ADDRESS.trimmed(), "1 Main St, Floor 2");
    EXPECT_EQ(m.record.VENDORTYPE.trimmed(), "Suppliers");
    // Unfolding removes the line end and one blank. The continued line begins with two, so the
    // second one remains as the space between "folded" and "over". In the C++ text four
    // backslashes are two in the file, which unescape to one.
    EXPECT_EQ(m.comments.trimmed(),
              "a note that is folded over two lines\nwith a line end\\ and a backslash");
    // The order is the mapping's, not the card's: the category comes second although CATEGORIES is
    // the card's last property. The label of group item2 has no property to name and leaves no
    // trace here.
    EXPECT_EQ(details(m), (Lines{"Department: Sales", "Category: Food, Fresh", "Country: USA",
                                 "Skype: jane.roe"}));
    // A photo carried in the card is named by its property, once, although it is folded over two
    // lines.
    EXPECT_EQ(m.cut, Lines{"PHOTO"});
}

// The quoted parameter values hold commas and an escaped line end, and the tel: URI has a colon of
// its own, so the value has to begin at the first colon outside quotes.
TEST(VcardReader, Version40QuotedParameterValuesAndTelUris) {
    const std::string text =
        "BEGIN:VCARD\r\nVERSION:4.0\r\nKIND:org\r\nFN:Hanul Trading\r\nORG:Hanul Trading\r\n"
        "TEL;VALUE=uri;TYPE=\"work,voice\";PREF=1:tel:+1-212-555-1234;ext=102\r\n"
        "ADR;TYPE=work;LABEL=\"1 Main St\\nSpringfield, IL\":;;1 Main St;Springfield;IL;;\r\n"
        "END:VCARD\r\n";
    auto got = readAll(Format::kVcard, text);
    ASSERT_TRUE(got.errors.empty()) << got.errors[0].what;
    auto m = mapped(got.contacts.at(0));
    EXPECT_EQ(m.record.COMPANYNAME.trimmed(), "Hanul Trading");
    // The card is of kind org and FN repeats ORG, so there is no person to fill the contact.
    EXPECT_TRUE(m.record.CONTACT.blank());
    // The country code +1 is dropped and the ten digits left are put in the field's form.
    EXPECT_EQ(m.record.VPHONE.trimmed(), "(212) 555-1234");
    // The part after ";ext=" of the URI is taken apart from the number and goes to its own field.
    EXPECT_EQ(m.record.EXTENSION.trimmed(), "102");
    // The city comes from the ADR's own parts; the printed label in its parameter must not get in
    // their way.
    EXPECT_EQ(m.record.CITY.trimmed(), "Springfield");
}

struct BadCase {
    const char* name;
    const char* text;
    // For a card that never ends this is the line of its BEGIN, as no single line is at fault. For
    // a fault inside a card it is the faulty line itself, usually 3, after BEGIN and one more
    // line.
    long line;
    // Only the telling words, so the rest of the wording can change without touching the table.
    const char* what;  // a part of the message
    // How many contacts the whole text gives. The faulty card itself gives none, even when its
    // FN:A was read before the fault, so this counts just the cards read after it.
    std::size_t goodAfter;
};

const BadCase kBadCards[] = {
    {"a card that runs into the next", "BEGIN:VCARD\nFN:A\nBEGIN:VCARD\nFN:B\nEND:VCARD\n", 1,
     "no END:VCARD", 1},
    {"a card that runs to the end of the file", "\nBEGIN:VCARD\nFN:A\n", 2, "no END:VCARD", 0},
    {"a line outside any card", "FN:Stray\nBEGIN:VCARD\nFN:B\nEND:VCARD\n", 1,
     "expected BEGIN:VCARD", 1},
    {"a broken quoted-printable escape",
     "BEGIN:VCARD\nVERSION:2.1\nNOTE;ENCODING=QUOTED-PRINTABLE:bad=ZZ\nFN:A\nEND:VCARD\n"
     "BEGIN:VCARD\nFN:B\nEND:VCARD\n",
     3, "quoted-printable", 1},
    {"a line without a colon", "BEGIN:VCARD\nFN:A\nTEL 212 555 1234\nEND:VCARD\n", 3,
     "property name", 0},
    {"parameters without a value", "BEGIN:VCARD\nFN:A\nTEL;WORK\nEND:VCARD\n", 3,
     "without ':'", 0},
    {"text that is not UTF-8", "BEGIN:VCARD\nFN:A\nNOTE:caf\xE9\nEND:VCARD\n", 3, "not UTF-8",
     0},
    {"an unknown character set",
     "BEGIN:VCARD\nFN;CHARSET=NO-SUCH-SET:A\nEND:VCARD\n", 2, "NO-SUCH-SET", 0},
    {"a version this reader does not know", "BEGIN:VCARD\nVERSION:5.0\nFN:A\nEND:VCARD\n", 2,
     "version 5.0", 0},
    {"a parameter whose quote never closes",
     "BEGIN:VCARD\nFN:A\nTEL;TYPE=\"work:212\nEND:VCARD\n", 3, "quote", 0},
};

TEST(VcardReader, BadCardsAreReportedAtTheirLineAndReadingGoesOn) {
    for (const BadCase& c : kBadCards) {
        SCOPED_TRACE(c.name);
        auto got = readAll(Format::kVcard, c.text);
        // Exactly one error: the lines left over from a bad card must not be reported again as
        // lines outside any card.
        ASSERT_EQ(got.errors.size(), 1u);
        EXPECT_EQ(got.errors[0].line, c.line);
        EXPECT_NE(got.errors[0].what.find(c.what), std::string::npos) << got.errors[0].what;
        EXPECT_EQ(got.contacts.size(), c.goodAfter);
        // back() may not be called on an empty list, so the name is checked only where a good card
        // is expected.
        if (c.goodAfter) {
            EXPECT_EQ(got.contacts.back().formattedName, "B");
        }
    }
}

// Takes one row through reader and mapping. The file starts with a UTF-8 byte-order mark, which
// must not stick to the first column's name, or "First Name" would not be known.
TEST(CsvReader, GoogleExportWithQuotedFieldsLabelsAndAByteOrderMark) {
    const std::string text =
        "\xEF\xBB\xBF"
        "First Name,Middle Name,Last Name,Organization Name,Organization Title,Notes,Labels,"
        "E-mail 1 - Label,E-mail 1 - Value,Phone 1 - Label,Phone 1 - Value,Phone 2 - Label,"
        "Phone 2 - Value,Address 1 - Label,Address 1 - Formatted,Address 1 - Street,"
        "Address 1 - City,Address 1 - Region,Address 1 - Postal Code,Address 1 - Country\r\n"
        "John,,Smith,Acme Corp,Buyer,\"Met at the fair, \"\"big\"\" buyer\r\ncall Mondays\","
        "* myContacts ::: * starred ::: Suppliers ::: Food,Work,john@acme.example,Work,(212) 555-1234,"
        "Mobile,646-555-0000 ::: 646-555-0001,Work,\"1 Main St\nSpringfield\",1 Main St,"
        "Springfield,IL,62701,US\r\n";
    auto got = readAll(Format::kCsv, text);
    ASSERT_TRUE(got.errors.empty()) << got.errors[0].what;
    ASSERT_EQ(got.contacts.size(), 1u);
    EXPECT_EQ(got.contacts[0].line, 2);
    auto m = mapped(got.contacts[0]);
    EXPECT_EQ(m.record.COMPANYNAME.trimmed(), "Acme Corp");
    // The middle name is empty and must not leave a second blank between the other two.
    EXPECT_EQ(m.record.CONTACT.trimmed(), "John Smith");
    EXPECT_EQ(m.record.VPHONE.trimmed(), "(212) 555-1234");
    // One cell holds two numbers parted by " ::: ". The first fills the field, and the second is
    // found among the details below as it was written.
    EXPECT_EQ(m.record.MPHONE.trimmed(), "(646) 555-0000");
    // The street column is used and not the formatted address beside it, which is the same address
    // again and must not show up as a detail either.
    EXPECT_EQ(m.record.ADDRESS.trimmed(), "1 Main St");
    EXPECT_EQ(m.record.STATE.trimmed(), "IL");
    EXPECT_EQ(m.record.ZIPCODE.trimmed(), "62701-");
    // The labels are "* myContacts", "* starred", "Suppliers" and "Food". The first is dropped,
    // and starred is put behind the user's own labels, so Suppliers, third in the cell, becomes
    // the category.
    EXPECT_EQ(m.record.VENDORTYPE.trimmed(), "Suppliers");
    // A doubled quote inside a quoted field stands for one quote, and the CRLF inside it becomes a
    // plain line feed.
    EXPECT_EQ(m.comments.trimmed(), "Met at the fair, \"big\" buyer\ncall Mondays");
    EXPECT_EQ(details(m), (Lines{"Category: Food", "Category: starred", "Title: Buyer",
                                 "E-mail (work): john@acme.example", "Mobile: 646-555-0001",
                                 "Country: US"}));
}

// Two exports with other column names for the same things, so each checks that its headers lead to
// the same fields as those of the newer Google file.
TEST(CsvReader, GoogleOlderExportAndOutlookExport) {
    auto google = readAll(Format::kCsv,
                          "Name,Given Name,Family Name,Group Membership,Organization 1 - Name,"
                          "Phone 1 - Type,Phone 1 - Value\n"
                          "Ann Lee,Ann,Lee,* myContacts ::: Clients,Lee Imports,Work Fax,"
                          "212-555-7777\n");
    ASSERT_EQ(google.contacts.size(), 1u);
    auto g = mapped(google.contacts[0]);
    EXPECT_EQ(g.record.COMPANYNAME.trimmed(), "Lee Imports");
    EXPECT_EQ(g.record.CONTACT.trimmed(), "Ann Lee");
    // The kind is in a column of its own, "Work Fax", and has to be read together with the value
    // beside it; the fax part decides the field.
    EXPECT_EQ(g.record.FPHONE.trimmed(), "(212) 555-7777");
    // The system group "* myContacts" is passed over, so the next one becomes the category
    // although it stands second.
    EXPECT_EQ(g.record.VENDORTYPE.trimmed(), "Clients");

    auto outlook = readAll(
        Format::kCsv,
        "\"Title\",\"First Name\",\"Last Name\",\"Company\",\"Business Street\",\"Business Street 2\","
        "\"Business City\",\"Business State\",\"Business Postal Code\",\"Business Phone\","
        "\"Business Fax\",\"Home Phone\",\"Categories\",\"Notes\",\"Priority\",\"Sensitivity\","
        "\"E-mail Address\",\"E-mail Type\"\n"
        "\"Dr.\",\"Bob\",\"Stone\",\"Stone Masonry\",\"9 Quarry Rd\",\"Unit 4\",\"Barre\",\"VT\","
        "\"05641\",\"(802) 555-0101\",\"(802) 555-0102\",\"(802) 555-0199\",\"Trades;Local\","
        "\"Prefers mail\",\"Normal\",\"Normal\",\"bob@stone.example\",\"SMTP\"\n");
    ASSERT_TRUE(outlook.errors.empty()) << outlook.errors[0].what;
    auto o = mapped(outlook.contacts.at(0));
    EXPECT_EQ(o.record.COMPANYNAME.trimmed(), "Stone Masonry");
    // Beside the name columns, Title is the form of address and goes before the name. In the table
    // of mapping cases a Title column of our own export is a plain detail instead.
    EXPECT_EQ(o.record.CONTACT.trimmed(), "Dr. Bob Stone");
    EXPECT_EQ(o.record.ADDRESS.trimmed(), "9 Quarry Rd");
    EXPECT_EQ(o.record.ADDRESS2.trimmed(), "Unit 4");
    // The code is kept as text, so its leading zero survives.
    EXPECT_EQ(o.record.ZIPCODE.trimmed(), "05641-");
    EXPECT_EQ(o.record.VPHONE.trimmed(), "(802) 555-0101");
    EXPECT_EQ(o.record.FPHONE.trimmed(), "(802) 555-0102");
    // This Categories cell is split at the semicolon; Local is the first entry of the details
    // below.
    EXPECT_EQ(o.record.VENDORTYPE.trimmed(), "Trades");
    // Outlook's "Normal" priority and the mail type say nothing.
    EXPECT_EQ(o.comments.trimmed(), "Prefers mail");
    EXPECT_EQ(details(o), (Lines{"Category: Local", "Phone (home): (802) 555-0199",
                                 "E-mail: bob@stone.example"}));
}

TEST(CsvReader, BadRowsAreReportedAtTheLineTheyBeginOn) {
    // A quote inside an unquoted field, a row of the wrong width, and a
    // quoted field that is never closed, after a good row over two lines.
    auto got = readAll(Format::kCsv,
                       "Company,Notes\n"
                       "Bad \"quote,x\n"
                       "Good,\"two\nlines\"\n"
                       "Wide,a,b\n"
                       "Open,\"never closed\n"
                       "more\n");
    // The good row between the faulty ones must not be counted. Its quoted line end also makes row
    // and line numbers differ, which the numbers below rely on.
    ASSERT_EQ(got.errors.size(), 3u);
    EXPECT_EQ(got.errors[0].line, 2);
    EXPECT_NE(got.errors[0].what.find("quote"), std::string::npos);
    EXPECT_EQ(got.errors[1].line, 5);
    EXPECT_NE(got.errors[1].what.find("3 fields where the header has 2"), std::string::npos);
    EXPECT_EQ(got.errors[2].line, 6);
    EXPECT_NE(got.errors[2].what.find("not closed"), std::string::npos);
    ASSERT_EQ(got.contacts.size(), 1u);
    // A row that was read after a bad one, so the reader picked up again at the next line.
    EXPECT_EQ(got.contacts[0].line, 3);
    EXPECT_EQ(got.contacts[0].note, "two\nlines");
}

TEST(AbookReader, EntriesOfTheAddressbookFile) {
    // The [format] section describes the file and gives no contact; the numbered sections are the
    // entries.
    auto got = readAll(Format::kAbook,
                       "# abook addressbook file\n\n[format]\nprogram=abook\nversion=0.6.1\n\n"
                       "[0]\nname=Carol King\nemail=carol@king.example,ck@mail.example\n"
                       "address=5 Elm St\ncity=Dayton\nstate=OH\nzip=45402\n"
                       "workphone=937-555-0100\nmobile=937-555-0111\ngroups=Friends,Music\n"
                       "nick=ck\n\n"
                       "[1]\nname=Broken\nthis line has no equals sign\n\n"
                       "[2]\nname=Dan Wu\nnotes=Plays chess\n");
    ASSERT_EQ(got.errors.size(), 1u);
    EXPECT_EQ(got.errors[0].line, 21);
    ASSERT_EQ(got.contacts.size(), 2u);
    auto m = mapped(got.contacts[0]);
    EXPECT_EQ(got.contacts[0].line, 7);
    // The entry names no company, so the person's name takes that field, as it does for a vCard
    // without ORG.
    EXPECT_EQ(m.record.COMPANYNAME.trimmed(), "Carol King");
    EXPECT_EQ(m.record.CITY.trimmed(), "Dayton");
    EXPECT_EQ(m.record.ZIPCODE.trimmed(), "45402-");
    EXPECT_EQ(m.record.VPHONE.trimmed(), "(937) 555-0100");
    EXPECT_EQ(m.record.MPHONE.trimmed(), "(937) 555-0111");
    EXPECT_EQ(m.record.VENDORTYPE.trimmed(), "Friends");
    EXPECT_TRUE(m.comments.blank());
    // The e-mail addresses and the groups are comma lists. Friends became the category, so only
    // Music is left to be a detail.
    EXPECT_EQ(details(m), (Lines{"Category: Music", "E-mail: carol@king.example",
                                 "E-mail: ck@mail.example", "Nickname: ck"}));
    EXPECT_EQ(got.contacts[1].note, "Plays chess");
}

// Width is judged by what a row holds. Missing fields at the end count as blank and surplus empty
// ones are ignored, so "Trailing,,note,," passes with five fields under three columns, while a
// fourth field with text is an error, since there is no column to say what it is.
TEST(CsvReader, RowsShorterThanTheHeaderAndEmptyFieldsPastIt) {
    auto got = readAll(Format::kCsv,
                       "Company,Business City,Notes\n"
                       "Short,Dayton\n"
                       "Trailing,,note,,\n"
                       "Long,,,lost?\n");
    ASSERT_EQ(got.contacts.size(), 2u);
    EXPECT_EQ(got.contacts[0].addresses.at(0).city, "Dayton");
    EXPECT_EQ(got.contacts[1].note, "note");
    ASSERT_EQ(got.errors.size(), 1u);
    EXPECT_EQ(got.errors[0].line, 4);
    EXPECT_NE(got.errors[0].what.find("4 fields where the header has 3"), std::string::npos);
}

// Every encoding comes to the readers as UTF-8: UTF-16 by its byte-order
// mark, others by the character set named; text that is not valid in its
// encoding stops the file at its line, and text that is not UTF-8 is
// reported with the encoding ICU's detection takes it for.
TEST(LineSource, FilesInOtherEncodings) {
    // Builds both byte orders from one text, so the two runs below differ only in their bytes. The
    // two-byte string in braces keeps the zero bytes that ASCII characters have in UTF-16.
    auto utf16 = [](const std::u16string& s, bool little) {
        std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t c : s) {
            char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
            out += little ? std::string{lo, hi} : std::string{hi, lo};
        }
        return out;
    };
    const std::u16string card =
        u"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Zo\u00eb \u6771\u4eac\r\nEND:VCARD\r\n";
    for (bool little : {true, false}) {
        SCOPED_TRACE(little ? "UTF-16LE" : "UTF-16BE");
        auto got = readAll(Format::kVcard, utf16(card, little));
        ASSERT_TRUE(got.errors.empty()) << got.errors[0].what;
        ASSERT_EQ(got.contacts.size(), 1u);
        EXPECT_EQ(got.contacts[0].formattedName, "Zoë 東京");
    }

    // In windows-1252 the byte 80 is the euro sign. ISO-8859-1 has a control character there, so
    // the sign in the note proves that the encoding named was the one used.
    auto latin = readAll(Format::kCsv, "Company,Notes\nM\xFCller,Caf\xE9 \x80 5\n", "windows-1252");
    ASSERT_EQ(latin.contacts.size(), 1u);
    EXPECT_EQ(latin.contacts[0].organization.at(0), "Müller");
    EXPECT_EQ(latin.contacts[0].note, "Café € 5");

    // A file longer than one read, its lines across the reads' edges.
    std::string big = "Company\n";
    // 8A is Š in windows-1252, one byte that grows to two in UTF-8. The file comes to about 98,000
    // bytes, so many lines lie where one read ends and the next begins.
    for (int i = 0; i < 9000; ++i) big += "\x8A" "koda " + std::to_string(i) + "\n";
    auto many = readAll(Format::kCsv, big, "windows-1252");
    ASSERT_EQ(many.contacts.size(), 9000u);
    EXPECT_EQ(many.contacts[8999].organization.at(0), "Škoda 8999");
    // Row i is at line i + 2: one for the header and one because i starts at 0, hence 9001 for i =
    // 8999.
    EXPECT_EQ(many.contacts[8999].line, 9001);

    // Shift_JIS has no character for 0x80: the file stops at that line.
    std::string sjis = "Company\n\x93\x8C\x8B\x9E\nBad \x80 here\nAfter\n";
    // fmemopen reads straight from the string's buffer, so sjis has to stay alive and unchanged
    // until the stream is closed.
    std::FILE* f = fmemopen(sjis.data(), sjis.size(), "rb");
    exchange::LineSource in(f, "t", "Shift_JIS");
    std::string line;
    ASSERT_TRUE(in.next(line));
    ASSERT_TRUE(in.next(line));
    // The second call gives the first row, converted to UTF-8 and with its line end still on it.
    EXPECT_EQ(line, "東京\n");
    // next() gives false at the end of a file as well, so failed() is what tells a broken file
    // from a finished one.
    EXPECT_FALSE(in.next(line));
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(in.failure(), "the file is not valid Shift_JIS text at line 3");
    std::fclose(f);

    // Without a charset the bytes have to be UTF-8, and FC is no start of a UTF-8 character. The
    // name in the message comes from a guess at the language, which is why the text has several
    // accented German words.
    auto notUtf8 = readAll(Format::kCsv,
                           "Company,Notes\nM\xFCller,\"Caf\xE9 am Platz, geh\xF6rt zur Stra\xDF"
                           "e\"\n");
    ASSERT_EQ(notUtf8.errors.size(), 1u);
    EXPECT_NE(notUtf8.errors[0].what.find("not UTF-8 text; it may be ISO-8859-1: --charset "
                                          "ISO-8859-1 reads it so"),
              std::string::npos)
        << notUtf8.errors[0].what;
}

// A line, card line or row past the bound of a line is bad at the line it
// begins on; what is past the bound is read over, not kept, and the next
// card or row is read as it stands.
TEST(Readers, ALinePastTheBoundIsBadAndReadingGoesOnAfterIt) {
    const std::size_t bound = exchange::LineSource::kMaxLine;
    const std::string big(bound + 1, 'x');
    // One piece fits within the bound, two are already past it, as 2 * (bound / 2 + 1) is at least
    // bound + 1. So no single physical line of these cases is too long, and the reader must
    // measure the line as joined. The third piece comes after the bound is passed and has to be
    // read over.
    const std::string half(bound / 2 + 1, 'x');
    const std::string card = "BEGIN:VCARD\nFN:B\nEND:VCARD\n";
    const struct {
        const char* name;
        Format format;
        std::string text;
        long line;
        long goodLine;  // where the good card or row after it begins
        // The default serves all cases but one: outside a card the line is wrong whatever its
        // length, and that is the message expected.
        const char* what = "more than 1 MiB";
    } cases[] = {
        {"one physical line", Format::kVcard,
         "BEGIN:VCARD\nFN:A\nNOTE:" + big + "\nEND:VCARD\n" + card, 3, 5},
        {"folded lines", Format::kVcard,
         "BEGIN:VCARD\nFN:A\nNOTE:" + half + "\n " + half + "\n " + half + "\nEND:VCARD\n" + card,
         3, 7},
        {"quoted-printable soft breaks", Format::kVcard,
         "BEGIN:VCARD\nFN:A\nNOTE;ENCODING=QUOTED-PRINTABLE:" + half + "=\n" + half + "=\n" +
             half + "\nEND:VCARD\n" + card,
         3, 7},
        {"outside any card", Format::kVcard, big + "\n" + card, 1, 2, "expected BEGIN:VCARD"},
        {"a quoted field over lines", Format::kCsv,
         "Company,Notes\nBig,\"" + half + "\n" + half + "\n\"\nB,ok\n", 2, 5},
        {"a quoted field cut in its first line", Format::kCsv,
         "Company,Notes\nBig,\"" + big + "\nmore, \"\"still\"\" in it\"\nB,ok\n", 2, 4},
        {"a row of one line", Format::kCsv, "Company,Notes\nBig," + big + "\nB,ok\n", 2, 3},
        {"an abook entry", Format::kAbook, "[0]\nname=A\nnotes=" + big + "\n[1]\nname=B\n", 3, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto got = readAll(c.format, c.text);
        ASSERT_EQ(got.errors.size(), 1u);
        EXPECT_EQ(got.errors[0].line, c.line);
        EXPECT_NE(got.errors[0].what.find(c.what), std::string::npos)
            << got.errors[0].what.substr(0, 200);
        // The message must not carry the long line along; a report of a line this size would be
        // unreadable.
        EXPECT_LT(got.errors[0].what.size(), 200u);
        ASSERT_EQ(got.contacts.size(), 1u);
        EXPECT_EQ(got.contacts[0].line, c.goodLine);
        const exchange::Contact& b = got.contacts[0];
        // The name is in different places by format: the CSV files put it in the Company column,
        // the vCards in FN. The check for an empty list comes first, as element 0 may not exist.
        EXPECT_TRUE(b.formattedName == "B" || (!b.organization.empty() && b.organization[0] == "B"));
    }
    // Just below the bound is a line like any other.
    auto got = readAll(Format::kVcard, "BEGIN:VCARD\nFN:A\nNOTE:" +
                                           std::string(bound - 6, 'y') + "\nEND:VCARD\n");
    EXPECT_TRUE(got.errors.empty());
    ASSERT_EQ(got.contacts.size(), 1u);
    EXPECT_EQ(got.contacts[0].note.size(), bound - 6);
}

// The length limit counts characters and not bytes: six é are 12 bytes, and a limit of 3 leaves
// three é and the dots. A text of exactly the limit gets no dots.
TEST(Printable, ControlsAndBytesThatAreNotUtf8AreEscapedAndLongTextIsCut) {
    const struct {
        // A std::string and not a pointer, as the texts are bytes to be taken one by one. A
        // control of two bytes, C2 9B, and a character broken off after two of its three bytes, E6
        // 97, are both expected with each byte escaped.
        std::string in;
        std::size_t max;
        std::string out;
    } cases[] = {
        {"plain Müller 日本", 100, "plain Müller 日本"},
        {"\x1b]0;title\x07\x1b[2J", 100, "\\x1b]0;title\\x07\\x1b[2J"},
        {"tab\there\r\n", 100, "tab\\x09here\\x0d\\x0a"},
        {"del\x7f c1\xc2\x9b", 100, "del\\x7f c1\\xc2\\x9b"},
        {"caf\xe9 half \xe6\x97", 100, "caf\\xe9 half \\xe6\\x97"},
        {"éééééé", 3, "ééé..."},
        {"日本語", 3, "日本語"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(exchange::printable(c.in, c.max), c.out);
    }
}

// The format is told by content alone. "Price,Quantity" is a proper CSV file, yet none of its
// columns is one a contact would have, so no format is expected.
TEST(DetectFormat, FromTheFirstLines) {
    const struct {
        const char* text;
        // Empty means that no format was recognised, which is a result of its own and not an
        // error.
        std::optional<Format> format;
    } cases[] = {
        {"\r\n\r\nbegin:vcard\r\nFN:A\r\nEND:VCARD\r\n", Format::kVcard},
        {"# abook addressbook file\n\n[format]\nprogram=abook\n", Format::kAbook},
        {"[0]\nname=A\n", Format::kAbook},
        {"\xEF\xBB\xBF\"First Name\",\"Last Name\"\nA,B\n", Format::kCsv},
        {"VENDORTYPE,COMPANYNAME,CONTACT\n", Format::kCsv},
        {"Name;Company;Notes\nA;B;C\n", Format::kCsv},
        {"Price,Quantity\n1,2\n", std::nullopt},
        {"just some text\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A copy that can be written to, as fmemopen takes a plain pointer, and one that stays in
        // place for the comparison with the first line.
        std::string text = c.text;
        // fmemopen may refuse a buffer of size zero, so the empty file is a temporary one.
        std::FILE* f = text.empty() ? std::tmpfile()
                                    : fmemopen(text.data(), text.size(), "rb");
        exchange::LineSource in(f, "t");
        EXPECT_EQ(exchange::detectFormat(in), c.format);
        // What was looked at is read again from the first line.
        std::string first;
        if (!text.empty()) {
            ASSERT_TRUE(in.next(first));
            // The lines taken for detection are given out again and the count starts over with
            // them; otherwise every line in a later error message would be too high.
            EXPECT_EQ(in.lineNumber(), 1);
            // The first line must be found at the very start of the text. Only the text with a
            // UTF-8 byte-order mark contains the byte BF, and there the mark's three bytes are
            // taken off, so the line is found at 3.
            EXPECT_EQ(text.find(first), text.rfind('\xBF') == std::string::npos ? 0u : 3u);
        }
        std::fclose(f);
    }
}

}  // namespace
