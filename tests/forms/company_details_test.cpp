// The details window of the company form: lines changed, removed and added,
// kept by the form's Ok with the company and forgotten by either Cancel, a
// value the window cannot show whole kept as it was, and a change over
// another station's change of the lines refused.
#include "forms/forms.h"
#include "tests/forms/forms_fixture.h"

namespace kemtest {
namespace {

constexpr int kDetailsKey = rt::kF1Key + 2;

class DetailsFormTest : public FormTest {
  protected:
    // A company with details, read as the list leaves it for a change.
    std::uint32_t acme(std::vector<rt::DetailLine> lines) {
        rt::clear(KEMBATIN);
        KEM.COMPANYNAME = "Acme";
        KEM_DETAILS = std::move(lines);
        EXPECT_TRUE(FileDriver().add(KEMBATIN).ok());
        const std::uint32_t p = FileDriver().pointer(KEMBATIN);
        KEM_DETAILS.clear();
        EXPECT_TRUE(FileDriver().getByPointer(KEMBATIN, p).ok());
        return p;
    }
    static std::string stored() {
        return otherStation("KEMBATIN.db",
                            "SELECT recno, line, label, value FROM details ORDER BY recno, line;");
    }
};

TEST_F(DetailsFormTest, LinesChangedRemovedAndAddedAreWrittenWithTheCompany) {
    acme({{"E-mail", "a@acme.example"},
          {"Web", "acme.example"},
          {"Address", "1 Main St\nSpringfield"}});
    rt::setKeyCode(rt::kEnterKey);
    term()
        .expectContains("Change this information")
        .key(rt::kTabKey)
        .expect(24, 0, "Press F3 for the details of this company")
        .key(kDetailsKey)
        .expectContains("D e t a i l s")
        .expectRowContains(7, "E-mail                a@acme.example")
        .expectContains("Lines 1 to 3 of 3")
        .expect(24, 0, "Ctrl+N adds a line  Ctrl+D removes it");
    // The company name field was selected: the window starts on line 1.
    term().key(rt::kTabKey);
    retype("b@acme.example", 47);
    term()
        .key(rt::kTabKey)
        .key(rt::ctrlKey('D'))  // the web site goes
        .expectAbsent("Web")
        .key(rt::ctrlKey('N'))  // a line after the address
        .type("Birthday\t1970-01-31")
        .expectContains("Lines 1 to 3 of 3")
        .key(rt::altKey('O'))
        .expectAbsent("D e t a i l s")
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    // The address with its line break was not edited: it stays as it was.
    EXPECT_EQ(stored(),
              "1|1|E-mail|b@acme.example\n1|2|Address|1 Main St\nSpringfield\n"
              "1|3|Birthday|1970-01-31\n");
}

TEST_F(DetailsFormTest, EitherCancelForgetsTheLinesAsEdited) {
    acme({{"E-mail", "a@acme.example"}});
    const std::string before = "1|1|E-mail|a@acme.example\n";
    // The window's Cancel (Esc), then the form's Ok with the company.
    rt::setKeyCode(rt::kEnterKey);
    term().key(kDetailsKey).key(rt::ctrlKey('N')).type("Fax\t555").key(rt::kEscKey);
    term().expectAbsent("D e t a i l s").key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    EXPECT_EQ(stored(), before);

    // The window's Ok, then the form's Cancel.
    ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, 1).ok());
    rt::setKeyCode(rt::kEnterKey);
    term().key(kDetailsKey).key(rt::ctrlKey('D')).key(rt::altKey('O')).key(rt::altKey('C'));
    UpdateCompany();
    term().finish();
    EXPECT_EQ(stored(), before);

    // And again: the form reads the lines anew, not the ones left edited.
    ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, 1).ok());
    rt::setKeyCode(rt::kEnterKey);
    term()
        .key(kDetailsKey)
        .expectContains("a@acme.example")
        .key(rt::altKey('O'))
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    EXPECT_EQ(stored(), before);
}

TEST_F(DetailsFormTest, ANewCompanyIsAddedWithItsLines) {
    rt::setKeyCode(rt::kInsertKey);
    term()
        .type("\tNew Co")
        .key(kDetailsKey)
        .expectContains("No details")
        .key(rt::ctrlKey('N'))
        .type("E-mail\tinfo@new.example")
        .key(rt::ctrlKey('N'))
        .key(rt::ctrlKey('N'))
        .type("Web\tnew.example")
        .key(rt::altKey('O'))  // the empty line between is dropped
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    ASSERT_EQ(records(KEMBATIN), 1u);
    EXPECT_EQ(stored(), "1|1|E-mail|info@new.example\n1|2|Web|new.example\n");
}

TEST_F(DetailsFormTest, AChangeOverAnotherStationsChangeOfTheLinesIsRefused) {
    acme({{"E-mail", "a@acme.example"}});
    rt::setKeyCode(rt::kEnterKey);
    term().key(kDetailsKey).key(rt::kTabKey);
    retype("mine@acme.example", 47);
    term()
        .key(rt::altKey('O'))
        .call([](rt::ScriptedTerminal&) {
            EXPECT_EQ(otherStation("KEMBATIN.db", "UPDATE details SET value = 'theirs';"), "");
        })
        .key(rt::altKey('O'))
        .expectContains("Error attempting to CHANGE Record")
        .expectContains("Code:81: changed by another station")
        .key(rt::kEnterKey)
        .expectThat("Ok disabled, Cancel selected", okDisabledCancelSelected)
        .key(rt::kEscKey);
    UpdateCompany();
    term().finish();
    EXPECT_EQ(stored(), "1|1|E-mail|theirs\n");
}

}  // namespace
}  // namespace kemtest
