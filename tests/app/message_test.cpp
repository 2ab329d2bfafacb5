// The message window and the error report.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "app/data_files.h"
#include "app/frame.h"
#include "runtime/files/file_error.h"
#include "runtime/screen/keys.h"
#include "tests/app/frame_screen.h"
#include "tests/support/procedure_test.h"

namespace kemtest {
namespace {

constexpr int kLineCol = kMessageLeft + 4;  // window column 5

TEST_F(ProcedureTest, ShowMessageCentresEachLineOnItsOwnAndClearsThem) {
    MessageLine1 = "A line long enough to fill most of the window";  // 45
    MessageLine2 = "short";
    // Line 3 is left alone: blank.
    term()
        .expect(kMessageTop + 2, kLineCol, "A line long enough to fill most of the window")
        .expect(kMessageTop + 3, kLineCol, std::string(20, ' ') + "short" + std::string(20, ' '))
        .expect(kMessageTop + 4, kLineCol, std::string(45, ' '))
        // The frame and the button, with the button selected.
        .expect(kMessageTop, kMessageLeft, "█████")
        .expectAttr(kMessageTop, kMessageLeft, 53, 0x74)
        .expect(kMessageTop + 8, kMessageLeft, "█▄")
        .expect(kMessageTop + 8, kMessageLeft + 51, "▄█")
        .expect(kMessageTop + 6, kMessageLeft + 23, "  Ok  ")
        .expectAttr(kMessageTop + 6, kMessageLeft + 23, 0x47)
        .expectAttr(kMessageTop + 3, kLineCol, 45, 0x70)
        .key(rt::kEnterKey);
    ShowMessage();
    term().finish();
    EXPECT_TRUE(MessageLine1.blank());
    EXPECT_TRUE(MessageLine2.blank());
    EXPECT_TRUE(MessageLine3.blank());
}

TEST_F(ProcedureTest, ShowMessageWithBlankLinesShowsAnEmptyWindowAndRestoresTheScreen) {
    std::string before;
    term()
        .call([](const rt::ScriptedTerminal& t) {
            for (int n = 1; n <= 3; ++n) EXPECT_EQ(messageLine(t, n), "");
        })
        .expect(kMessageTop + 6, kMessageLeft + 23, "  Ok  ")
        .click(kMessageTop + 6, kMessageLeft + 25);
    ShowMessage();
    term().finish();
    // What lay beneath (the blank test screen) is back.
    EXPECT_EQ(term().text(kMessageTop + 6, kMessageLeft, 53), std::string(53, ' '));
}

// The two fixed texts longer than a line show whole, centred, inside the
// frame; any other text is cut at 45.
TEST_F(ProcedureTest, ShowMessageShowsTheTwoLongFixedTextsWhole) {
    const std::string locked = "is already locked.  You may retry the operation";
    const std::string memory = "This file is too large to be read into memory.";
    ASSERT_EQ(locked.size(), 47u);
    ASSERT_EQ(memory.size(), 46u);
    MessageLine1 = "A text of more than forty-five characters is cut here";
    MessageLine2 = memory;
    MessageLine3 = locked;
    term()
        .expect(kMessageTop + 2, kLineCol, "A text of more than forty-five characters is ")
        .expect(kMessageTop + 2, kLineCol + 45, " ")
        .expect(kMessageTop + 3, kLineCol - 1, memory)
        .expect(kMessageTop + 4, kLineCol - 1, locked)
        // The frame's right side still stands beside the longest line.
        .expect(kMessageTop + 4, kMessageLeft + 52, "█")
        .expectAttr(kMessageTop + 4, kMessageLeft + 52, 0x74)
        .key(rt::kEnterKey);
    ShowMessage();
    term().finish();
    EXPECT_TRUE(MessageLine3.blank());
}

TEST_F(ProcedureTest, ReportErrorWithoutPendingErrorShowsNothing) {
    rt::clearError();
    // An empty script: any wait would fail the test.
    EXPECT_FALSE(ReportError("Cannot Locate Selected File"));
    term().finish();
}

struct ReportCase {
    const char* name;
    std::string cause;
    std::string file;
    std::vector<std::string> shown;
    std::vector<std::string> absent;
};
// Cases show by their names in test listings.
void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

class ReportErrorShows : public ProcedureTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportErrorShows, TheLinesThatApply) {
    const ReportCase& c = GetParam();
    (void)rt::setError(90, "disk I/O error", c.file);
    for (const std::string& s : c.shown) term().expectContains(s);
    for (const std::string& s : c.absent) term().expectAbsent(s);
    term().key(rt::kEnterKey);
    EXPECT_TRUE(ReportError(c.cause));
    term().finish();
    // The error stays pending for the caller.
    EXPECT_EQ(rt::errorCode(), 90);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportErrorShows,
    ::testing::Values(ReportCase{"cause_and_file",
                                 "KEMBATIN File could not be opened",
                                 "KEMBATIN",
                                 {"Cause: KEMBATIN File could not be opened", "File : KEMBATIN",
                                  "Error: 90 - disk I/O error"},
                                 {}},
                      ReportCase{
                          "no_file",
                          "Cannot Locate Selected File",
                          "",
                          {"Cause: Cannot Locate Selected File", "Error: 90 - disk I/O error"},
                          {"File :"}},
                      ReportCase{"no_cause",
                                 "",
                                 "CITYPOP",
                                 {"File : CITYPOP", "Error: 90 - disk I/O error"},
                                 {"Cause:"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The lines follow each other: a stop box of two lines when no file is named.
TEST_F(ProcedureTest, ReportErrorPutsTheErrorLineRightAfterTheCause) {
    (void)rt::setError(2, "no such file", "");
    term()
        .call([](const rt::ScriptedTerminal& t) {
            int row = 0, col = 0;
            ASSERT_TRUE(t.find("Cause: x", row, col));
            EXPECT_EQ(t.text(row + 1, col, 23), "Error: 2 - no such file");
        })
        .key(rt::kEscKey);
    EXPECT_TRUE(ReportError("x"));
    term().finish();
}

}  // namespace
}  // namespace kemtest

namespace kemtest {
namespace {

// Wide characters take two cells each: a line of them wider than the
// window's 45 cells ends at the last word that fits, centred by cells, and
// the frame stays whole.
TEST_F(ProcedureTest, ShowMessageFitsWideCharactersByCells) {
    MessageLine1 = "北京贸易有限公司 上海贸易有限公司 广州贸易有限公司";  // 50 cells
    MessageLine2 = "北京贸易";                                             // 8 cells
    term()
        .call([](const rt::ScriptedTerminal& t) {
            EXPECT_EQ(messageLine(t, 1), "北京贸易有限公司 上海贸易有限公司");
            EXPECT_EQ(messageLine(t, 2), "北京贸易");
            int row = 0, col = 0;
            ASSERT_TRUE(t.find("北京贸易有限公司 上海", row, col));
            EXPECT_EQ(col, kLineCol + 6);  // (45 - 33) / 2 cells to its left
            ASSERT_TRUE(t.find("北京贸易 ", row, col));
            EXPECT_EQ(col, kLineCol + 18);  // (45 - 8) / 2
        })
        .expect(kMessageTop + 2, kMessageLeft + 52, "█")
        .key(rt::kEnterKey);
    ShowMessage();
    term().finish();
}

// A line wider than the stop box breaks between words onto the next row.
TEST_F(ProcedureTest, ReportErrorBreaksALongLineBetweenWords) {
    (void)rt::setError(
        90, "the command failed with exit code 3: lp: the printer or classes do not exist here", "");
    term()
        .call([](const rt::ScriptedTerminal& t) {
            int row = 0, col = 0;
            ASSERT_TRUE(t.find("Error: 90 - ", row, col));
            EXPECT_EQ(t.text(row, col, 68),
                      "Error: 90 - the command failed with exit code 3: lp: the printer or ");
            EXPECT_EQ(t.text(row + 1, col, 26), "classes do not exist here ");
        })
        .key(rt::kEnterKey);
    EXPECT_TRUE(ReportError(""));
    term().finish();
}

}  // namespace
}  // namespace kemtest
