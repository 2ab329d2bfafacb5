// F1 on each kind of screen: the main screen (also with a pull-down open),
// a company list and its Find prompt, a lookup, a form and its details
// window, the destination dialog, the viewer and the error box.
// The window of keys shows that screen's keys; Esc or F1 closes it; and the
// screen is then as it was, cell for cell, with the cursor where it stood,
// the screen going on as if F1 had not been pressed.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "app/main_menu.h"
#include "browse/browses.h"
#include "forms/forms.h"
#include "reports/reports.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/stop_box.h"
#include "tests/browse/browse_test_util.h"
#include "tests/support/procedure_test.h"

namespace kemtest {
namespace {

using Term = rt::ScriptedTerminal;
constexpr int kF10 = rt::kF1Key + 9;

struct Image {
    std::vector<std::string> rows;
    std::vector<std::uint8_t> attrs;
    int cursorRow = 0, cursorCol = 0;
    bool operator==(const Image&) const = default;
};

Image imageOf(const Term& t) {
    Image i;
    for (int r = 0; r < t.rows(); ++r) {
        i.rows.push_back(t.rowText(r));
        for (int c = 0; c < t.cols(); ++c) i.attrs.push_back(t.attr(r, c));
    }
    i.cursorRow = t.cursorRow();
    i.cursorCol = t.cursorCol();
    return i;
}

class KeyHelpTest : public ProcedureTest {
  protected:
    // F1 where the script stands: the window shows `shows`, `closer` closes
    // it, and the screen is the one F1 was pressed on.
    Term& helpShowsAndCloses(const std::vector<std::string>& shows, int closer = rt::kEscKey) {
        auto before = std::make_shared<Image>();
        term().call([before](Term& t) { *before = imageOf(t); });
        term().key(rt::kF1Key).expectContains(" Keys ").expectContains("Esc or F1 closes");
        for (const std::string& s : shows) term().expectContains(s);
        term().call([before](Term& t) {
            EXPECT_NE(imageOf(t), *before) << "F1 showed nothing\n" << t.screenDump();
        });
        return term().key(closer).call([before](Term& t) {
            const Image now = imageOf(t);
            EXPECT_EQ(now.rows, before->rows) << t.screenDump();
            EXPECT_EQ(now.attrs, before->attrs);
            EXPECT_EQ(now.cursorRow, before->cursorRow);
            EXPECT_EQ(now.cursorCol, before->cursorCol);
        });
    }
};

TEST_F(KeyHelpTest, TheMainScreenShowsItsKeysAndShortcutsAlsoOverAnOpenMenu) {
    term().expectContains("The Intelligent choice!");
    helpShowsAndCloses({"F10", "Ctrl+N", "View/Edit by Catagory", "F12", "Print Reports"});
    // Over the open pull-down, closed with F1: the menu stays open.
    term().key(kF10).expectContains("View/Edit by Name");
    helpShowsAndCloses({"Ctrl+T"}, rt::kF1Key).expectContains("View/Edit by Name");
    // The main screen goes on: Esc closes the menu, Exit ends it.
    term().key(rt::kEscKey).key(kF10).key(rt::kLeftKey).key(rt::kEnterKey);
    MainMenu();
    term().finish();
}

TEST_F(KeyHelpTest, ACompanyListShowsItsKeysAndKeepsItsHighlight) {
    AddCompany("Acme Tools", "Ann");
    AddCompany("Bolt Brothers", "Bea");
    // Tab from the locator to the list, Down to the second company.
    term().key(rt::kTabKey).key(rt::kDownKey).expectContains("Bolt Brothers");
    helpShowsAndCloses({"Alt+F", "Ctrl+C", "Insert, Alt+I", "Delete, Alt+D"});
    // The list goes on from the highlight it kept: Enter changes Bolt.
    term()
        .key(rt::kEnterKey)
        .expectContains("Change this information")
        .expectContains("Bolt Brothers");
    helpShowsAndCloses({"Enter in CitY:", "Alt+O", "Esc, Alt+C"}, rt::kF1Key);
    term().key(rt::kEscKey).key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
}

TEST_F(KeyHelpTest, ALookupShowsF2) {
    AddCategory("Hardware");
    rt::setKeyCode(rt::kSelectRequest);
    term().expectContains("Choose a CATEGORY From:");
    helpShowsAndCloses({"F2, Alt+C", "changes (renames) the highlighted category"});
    term().key(rt::kEnterKey);
    SelectCategory();
    EXPECT_EQ(rt::keyCode(), rt::kEnterKey);
    EXPECT_EQ(CAT.CATAGORY.trimmed(), "Hardware");
    term().finish();
}

TEST_F(KeyHelpTest, TheDestinationDialogAndTheViewerShowTheirKeys) {
    term().expectContains("Destination:");
    helpShowsAndCloses({"Space, click", "Cancel: prints nothing"});
    term().key(rt::kEscKey);
    SelectDestination();

    std::ofstream("list.txt") << "first line\nsecond line\n";
    PrintDestination = "list.txt";
    term().idle().idle().expectContains("first line").key(rt::kDownKey);
    helpShowsAndCloses({"25/50 Mode", "PgUp, PgDn", "scroll sideways"});
    term().key(rt::kEscKey);
    ViewTextFile();
    term().finish();
}

TEST_F(KeyHelpTest, TheFindPromptAndTheDetailsWindowShowTheirKeys) {
    AddCompany("Acme Tools", "Ann");
    AddCompany("Bolt Brothers", "Bea");
    // The Find prompt keeps what was typed under its window of keys, and
    // Enter then narrows the list by it.
    term().key(rt::ctrlKey('F')).expectContains("Find:").type("bolt");
    helpShowsAndCloses({"Enter on no words", "Esc", "leaves the list as it was"});
    term()
        .key(rt::kEnterKey)
        .expectContains("1 company holds every word")
        .expectAbsent("Acme Tools");
    // F3 in the form opens the details window; its keys, F1 closing them.
    term()
        .key(rt::kEnterKey)
        .expectContains("Change this information")
        .key(rt::kF1Key + 2)
        .expectContains("D e t a i l s");
    helpShowsAndCloses({"Ctrl+N", "Ctrl+D", "Ok: keeps the lines for the company form's Ok"},
                       rt::kF1Key)
        .expectContains("D e t a i l s");
    term().key(rt::kEscKey).expectAbsent("D e t a i l s").key(rt::kEscKey);
    term().key(rt::kEscKey).expectContains("Acme Tools").key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
}

TEST_F(KeyHelpTest, TheErrorBoxShowsItsKeysAndStaysUntilEnter) {
    term().expectContains("Error: 5 - Access denied");
    helpShowsAndCloses({"Enter, Esc, click", "closes the box"}).expectContains("Access denied");
    term().key(rt::kEnterKey);
    rt::stopBox("Cause: KEMBATIN\n\rError: 5 - Access denied\n\r");
    EXPECT_EQ(rt::keyCode(), rt::kEnterKey);
    term().finish();
}

}  // namespace
}  // namespace kemtest
