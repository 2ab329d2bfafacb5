// SelectDestination: what PrintDestination holds after each way through the
// dialog.
#include <gtest/gtest.h>

#include "app/data_files.h"
#include "reports/reports.h"
#include "runtime/text/strings.h"
#include "tests/reports/reports_fixture.h"

namespace kemtest {
namespace {

using SelectDestinationTest = ReportsTest;

// Window coordinates, to be passed through dlgRow and dlgCol: 8 and 14 become screen row 13,
// column 29.
constexpr int kFilenameRow = 8, kFilenameCol = 14;

// The script is queued before SelectDestination runs, since the dialog takes its keys from it.
// FILE is left out because it also needs a name.
TEST_F(SelectDestinationTest, EachRadioButtonStoresItsPortOrScreen) {
    for (const char* port :
         {"LPT1", "LPT2", "LPT3", "LPT4", "COM1", "COM2", "COM3", "COM4", "SCREEN"}) {
        SCOPED_TRACE(port);
        // A value no button stores, so a choice that stored nothing would fail the check.
        PrintDestination = "before.txt";
        destination(port);
        SelectDestination();
        // Compares all 64 characters, including the blanks after the name that trimmed() would
        // pass over.
        EXPECT_EQ(PrintDestination.str(), rt::padCut(port, 64));
        term().finish();
    }
}

TEST_F(SelectDestinationTest, OkWithoutAChoiceKeepsWhatWasThere) {
    struct Case {
        const char* what;
        const char* before;
    } cases[] = {
        {"first report", ""}, {"after a file", "report.txt"}, {"after the screen", "RPT00001.$$$"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintDestination = c.before;
        term().key(rt::altKey('O'));
        SelectDestination();
        EXPECT_EQ(PrintDestination.trimmed(), c.before);
        // FILE alone only moves the cursor; Ok then keeps the old value too.
        clickRadio("FILE").key(rt::altKey('O'));
        // This second dialog starts from what the first one left, so both must keep the value for
        // the check to hold.
        SelectDestination();
        EXPECT_EQ(PrintDestination.trimmed(), c.before);
        term().finish();
    }
}

TEST_F(SelectDestinationTest, AFileNameIsStoredWhenItsFieldIsCompleted) {
    destination("COMPANY.TXT");
    SelectDestination();
    EXPECT_EQ(PrintDestination.trimmed(), "COMPANY.TXT");

    // The Filename field is enabled from the start: typed without FILE.
    term().key(rt::kTabKey).type("direct.prn\r").key(rt::kEnterKey);
    // Here the "\r" completes the field and the separate Enter leaves the dialog, in place of
    // Alt-O.
    SelectDestination();
    EXPECT_EQ(PrintDestination.trimmed(), "direct.prn");

    // A name longer than the 32 columns of the field is kept whole.
    std::string longName(50, 'x');
    // 50 characters are more than the field shows but fit the 64 of PrintDestination, so nothing
    // may be cut.
    destination(longName);
    SelectDestination();
    EXPECT_EQ(PrintDestination.trimmed(), longName);
    term().finish();
}

TEST_F(SelectDestinationTest, APortAfterFileDisablesTheFilenameAndStoresThePort) {
    // The name is typed without "\r", so the field is still being edited when COM2 is clicked.
    // Attribute 0x78 marks the disabled field, against 0x7E while it is enabled; its text stays
    // visible although the port is what gets stored.
    clickRadio("FILE")
        .type("draft.txt")
        .click(dlgRow(4), dlgCol(16))  // COM2: the typed name is completed first
        .click(dlgRow(4), dlgCol(16))
        .expectAttr(dlgRow(kFilenameRow), dlgCol(kFilenameCol), 0x78)
        .expect(dlgRow(kFilenameRow), dlgCol(kFilenameCol), "draft.txt")
        .key(rt::altKey('O'));
    SelectDestination();
    EXPECT_EQ(PrintDestination.trimmed(), "COM2");
    term().finish();
}

TEST_F(SelectDestinationTest, CancelOrEscStoresCancelWhateverWasChosen) {
    struct Case {
        const char* what;
        int key;
    } cases[] = {{"Cancel", rt::altKey('C')}, {"Esc", rt::kEscKey}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Emptied because the case before leaves CANCEL here, which would satisfy the first check
        // by itself.
        PrintDestination = "";
        clickRadio("LPT3").key(c.key);
        SelectDestination();
        EXPECT_EQ(PrintDestination.trimmed(), "CANCEL");
        // Esc in the Filename field too.
        clickRadio("FILE").type("x.txt").key(c.key);
        SelectDestination();
        EXPECT_EQ(PrintDestination.trimmed(), "CANCEL");
        term().finish();
    }
}

// The expectations are steps of the script, checked while the dialog is open; the closing Esc lets
// SelectDestination return.
TEST_F(SelectDestinationTest, TheDialogShowsItsFrameRadiosAndButtons) {
    term()
        .expect(dlgRow(1), dlgCol(1), "┌──────")
        .expectAttr(dlgRow(1), dlgCol(1), 0x7A)
        .expect(dlgRow(2), dlgCol(5), "Destination:")
        .expect(dlgRow(3), dlgCol(6), "( ) LPT1")
        .expect(dlgRow(5), dlgCol(16), "( ) SCREEN")
        .expect(dlgRow(8), dlgCol(4), "Filename:")
        .expectAttr(dlgRow(kFilenameRow), dlgCol(kFilenameCol), 0x7E)
        .expect(dlgRow(10), dlgCol(13), "  Ok  ")
        .expect(dlgRow(10), dlgCol(26), "  Cancel  ")
        .key(rt::kEscKey);
    SelectDestination();
    term().finish();
}

}  // namespace
}  // namespace kemtest
