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
        .expectThat("Ok disabled, Cancel selected",
                    [](const rt::ScriptedTerminal& t) {
                        int r, c, rc, cc;
                        return t.find("Ok", r, c) && t.attr(r, c + 1) == 0x18 &&
                               t.find("Cancel", rc, cc) && t.attr(rc, cc + 1) == 0x47;
                    })
        .key(rt::kEscKey);
    UpdateCompany();
    term().finish();
    EXPECT_EQ(otherStation("KEMBATIN.db", "SELECT CONTACT FROM records;"), "Theirs\n");
}

}  // namespace
}  // namespace kemtest
