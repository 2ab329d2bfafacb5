// The main screen and its menu: the screen cell by cell, the menu by keys
// and by mouse, the shortcuts, the About box, the DOS shell, the date, and
// the company file made before the screen shows.
#include "app/main_menu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "app/frame.h"
#include "runtime/files/driver.h"
#include "runtime/screen/keys.h"
#include "runtime/system/system.h"
#include "runtime/text/clock.h"
#include "tests/support/procedure_test.h"

namespace kemtest {
namespace {

using Term = rt::ScriptedTerminal;

std::chrono::system_clock::time_point localTime(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// The bar's headings, 0-based columns on row 1: "Main Menu" from 1,
// "Reports" from 12, "About?" from 21, "Exit" from 29.
constexpr int kBarRow = 1;
constexpr int kMainMenuCol = 1, kReportsCol = 12, kAboutCol = 21, kExitCol = 29;
constexpr int kF10 = rt::kF1Key + 9, kF12 = rt::kF1Key + 11;

// The About box, 14 x 43, centred: its top-left cell.
constexpr int kAboutTop = 5, kAboutLeft = 18;

class MainMenuTest : public ProcedureTest {
  protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        setClock(localTime(2024, 3, 5, 12, 0, 0));
    }
    void TearDown() override {
        rt::setClockSource(nullptr);
        rt::setEnvSource(nullptr);
        ProcedureTest::TearDown();
    }
    void setClock(std::chrono::system_clock::time_point t) {
        rt::setClockSource([t] { return t; });
    }
    void exitByMouse() { term().click(kBarRow, kExitCol + 1); }
    void run() {
        MainMenu();
        term().finish();
    }
    // The screen as text, row by row.
    static std::vector<std::string> rows(const Term& t) {
        std::vector<std::string> r;
        for (int i = 0; i < 25; ++i) r.push_back(t.rowText(i));
        return r;
    }
    // The main screen is showing: its date, its texts, its banner.
    Term& expectMainScreen(const std::string& date = "03/05/24") {
        return term()
            .expect(0, 4, date)
            .expect(17, 9, "K E M B A T I N")
            .expect(19, 7, "The Intelligent choice!")
            .expectAttr(7, 6, 0x5D);
    }
};

TEST_F(MainMenuTest, MainScreenCellByCell) {
    term()
        // Background: the light shade in 0x79 wherever no element stands.
        .call([](const Term& t) {
            for (auto [r, c] : {std::pair{0, 0},
                                {0, 3},
                                {0, 12},
                                {3, 40},
                                {24, 0},
                                {24, 79},
                                {12, 61},
                                {17, 8},
                                {17, 24},
                                {19, 3},
                                {19, 30}}) {
                EXPECT_EQ(t.ch(r, c), U'░') << r << "," << c;
                EXPECT_EQ(t.attr(r, c), 0x79) << r << "," << c;
            }
        })
        // The date at row 1, columns 5 to 12.
        .expect(0, 4, "03/05/24")
        .expectAttr(0, 4, 8, 0x7E)
        // The menu bar on row 2.
        .expect(kBarRow, kMainMenuCol, "Main Menu")
        .expect(kBarRow, kReportsCol, "Reports")
        .expect(kBarRow, kAboutCol, "About?")
        .expect(kBarRow, kExitCol, "Exit")
        .expectAttr(kBarRow, 0, 80, 0x1E)
        // Rows 18 and 20.
        .expect(17, 9, "K E M B A T I N")
        .expectAttr(17, 9, 15, 0x70)
        .expect(19, 4, "   The Intelligent choice!")
        .expectAttr(19, 4, 3, 0x70)
        .expectAttr(19, 7, 23, 0x7C)
        // The banner, rows 6 to 12 and columns 7 to 60: every cell is a letter
        // (dark shade in 0x5D), a half-block edge (0x7D) or the background, and
        // every row carries letters; nothing of it spills past its columns.
        .call([](const Term& t) {
            for (int r = 5; r <= 11; ++r) {
                int letters = 0;
                for (int c = 6; c <= 59; ++c) {
                    std::uint8_t a = t.attr(r, c);
                    char32_t ch = t.ch(r, c);
                    if (a == 0x5D) {
                        EXPECT_EQ(ch, U'▓') << r << "," << c;
                        ++letters;
                    } else if (a == 0x7D) {
                        EXPECT_EQ(ch, U'▄') << r << "," << c;
                        ++letters;
                    } else {
                        EXPECT_EQ(a, 0x79) << r << "," << c;
                    }
                }
                EXPECT_GT(letters, 10) << "row " << r;
                EXPECT_EQ(t.attr(r, 5), 0x79);
                EXPECT_EQ(t.attr(r, 60), 0x79);
            }
            EXPECT_EQ(t.attr(5, 6), 0x7D);  // the top edge of the K
            EXPECT_EQ(t.attr(6, 6), 0x5D);
        });
    exitByMouse();
    run();
}

TEST_F(MainMenuTest, FirstRunCreatesTheCompanyFileBeforeTheScreenShows) {
    ASSERT_FALSE(rt::fileExists("KEMBATIN.db"));
    term().call([](const Term&) {
        EXPECT_TRUE(rt::fileExists("KEMBATIN.db"));
        EXPECT_TRUE(FileDriver().isOpen(KEMBATIN));
        // The lookup files wait until a procedure opens them.
        EXPECT_FALSE(rt::fileExists("CATAGORY.db"));
        EXPECT_FALSE(rt::fileExists("CITYPOP.db"));
    });
    exitByMouse();
    run();
    EXPECT_TRUE(rt::fileExists("KEMBATIN.db"));
}

// Exit closes the main screen and returns, by mouse and by keys.
TEST_F(MainMenuTest, ExitClosesTheScreenAndReturns) {
    exitByMouse();
    MainMenu();
    term().finish();
    EXPECT_EQ(term().rowText(19).find("Intelligent"), std::string::npos);

    // F10 opens the bar on its first heading; Left wraps round to "Exit".
    term().keys({kF10, rt::kLeftKey, rt::kEnterKey});
    MainMenu();
    term().finish();
    EXPECT_EQ(term().rowText(19).find("Intelligent"), std::string::npos);
}

TEST_F(MainMenuTest, AboutBoxByMouseAndByKeys) {
    auto expectAbout = [this] {
        term()
            .expect(kAboutTop, kAboutLeft + 13, "K e m b a t i n !")
            .expectAttr(kAboutTop, kAboutLeft + 10, 22, 0x1B)
            .expect(kAboutTop, kAboutLeft, "┌┬┬┬─")
            .expect(kAboutTop, kAboutLeft + 38, "─┬┬┬┐")
            .expect(kAboutTop + 13, kAboutLeft, "└┴┴┴─")
            .expect(kAboutTop + 6, kAboutLeft, "││││")
            .expect(kAboutTop + 6, kAboutLeft + 39, "││││")
            .expectAttr(kAboutTop + 6, kAboutLeft, 2, 0x7C)
            .expectAttr(kAboutTop + 6, kAboutLeft + 2, 0x4F)
            .expectAttr(kAboutTop + 6, kAboutLeft + 3, 0x7C)
            .expectAttr(kAboutTop + 6, kAboutLeft + 39, 0x7C)
            .expectAttr(kAboutTop + 6, kAboutLeft + 40, 0x4F)
            .expectAttr(kAboutTop + 6, kAboutLeft + 41, 2, 0x7C)
            .expectAttr(kAboutTop + 6, kAboutLeft + 20, 0x70)
            .expect(kAboutTop + 8, kAboutLeft + 7, "  Okay  ")
            .expectAttr(kAboutTop + 8, kAboutLeft + 7, 8, 0x47);
    };
    std::vector<std::string> before;
    term().call([&](const Term& t) { before = rows(t); });
    term().click(kBarRow, kAboutCol + 2);
    expectAbout();
    term().click(kAboutTop + 8, kAboutLeft + 10);  // Okay
    term().call([&](const Term& t) { EXPECT_EQ(rows(t), before); });
    // F10, then Left round the bar: Exit, About?.
    term().keys({kF10, rt::kLeftKey, rt::kLeftKey, rt::kEnterKey});
    expectAbout();
    term().key(rt::kEnterKey);
    term().call([&](const Term& t) { EXPECT_EQ(rows(t), before); });
    exitByMouse();
    run();
}

// The headings with items, the submenu heading and the separator open or do
// nothing: the screen comes back as it was and the menu goes on.
TEST_F(MainMenuTest, HeadingsAndTheSeparatorDoNothing) {
    std::vector<std::string> before;
    term()
        .call([&](const Term& t) { before = rows(t); })
        .click(kBarRow, kMainMenuCol + 2)
        .expectRowContains(3, "View/Edit by Name")
        .expectRowContains(3, "Ctrl+N")
        .expectRowContains(4, "View/Edit by Catagory")
        .expectRowContains(5, "View/Edit by ConTacts")
        .expectRowContains(6, "──────")
        .expectRowContains(7, "DOS Shell")
        .expectRowContains(7, "F12")
        .click(6, 5)  // the separator
        .expectRowContains(7, "DOS Shell")
        .key(rt::kEscKey)
        .click(kBarRow, kReportsCol + 2)
        .expectRowContains(3, "Print \"ROLODEX\" Cards")
        .expectRowContains(4, "Print Reports")
        .key(rt::kEnterKey)  // the submenu heading opens its submenu
        .expectContains("Print One Card")
        .expectContains("Print All Cards")
        .keys({rt::kEscKey, rt::kEscKey})
        .call([&](const Term& t) { EXPECT_EQ(rows(t), before); });
    exitByMouse();
    run();
}

// The date is read again on every pass of the loop: a function that runs
// past midnight comes back to the new date.
TEST_F(MainMenuTest, DateFollowsMidnightPassedInsideAFunction) {
    setClock(localTime(2024, 3, 5, 23, 59, 58));
    term().expect(0, 4, "03/05/24").click(kBarRow, kAboutCol + 2);
    term()
        .expect(kAboutTop, kAboutLeft + 13, "K e m b a t i n !")
        .call([this](const Term&) { setClock(localTime(2024, 3, 6, 0, 0, 2)); })
        .key(rt::kEnterKey);
    term().expect(0, 4, "03/06/24");
    exitByMouse();
    run();
}

class DosShellTest : public MainMenuTest {
  protected:
    void useShell(std::optional<std::string> shell) {
        rt::setEnvSource([shell](const std::string& name) -> std::optional<std::string> {
            if (name == "SHELL") return shell;
            return std::nullopt;
        });
    }
    // A shell that leaves a mark of each run.
    std::string markingShell() {
        std::string path = dir().file("shell.sh");
        writeFile(path, "#!/bin/sh\necho ran >> shell_runs\n");
        chmod(path.c_str(), 0755);
        return path;
    }
};

TEST_F(DosShellTest, RunsTheUsersShellWithTheTerminalHandedOver) {
    useShell(markingShell());
    term().key(kF12);
    term().call([](const Term& t) {
        EXPECT_EQ(t.suspends(), 1);
        EXPECT_EQ(t.resumes(), 1);
        EXPECT_EQ(readFile("shell_runs"), "ran\n");
    });
    expectMainScreen();
    // From the pull-down: Up from the first item wraps to "DOS Shell".
    term().keys({kF10, rt::kUpKey, rt::kEnterKey});
    term().call([](const Term& t) {
        EXPECT_EQ(t.resumes(), 2);
        EXPECT_EQ(readFile("shell_runs"), "ran\nran\n");
    });
    exitByMouse();
    run();
}

TEST_F(DosShellTest, AShellThatCannotRunLeavesTheMenuGoingOn) {
    useShell("/nonexistent/shell");
    term().key(kF12);
    term().call([](const Term& t) { EXPECT_EQ(t.resumes(), 1); });
    expectMainScreen();
    exitByMouse();
    run();
}

// One company, so that the lists open on a row instead of the insert form.
void addOneCompany() {
    CheckOpen(FileDriver(), KEMBATIN);
    rt::clear(KEMBATIN);
    KEM.COMPANYNAME = "Acme Tools";
    KEM.CONTACT = "Ann Smith";
    KEM.VENDORTYPE = "Hardware";
    ASSERT_TRUE(FileDriver().add(KEMBATIN).ok()) << rt::errorText();
}

struct BrowseCase {
    const char* name;
    std::function<void(Term&)> open;
    const char* heading;  // a piece of the procedure's screen
};
// Cases show by their names in test listings.
void PrintTo(const BrowseCase& c, std::ostream* os) {
    *os << c.name;
}

class MainMenuCalls : public MainMenuTest, public ::testing::WithParamInterface<BrowseCase> {};

// The three lists open by their shortcuts from the main screen and from the
// pull-down, and the report by its entry; Esc leaves each of them and the
// main screen shows again.
TEST_P(MainMenuCalls, OpenAndComeBack) {
    addOneCompany();
    GetParam().open(term());
    term().expectContains(GetParam().heading).key(rt::kEscKey);
    expectMainScreen();
    exitByMouse();
    run();
}

const char* const kByName = "Company Name                  │  Contact";
const char* const kByContact = "Company Name                    Contact";
const char* const kByCategory = "Category            Voice #";

INSTANTIATE_TEST_SUITE_P(
    Entries, MainMenuCalls,
    ::testing::Values(
        BrowseCase{"ctrl_n", [](Term& t) { t.key(rt::ctrlKey('N')); }, kByName},
        BrowseCase{"ctrl_t", [](Term& t) { t.key(rt::ctrlKey('T')); }, kByContact},
        BrowseCase{"ctrl_c", [](Term& t) { t.key(rt::ctrlKey('C')); }, kByCategory},
        BrowseCase{"menu_enter",
                   [](Term& t) {
                       t.keys({kF10, rt::kEnterKey});
                   },
                   kByName},
        BrowseCase{"menu_hot_letter",
                   [](Term& t) {
                       t.keys({kF10, 'T'});
                   },
                   kByContact},
        BrowseCase{"menu_mouse", [](Term& t) { t.click(kBarRow, kMainMenuCol + 2).click(4, 5); },
                   kByCategory},
        BrowseCase{"print_reports",
                   [](Term& t) {
                       t.click(kBarRow, kReportsCol + 2).keys({rt::kDownKey, rt::kEnterKey});
                   },
                   "Destination:"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kemtest
