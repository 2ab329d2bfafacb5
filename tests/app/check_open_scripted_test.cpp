// CheckOpen's branches on a driver that answers with scripted codes: what the
// user is shown, which operations are issued in which order, and how the
// program ends.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "app/frame.h"
#include "runtime/screen/keys.h"
#include "tests/app/frame_screen.h"
#include "tests/app/scripted_driver.h"
#include "tests/support/procedure_test.h"

namespace kemtest {
namespace {

// One row of the table: `opens`, `create` and `build` are the codes the driver answers with, the
// rest is what must follow from them. `opens` holds one code per open attempt, in order: {46, 0,
// 0} answers 46 to the normal open, then 0 to the exclusive one and 0 to the reopening. Rows are
// filled by position, so a field added in the middle shifts the values after it.
struct Case {
    const char* name;
    std::deque<int> opens;
    int create = 0;
    int build = 0;
    std::vector<std::string> messages;  // each "line 1 / line 2 / line 3"
    std::vector<std::string> stopBox;   // the stop box's lines, after the messages
    std::vector<std::string> calls;
    int halt = -1;  // -1: CheckOpen returns
};
// Cases show by their names in test listings.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Spelled as the driver logs its calls; the mode tells the normal open from the exclusive one that
// comes before a build.
const std::string kOpen = "open 0x22";
const std::string kExclusive = "open 0x12";
const std::string kCreationFailed =
    "The creation of KEMBATIN / failed.  The error received was: / 5 - scripted error 5";
// The middle line of this message is blank, hence the two separators with nothing between them.
const std::string kKeysInvalid = "KEMBATIN Key file is invalid /  / Press OK to rebuild keyfile";

// After a failed create the open is still tried, and a 0 from it lets the program go on. The build
// is issued even when the exclusive open answers 5; its own code then picks the second message, 37
// for the other stations and 90 for the code and its text, while the halt stays 46.
const Case kCases[] = {
    {"open", {0}, 0, 0, {}, {}, {kOpen}},
    {"already_open", {52}, 0, 0, {}, {}, {kOpen}},
    {"missing_created", {2, 0}, 0, 0, {}, {}, {kOpen, "create", kOpen}},
    {"creation_fails_open_succeeds", {2, 0}, 5, 0, {kCreationFailed}, {}, {kOpen, "create", kOpen}},
    {"creation_fails_open_fails", {2, 5}, 5, 0, {kCreationFailed}, {}, {kOpen, "create", kOpen}, 5},
    {"created_but_open_fails",
     {2, 90},
     0,
     0,
     {},
     {"Cause: KEMBATIN File could not be opened", "File : KEMBATIN",
      "Error: 90 - scripted error 90"},
     {kOpen, "create", kOpen},
     90},
    {"keys_rebuilt",
     {46, 0, 0},
     0,
     0,
     {kKeysInvalid},
     {},
     {kOpen, kExclusive, "build", "close", kOpen}},
    {"rebuild_refused",
     {46, 5},
     0,
     37,
     {kKeysInvalid,
      "KEMBATIN The file cannot be repaired / while other stations are using it / "
      "Press OK to return to DOS"},
     {},
     {kOpen, kExclusive, "build"},
     46},
    {"rebuild_fails_on_damage",
     {46, 46},
     0,
     90,
     {kKeysInvalid,
      "KEMBATIN The file cannot be repaired / Code:90: scripted error 90 / "
      "Press OK to return to DOS"},
     {},
     {kOpen, kExclusive, "build"},
     46},
    {"rebuilt_but_open_fails",
     {46, 0, 90},
     0,
     0,
     {kKeysInvalid},
     {"Cause: KEMBATIN File could not be opened", "File : KEMBATIN",
      "Error: 90 - scripted error 90"},
     {kOpen, kExclusive, "build", "close", kOpen},
     90},
    {"access_error",
     {47},
     0,
     0,
     {"Error accessing: KEMBATIN / Code: 47 scripted error 47 / Press OK to return to DOS"},
     {},
     {kOpen},
     47},
    {"other_failure",
     {90},
     0,
     0,
     {},
     {"Cause: KEMBATIN File could not be opened", "File : KEMBATIN",
      "Error: 90 - scripted error 90"},
     {kOpen},
     90},
};

class CheckOpenScripted : public ProcedureTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CheckOpenScripted, ShowsWhatHappenedAndEndsAsItMust) {
    const Case& c = GetParam();
    ScriptedDriver driver;
    driver.openCodes = c.opens;
    driver.createCode = c.create;
    driver.buildCode = c.build;

    // The script is queued before CheckOpen runs; each message is checked when the procedure waits
    // for input, and takes its own Enter.
    for (const std::string& m : c.messages) {
        term().call([m](const rt::ScriptedTerminal& t) { EXPECT_EQ(messageLines(t), m); });
        term().key(rt::kEnterKey);
    }
    // The lines of the stop box stand on the screen together, so one Enter follows them all.
    if (!c.stopBox.empty()) {
        for (const std::string& line : c.stopBox) term().expectContains(line);
        term().key(rt::kEnterKey);
    }

    EXPECT_EQ(haltCode([&] { CheckOpen(driver, KEMBATIN); }), c.halt);
    term().finish();
    // The whole sequence is compared, so an extra, missing or misplaced call fails the row.
    EXPECT_EQ(driver.calls, c.calls);
    // The message group is blank again whatever was shown.
    EXPECT_TRUE(MessageLine1.blank() && MessageLine2.blank() && MessageLine3.blank());
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Branches, CheckOpenScripted, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A name that makes line 1 longer than 45 characters is cut at 45.
TEST_F(ProcedureTest, CheckOpenCutsALongNameAtTheLineLength) {
    ScriptedDriver driver;
    // With the 16 characters before it this name of 43 makes a line of 59; the cut at 45 falls
    // right after "KEMBATIN", so no blank at the end is lost to trimming.
    driver.fileName = "/srv/shared/contacts/KEMBATIN_OF_THE_BRANCH";
    // The second open succeeds, so CheckOpen returns and can be called without haltCode.
    driver.openCodes = {2, 0};
    driver.createCode = 5;
    const std::string full = "The creation of " + driver.fileName;
    ASSERT_GT(full.size(), 45u);
    term()
        .call([&](const rt::ScriptedTerminal& t) {
            EXPECT_EQ(messageLine(t, 1), full.substr(0, 45));
        })
        .key(rt::kEnterKey);
    CheckOpen(driver, KEMBATIN);
    term().finish();
}

}  // namespace
}  // namespace kemtest
