// The company form on real files: fields typed through their pictures and
// stored in their stored form, the comments memo, the check-all pass that
// stops at a half-typed phone and passes over Print "CARD", Esc after an
// insert, and delete mode.
#include "forms/forms.h"
#include "tests/forms/forms_fixture.h"

namespace kemtest {
namespace {

TEST_F(FormTest, InsertStoresFieldsInTheirStoredForm) {
    rt::setKeyCode(rt::kInsertKey);
    term()
        .expectContains("Adding NEW ..")
        .type("Tools\tAcme Tools\tJoe Smith\t1 Main St\t\tAkron\tOH\t441011234\t")
        .type("Good people\t3305551234\t12\t2165550000\t")
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    ASSERT_EQ(records(KEMBATIN), 1u);
    EXPECT_FALSE(FileDriver().position(KEMBATIN).empty());
    ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, FileDriver().pointer(KEMBATIN)).ok());
    EXPECT_EQ(KEM.COMPANYNAME.trimmed(), "Acme Tools");
    EXPECT_EQ(KEM.VENDORTYPE.trimmed(), "Tools");
    EXPECT_EQ(KEM.CITY.trimmed(), "Akron");
    EXPECT_EQ(KEM.ZIPCODE.str(), "44101-1234");
    EXPECT_EQ(KEM.VPHONE.str(), "(330) 555-1234");
    EXPECT_EQ(KEM.EXTENSION.trimmed(), "12");
    EXPECT_EQ(KEM.FPHONE.str(), "(216) 555-0000");
    EXPECT_EQ(KEM_COMMENTS.trimmed(), "Good people");
}

TEST_F(FormTest, CheckAllPassStopsAtAHalfTypedPhone) {
    rt::setKeyCode(rt::kInsertKey);
    term()
        .type("\tAcme\t\t\t\t\t\t\t\t330\t")
        .key(rt::altKey('O'))
        // The pass passed over nothing it should have pressed and waits at
        // the voice number: nothing is written.
        .call([](rt::ScriptedTerminal&) { EXPECT_EQ(FileDriver().records(KEMBATIN), 0u); })
        .key(rt::kEscKey);
    UpdateCompany();
    term().finish();
    EXPECT_EQ(records(KEMBATIN), 0u);
    EXPECT_TRUE(FileDriver().position(KEMBATIN).empty());
}

// A number typed in part stops Ok at its field, which says on the status
// line what it needs and keeps the cursor: typing on completes the number.
TEST_F(FormTest, AFieldTypedInPartSaysWhatItNeedsAndKeepsTheCursor) {
    struct Case {
        const char* what;
        const char* toField;  // from the category, Tabs to the field and what is typed
        const char* need;
        const char* rest;  // typed after Ok stopped there
        rt::Fixed<14> CompanyRecord::*field;
        const char* stored;
    } cases[] = {
        {"voice", "\tAcme\t\t\t\t\t\t\t\t330555\t",
         "Enter all 10 digits of the phone number, or leave it empty", "1234",
         &CompanyRecord::VPHONE, "(330) 555-1234"},
        {"pager", "\tAcme\t\t\t\t\t\t\t\t\t\t\t\t2165\t",
         "Enter all 10 digits of the phone number, or leave it empty", "551234",
         &CompanyRecord::PAGER, "(216) 555-1234"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rt::setKeyCode(rt::kInsertKey);
        term()
            .type(c.toField)
            .key(rt::altKey('O'))
            .expect(24, 0, c.need)
            .type(c.rest)
            .key(rt::altKey('O'));
        const int beeps = term().beeps();
        UpdateCompany();
        term().finish();
        EXPECT_EQ(term().beeps(), beeps + 1);
        ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, FileDriver().pointer(KEMBATIN)).ok());
        EXPECT_EQ((KEM.*c.field).str(), c.stored);
    }
}

// A zip code of five digits is complete: it is kept with the hyphen and the
// four blanks, and a zip code of five to eight digits still stops Ok.
TEST_F(FormTest, AFiveDigitZipCodeIsComplete) {
    rt::setKeyCode(rt::kInsertKey);
    term().type("\tAcme\t\t\t\t\t\t44308\t").key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    ASSERT_EQ(records(KEMBATIN), 1u);
    ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, FileDriver().pointer(KEMBATIN)).ok());
    EXPECT_EQ(KEM.ZIPCODE.str(), "44308-    ");

    rt::setKeyCode(rt::kInsertKey);
    term()
        .type("\tBeta\t\t\t\t\t\t443081\t")
        .key(rt::altKey('O'))
        .expect(24, 0, "Enter the 5 or 9 digits of the zip code, or leave it empty")
        .type("234")
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, FileDriver().pointer(KEMBATIN)).ok());
    EXPECT_EQ(KEM.ZIPCODE.str(), "44308-1234");
}

// Numbers another tool wrote without their literals show through the
// picture, digit for digit, and stay so when the form passes over them.
TEST_F(FormTest, NumbersWrittenAsBareDigitsShowAndStayAsWritten) {
    std::uint32_t p = addCompany("Acme", "Tools", "Akron");
    KEM.ZIPCODE = "44308";
    KEM.VPHONE = "3305551234";
    ASSERT_TRUE(FileDriver().put(KEMBATIN).ok());
    ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, p).ok());
    rt::setKeyCode(rt::kEnterKey);
    term()
        .expect(12, 38, "44308-    ")
        .expect(14, 20, "(330) 555-1234")
        // Through every field to the buttons, then Ok.
        .type("\t\t\t\t\t\t\t\t\t\t\t\t\t\t")
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, p).ok());
    EXPECT_EQ(KEM.ZIPCODE.str(), "44308-    ");
    EXPECT_EQ(KEM.VPHONE.str(), "(330) 555-1234");
}

TEST_F(FormTest, DeleteModeLeavesOnlyOkCancelAndTheActionLine) {
    std::uint32_t p = addCompany("Acme", "Tools", "Akron");
    ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, p).ok());
    rt::setKeyCode(rt::kDeleteKey);
    term()
        .expectContains("DELETING this...!!!!")
        .expectThat("the name is disabled",
                    [](const rt::ScriptedTerminal& t) {
                        int r, c;
                        return t.find("Acme", r, c) && t.attr(r, c) == 0x78;
                    })
        .key(rt::kEnterKey);
    UpdateCompany();
    term().finish();
    EXPECT_EQ(records(KEMBATIN), 0u);
}

TEST_F(FormTest, ChangeWritesTheEditedCompany) {
    std::uint32_t p = addCompany("Acme", "Tools", "Akron");
    ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, p).ok());
    rt::setKeyCode(rt::kMouseDoubleKey);
    term().expectContains("Change this information").key(rt::kTabKey);
    retype("Acme Hardware", 30);
    term().key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, p).ok());
    EXPECT_EQ(KEM.COMPANYNAME.trimmed(), "Acme Hardware");
    EXPECT_EQ(KEM_COMMENTS.trimmed(), "comment of Acme");
}

// Another tool stored an address of 1000 characters in a field of 25: the
// form says so when it reads the record, keeps the text whole when the field
// is left alone, and cuts it only when the user, told so at Ok, presses Ok
// again.
TEST_F(FormTest, AStoredTextLongerThanItsFieldIsCutOnlyWhenTheUserAgrees) {
    const std::string longText(1000, 'a');
    for (bool change : {false, true}) {
        SCOPED_TRACE(change ? "the address changed" : "left alone");
        rt::ScriptedTerminal& t = term();
        std::uint32_t p = addCompany(change ? "Changed" : "Untouched", "Tools", "Akron");
        // The tool forms neither sort keys nor the search index: the file is
        // keyed again, as when it is next opened.
        EXPECT_EQ(otherStation("KEMBATIN.db", "UPDATE records SET ADDRESS = '" + longText +
                                                  "' WHERE recno = " + std::to_string(p) +
                                                  "; DELETE FROM collation;"),
                  "");
        rt::Driver& d = FileDriver();
        ASSERT_EQ(d.close(KEMBATIN).code, 0);
        ASSERT_EQ(d.open(KEMBATIN, rt::kOpenExclusive).code, rt::kInvalidKeyFile);
        ASSERT_EQ(d.build(KEMBATIN).code, 0);
        ASSERT_EQ(d.close(KEMBATIN).code, 0);
        CheckOpen(d, KEMBATIN);
        auto storedLength = [this, p] {
            return otherStation(
                "KEMBATIN.db",
                "SELECT length(ADDRESS) FROM records WHERE recno = " + std::to_string(p) + ";");
        };
        ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, p).ok());
        rt::setKeyCode(rt::kEnterKey);
        t.expectContains("Stored longer than the form shows:")
            .expectContains("Address")
            .expectContains("Kept whole unless you change it")
            .key(rt::kEnterKey)
            .expectContains("Change this information");
        if (change) {
            t.keys({rt::kTabKey, rt::kTabKey, rt::kTabKey, rt::kDeleteKey})
                .key(rt::altKey('O'))
                .expectContains("Changed, and stored longer than its field:")
                .expectContains("Address (1000 characters, field 25)")
                .expectContains("Ok again stores it cut; Cancel keeps it whole")
                .key(rt::kEnterKey)
                .call([&](rt::ScriptedTerminal&) { EXPECT_EQ(storedLength(), "1000\n"); });
        }
        t.key(rt::altKey('O'));
        UpdateCompany();
        t.finish();
        EXPECT_EQ(storedLength(), change ? "24\n" : "1000\n");
    }
}

// Two stations change the contact of one company: the one that writes last
// is told, and the first one's contact stays.
TEST_F(FormTest, AChangeOverAnotherStationsChangeIsRefusedAndLeavesOnlyCancel) {
    std::uint32_t p = addCompany("Acme", "Tools", "Akron");
    ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, p).ok());
    rt::setKeyCode(rt::kEnterKey);
    term().expectContains("Change this information").key(rt::kTabKey).key(rt::kTabKey);
    retype("Mine", 20);
    term()
        .call([this](rt::ScriptedTerminal&) {
            EXPECT_EQ(otherStation("KEMBATIN.db", "UPDATE records SET CONTACT = 'Theirs';"), "");
        })
        .key(rt::altKey('O'))
        .expectContains("Error attempting to CHANGE Record")
        .expectContains("The file: Kembatin could not be updated")
        .expectContains("Code:81: changed by another station")
        .key(rt::kEnterKey)
        .expectThat("Ok disabled, Cancel selected", okDisabledCancelSelected)
        .key(rt::kEscKey);
    UpdateCompany();
    term().finish();
    EXPECT_EQ(otherStation("KEMBATIN.db", "SELECT CONTACT FROM records;"), "Theirs\n");
}

}  // namespace
}  // namespace kemtest
