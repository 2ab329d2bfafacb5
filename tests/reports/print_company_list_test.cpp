// PrintCompanyList: the page structure, the destinations and what
// PrintDestination holds after each, the temporary file of a report to the
// screen, Esc, and the failures of ports and files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "app/data_files.h"
#include "reports/reports.h"
#include "tests/reports/reports_fixture.h"
#include "tests/support/temp_dir.h"

namespace kemtest {
namespace {

using PrintCompanyListTest = ReportsTest;

const std::string kTitle =
    "         K E M B A T I N  !!                    Report Printed 03/04/24 at 12:05";

// Prints the list of the companies in the file to `dest` and leaves the
// viewer (when it opens) with Esc.
void printTo(ReportsTest& t, const std::string& dest) {
    t.destination(dest);
    t.idles(2000).key(rt::kEscKey);
    PrintCompanyList();
}

TEST_F(PrintCompanyListTest, PagesHoldTheHeadingTheTitleAndNineBlocks) {
    addNumbered(20);
    destination("COMPANY.TXT");
    idles(400)
        .expectRowContains(kStatusRow, "Viewing: COMPANY.TXT")
        .expect(4, 0, kTitle)
        .key(rt::kEscKey);
    PrintCompanyList();
    term().finish();
    EXPECT_EQ(PrintDestination.trimmed(), "COMPANY.TXT");

    std::string out = readFile("COMPANY.TXT");
    auto pages = pagesOf(out);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\f'), 3);
    EXPECT_EQ(out.back(), '\f');
    const std::vector<std::string> heading = {"", "Company Name                   Contact",
                                              "Address                        Phone",
                                              "City, State Zip"};
    // Page 1: heading, title, 9 blocks = 59 lines; later pages the heading
    // and 9 blocks (the last only what is left).
    EXPECT_EQ(pages[0].size(), 59u);
    EXPECT_EQ(std::vector<std::string>(pages[0].begin(), pages[0].begin() + 4), heading);
    EXPECT_EQ(pages[0][4], kTitle);
    EXPECT_EQ(std::vector<std::string>(pages[1].begin(), pages[1].begin() + 4), heading);
    EXPECT_EQ(pages[1].size(), 4u + 54u);
    EXPECT_EQ(pages[2].size(), 4u + 12u);

    // Blocks in category order: Cat 00 first, every block six lines.
    std::vector<std::string> names;
    for (const auto& page : pages)
        for (std::size_t i = 0; i < page.size(); ++i)
            if (page[i].rfind("Company 0", 0) == 0) names.push_back(page[i]);
    ASSERT_EQ(names.size(), 20u);
    EXPECT_EQ(names[0].substr(0, 11), "Company 006");  // (20 - 6) % 7 == 0
    EXPECT_EQ(pages[0][5], "Company 006                    Contact");
    EXPECT_EQ(pages[0][6], "                               (217) 555-0100");
    EXPECT_EQ(pages[0][7], "Springfield, IL 62701");
}

TEST_F(PrintCompanyListTest, ABlockShowsCommentsInItsTextBoxAndACutCityLine) {
    addCompanies({{"Acme Tools", "Ann Archer", "Hardware", "A Very Long City Name Here", "NY",
                   "10001-2345", "", "Calls on Mondays only, ask for the back door please"}});
    printTo(*this, "acme.txt");
    term().finish();
    auto pages = pagesOf(readFile("acme.txt"));
    ASSERT_EQ(pages.size(), 1u);
    const auto& p = pages[0];
    ASSERT_GE(p.size(), 11u);
    EXPECT_EQ(p[5], "Acme Tools                     Ann Archer                       Calls on");
    EXPECT_EQ(p[6], std::string(64, ' ') + "Mondays only,");
    // No phone: nothing at column 32. The city keeps its 25 characters.
    EXPECT_EQ(p[7], "A Very Long City Name Her, NY" + std::string(35, ' ') + "ask for the");
    EXPECT_EQ(p[8], std::string(64, ' ') + "back door");
}

// The block's columns are laid out by cells: a name of wide characters fills
// its 30 cells and leaves a blank where the next would cross into the
// contact's column, and the comments box wraps by cells, a combining mark in
// its last cell staying with its letter.
TEST_F(PrintCompanyListTest, WideCharactersStayInTheirColumns) {
    std::string name = "a";
    for (int i = 0; i < 15; ++i) name += "北";
    const std::string memo = "abcdefghijklmnq\u0301 最佳供应商 每周一 来电";
    addCompanies({{name, "Ann Archer", "Hardware", "", "", "", "", memo}});
    printTo(*this, "wide.txt");
    term().finish();
    auto pages = pagesOf(readFile("wide.txt"));
    ASSERT_EQ(pages.size(), 1u);
    const auto& p = pages[0];
    ASSERT_GE(p.size(), 8u);
    EXPECT_EQ(p[5], name.substr(0, 1 + 14 * 3) + "  Ann Archer" + std::string(23, ' ') +
                        "abcdefghijklmnq\u0301");
    EXPECT_EQ(p[6], std::string(64, ' ') + "最佳供应商");
    EXPECT_EQ(p[7], "," + std::string(63, ' ') + "每周一 来电");  // the empty city line
}

TEST_F(PrintCompanyListTest, WithNoCompaniesTheScreenReportStillOpensTheViewer) {
    destination("SCREEN");
    idles(50)
        .expectRowContains(kStatusRow, "Viewing: RPT00001.$$$")
        .expect(1, 0, "Company Name")
        .expect(4, 0, kTitle)
        .key(rt::kEscKey);
    PrintCompanyList();
    term().finish();
    EXPECT_EQ(PrintDestination.trimmed(), "RPT00001.$$$");
    EXPECT_FALSE(rt::fileExists("RPT00001.$$$"));  // deleted after viewing
}

TEST_F(PrintCompanyListTest, TemporaryFileFollowsClatmpAndPassesOverExistingNames) {
    std::filesystem::create_directory("tmp");
    writeFile("tmp/RPT00001.$$$", "someone else's");
    for (std::string clatmp : {dir().file("tmp"), dir().file("tmp") + "/"}) {
        SCOPED_TRACE(clatmp);
        setEnv("CLATMP", clatmp);
        const std::string expected = dir().file("tmp") + "/RPT00002.$$$";
        destination("SCREEN");
        idles(50).expectRowContains(kStatusRow, "Viewing: " + expected).key(rt::kEscKey);
        PrintCompanyList();
        term().finish();
        EXPECT_EQ(PrintDestination.trimmed(), expected);
        EXPECT_FALSE(rt::fileExists(expected));
        EXPECT_EQ(readFile("tmp/RPT00001.$$$"), "someone else's");
    }
}

TEST_F(PrintCompanyListTest, AClatmpFolderThatDoesNotExistIsNamedAsTheCause) {
    setEnv("CLATMP", "no-such-folder");
    std::string seen;
    destination("SCREEN")
        .call([&](const rt::ScriptedTerminal& t) { seen = messageLines(t); })
        .key(rt::kEnterKey);
    PrintCompanyList();
    term().finish();
    EXPECT_EQ(seen,
              "Could not create the temporary file / the CLATMP folder does not exist / "
              "no-such-folder/RPT00001.$$$");
}

TEST_F(PrintCompanyListTest, EscDuringPrintingStopsViewsNothingAndLeavesNoTemporaryFile) {
    addNumbered(30);
    // Esc after the first record; the keys before it are swallowed.
    destination("SCREEN").key('x').key(rt::kEscKey);
    PrintCompanyList();
    term().finish();
    EXPECT_FALSE(rt::fileExists("RPT00001.$$$"));

    // To a named file the output so far stays.
    destination("part.txt").key(rt::kEscKey);
    PrintCompanyList();
    term().finish();
    auto pages = pagesOf(readFile("part.txt"));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].size(), 4u + 1u + 6u);  // the heading, title, one block
}

// A port whose command takes no output: the progress window says the report
// waits and that Esc stops it, and Esc does at once, without a message and
// without being seen again (the script would be left with a step).
TEST_F(PrintCompanyListTest, AStalledPortSaysItWaitsAndEscStopsItAtOnce) {
    addNumbered(3);
    setEnv("KEMBATIN_LPT1", "|sleep 30");
    destination("LPT1");
    idles(3 + 8).expectContains("Waiting: Esc stops").expectContains("Page:").key(rt::kEscKey);
    const auto start = std::chrono::steady_clock::now();
    PrintCompanyList();
    term().finish();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1800));
}

TEST_F(PrintCompanyListTest, PortsAreNotViewedAndAPortPointedAtAFileGetsThePrintedBytes) {
    addNumbered(12);
    printTo(*this, "same.txt");
    const std::string printed = readFile("same.txt");
    struct Case {
        const char* typed;  // as chosen or typed
        const char* port;   // the port it is
    } cases[] = {{"LPT1", "LPT1"}, {"COM3", "COM3"}, {"lpt2", "LPT2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const std::string out = dir().file(std::string(c.port) + ".out");
        setEnv(std::string("KEMBATIN_") + c.port, out);
        destination(c.typed);  // no viewer follows: nothing else in the script
        idles(12);             // one look at the keyboard after each record
        PrintCompanyList();
        term().finish();
        EXPECT_TRUE(PrintDestination.blank());
        EXPECT_EQ(readFile(out), printed);
    }
}

TEST_F(PrintCompanyListTest, NamesThatOnlyBeginLikeAPortAreFilesAndViewed) {
    addNumbered(2);
    for (const char* name : {"COMPANY.TXT", "LPTX.PRN", "LPT1.TXT", "com12"}) {
        SCOPED_TRACE(name);
        destination(name);
        idles(50).expectRowContains(kStatusRow, std::string("Viewing: ") + name).key(rt::kEscKey);
        PrintCompanyList();
        term().finish();
        EXPECT_EQ(PrintDestination.trimmed(), name);
        EXPECT_NE(readFile(name).find("Company 001"), std::string::npos);
    }
}

TEST_F(PrintCompanyListTest, ALongFileNameIsPrintedUnderItsWholeName) {
    addNumbered(1);
    const std::string name = "a-report-name-well-beyond-thirty-characters.txt";
    printTo(*this, name);
    term().finish();
    EXPECT_TRUE(rt::fileExists(name));
    EXPECT_FALSE(rt::fileExists(name.substr(0, 30)));
}

TEST_F(PrintCompanyListTest, FailuresSayWhyAndPrintNothing) {
    addNumbered(3);
    setEnv("KEMBATIN_LPT2", "/kem-no-such-dir/lpt2.out");
    setEnv("KEMBATIN_COM1", "/kem-no-such-dir/com1.out");
    setEnv("KEMBATIN_COM2", "/dev/full");
    setEnv("KEMBATIN_COM3",
           "|cat >/dev/null; echo lp: the printer or class does not exist >&2; exit 3");
    // The cause comes first and the lines break between words.
    struct Case {
        const char* what;
        const char* dest;
        const char* lines;  // the message window's three lines
        int polls;          // looks at the keyboard while printing
    } cases[] = {
        {"a printer that is not ready", "LPT2",
         "The Printer is OffLine! / Cannot write /kem-no-such-dir/lpt2.out / "
         "Please Correct the Situation!",
         0},
        // A serial port is not asked first: it fails when it is opened.
        {"a serial port that cannot open", "COM1",
         "The Report could not be Printed! / no such file or folder: cannot open COM1 / "
         "(/kem-no-such-dir/com1.out)",
         0},
        {"a device that fails while printing", "COM2",
         "The Report could not be Printed! / disk full: cannot write to COM2 (/dev/full) / "
         "Please Correct the Situation!",
         3},
        {"a port command that fails", "COM3",
         "The Report could not be Printed! / the command failed with exit code 3: lp: the / "
         "printer or class does not exist - COM3 (|cat",
         3},
        {"a file that cannot be written", "no-dir/list.txt",
         "The Report could not be Printed! / no such file or folder: cannot open / "
         "no-dir/list.txt",
         0},
        {"Ok with no destination", "", "No Destination was Selected! /  / Nothing was Printed.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintDestination.clear();
        if (*c.dest)
            destination(c.dest);
        else
            term().key(rt::altKey('O'));
        std::string seen;
        idles(c.polls)
            .call([&](const rt::ScriptedTerminal& t) { seen = messageLines(t); })
            .key(rt::kEnterKey);
        PrintCompanyList();
        term().finish();
        EXPECT_EQ(seen, c.lines);
    }
    EXPECT_FALSE(rt::fileExists("no-dir"));
}

TEST_F(PrintCompanyListTest, AReportNeverWritesOverAFileOfTheDataSet) {
    addNumbered(3);
    // The data files and the lock files beside them, as a user might type
    // them: the company file open, the lookups and the commit anchor not.
    for (const char* name :
         {"KEMBATIN.db", "./KEMBATIN.db.lck", "CATAGORY.db", "CITYPOP.db", "kem-commit.db"}) {
        SCOPED_TRACE(name);
        const std::string before = readFile("KEMBATIN.db"), file = readFile(name);
        destination(name).expectContains("The Report could not be Printed!").key(rt::kEnterKey);
        PrintCompanyList();
        term().finish();
        EXPECT_EQ(readFile("KEMBATIN.db"), before);
        EXPECT_EQ(readFile(name), file);
        EXPECT_EQ(FileDriver().records(KEMBATIN), 3);
    }
}

TEST_F(PrintCompanyListTest, CancelPrintsNothing) {
    addNumbered(3);
    term().key(rt::kEscKey);
    PrintCompanyList();
    term().finish();
    EXPECT_EQ(PrintDestination.trimmed(), "CANCEL");
    EXPECT_TRUE(std::filesystem::is_empty(dir().path()) || !rt::fileExists("RPT00001.$$$"));
}

}  // namespace
}  // namespace kemtest
