// The import and export procedures over real data files in a fresh folder:
// companies and their lookups added, duplicates, bad input stopping the
// import with nothing written or skipped when asked, a dry run, a file in
// use by another station, and export then import giving the same companies.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <tuple>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "exchange/open_data_file.h"
#include "exchange/text_util.h"
#include "runtime/files/driver.h"
#include "runtime/system/system.h"
#include "tests/app/scripted_driver.h"
#include "tests/exchange/exchange_fixture.h"
#include "tests/support/keyed_files.h"

namespace {

using exchange::ExportFormat;
using exchange::ExportOptions;
using exchange::ImportOptions;
using kemtest::Company;
using kemtest::readFile;

// Drives the import and export procedures over real data files and compares exit codes, report
// texts and the records read back from disk. Import tests build their input as text, mostly from
// whole cards, while export tests first write companies through the driver. The fixture closes the
// data files after each import, export or read, so every step starts from what is on disk and
// another process can take the files in between. A forked process plays the second station where
// sharing is tested, and the last test feeds an export back into an import.
std::string card(const std::string& body) {
    return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n";
}

// The two cards spell their city and category in different case, and only the first has a ZIP
// code. Several tests count on exactly two companies, one city and one category coming out of this
// text.
const std::string kTwoCards =
    card("FN:John Smith\r\nORG:Acme Corp\r\nADR;TYPE=work:;;1 Main St;Springfield;IL;62701;\r\n"
         "CATEGORIES:Suppliers\r\n") +
    card("FN:Ann Lee\r\nORG:Lee Imports\r\nADR;TYPE=work:;;2 Oak Ave;springfield;IL;;\r\n"
         "CATEGORIES:suppliers\r\n");

class ImportTest : public kemtest::ExchangeTest {
  protected:
    // The names in the test's folder.
    std::set<std::string> folder() {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir().path()))
            names.insert(e.path().filename().string());
        return names;
    }
};

TEST_F(ImportTest, AddsCompaniesAndTheLookupsTheyNameOnce) {
    ASSERT_EQ(import({{"cards.vcf", kTwoCards}}), 0) << report();
    auto all = onDisk();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].r.COMPANYNAME.trimmed(), "Acme Corp");
    EXPECT_EQ(all[0].r.CONTACT.trimmed(), "John Smith");
    EXPECT_EQ(all[0].r.ZIPCODE.trimmed(), "62701-");
    EXPECT_EQ(all[1].r.COMPANYNAME.trimmed(), "Lee Imports");
    // The second card's category and city differ only in case: the lookups
    // find the first card's, as the company form's lookups would.
    EXPECT_EQ(categories(), (std::vector<std::string>{"Suppliers"}));
    EXPECT_EQ(cities(), (std::vector<std::string>{"Springfield"}));
    EXPECT_NE(report().find("2 companies added, 0 duplicates, 0 merged, 0 skipped"), std::string::npos)
        << report();
    EXPECT_NE(report().find("1 category and 1 city added"), std::string::npos) << report();
}

TEST_F(ImportTest, LookupsOfAnyScriptAreFoundInOtherCapitals) {
    // The second card repeats the first one's city and category in capitals, with letters outside
    // ASCII, so comparing only A to Z without case would add them twice.
    const std::string text =
        card("ORG:Ελληνικά Τρόφιμα ΑΕ\r\nADR;TYPE=work:;;;Łódź;;;\r\nCATEGORIES:Żywność\r\n") +
        card("ORG:Tkalnia Łódzka\r\nADR;TYPE=work:;;;ŁÓDŹ;;;\r\nCATEGORIES:ŻYWNOŚĆ\r\n");
    ASSERT_EQ(import({{"cards.vcf", text}}), 0) << report();
    auto all = onDisk();
    ASSERT_EQ(all.size(), 2u);
    // Latin letters sort before Greek ones.
    EXPECT_EQ(all[0].r.CITY.trimmed(), "ŁÓDŹ");
    EXPECT_EQ(all[1].r.COMPANYNAME.trimmed(), "Ελληνικά Τρόφιμα ΑΕ");
    EXPECT_EQ(categories(), (std::vector<std::string>{"Żywność"}));
    EXPECT_EQ(cities(), (std::vector<std::string>{"Łódź"}));
}

TEST_F(ImportTest, ACompanyWithTheSameNameAndContactIsADuplicate) {
    ASSERT_EQ(import({{"cards.vcf", kTwoCards}}), 0) << report();
    // Again, with one card twice in the file and one new contact at Acme.
    const std::string again = kTwoCards + card("FN:John Smith\r\nORG:Acme Corp\r\n") +
                              card("FN:Jane Doe\r\nORG:Acme Corp\r\n");
    // Four cards are read: the two already on file and the second John Smith card are the 3
    // duplicates, and Jane Doe is new because the contact counts as well as the company name. That
    // makes 2 + 1 = 3 companies on disk.
    ASSERT_EQ(import({{"again.vcf", again}}), 0) << report();
    EXPECT_EQ(onDisk().size(), 3u);
    EXPECT_NE(report().find("1 company added, 3 duplicates"), std::string::npos) << report();
    EXPECT_NE(report().find("again.vcf:1: a duplicate of a company in the file, not added: "
                            "Acme Corp / John Smith"),
              std::string::npos)
        << report();
}

TEST_F(ImportTest, ACardWithNewValuesIsMergedIntoItsCompanysDetails) {
    ASSERT_EQ(import({{"cards.vcf", card("FN:John Smith\r\nORG:Acme Corp\r\n"
                                         "TEL;TYPE=work,voice:212-555-1234\r\n")}}),
              0)
        << report();
    const std::string again =
        card("FN:John Smith\r\nORG:Acme Corp\r\nTEL;TYPE=fax:212-555-9999\r\n"
             "TEL;TYPE=work,voice:212-555-1234\r\nADR;TYPE=work:;;1 Main St;Springfield;IL;;\r\n") +
        // The same again holds nothing new now; another contact is another company.
        card("FN:John Smith\r\nORG:Acme Corp\r\nTEL;TYPE=fax:212-555-9999\r\n") +
        card("FN:Jane Doe\r\nORG:Acme Corp\r\nTEL;TYPE=fax:212-555-9999\r\n");
    ASSERT_EQ(import({{"again.vcf", again}}), 0) << report();
    EXPECT_NE(report().find("1 company added, 1 duplicate, 1 merged"), std::string::npos)
        << report();
    EXPECT_NE(report().find("again.vcf:1: merged into a company in the file, 4 values added to "
                            "its details: Acme Corp / John Smith"),
              std::string::npos)
        << report();
    auto all = onDisk();
    ASSERT_EQ(all.size(), 2u);
    const Company& john = all[0].r.CONTACT == "John Smith" ? all[0] : all[1];
    // The card's fields as they were: only the details grow.
    EXPECT_EQ(john.r.VPHONE.trimmed(), "(212) 555-1234");
    EXPECT_TRUE(john.r.FPHONE.blank());
    EXPECT_TRUE(john.r.ADDRESS.blank());
    EXPECT_EQ(john.details, (std::vector<rt::DetailLine>{{"Address", "1 Main St"},
                                                         {"City", "Springfield"},
                                                         {"State", "IL"},
                                                         {"Fax", "(212) 555-9999"}}));
    // No lookup is added for a merged value.
    EXPECT_TRUE(cities().empty());
}

// Names longer than their fields are compared whole, as the details keep
// them: the two Northwinds share their first 30 characters.
TEST_F(ImportTest, DuplicatesCompareTheWholeNames) {
    const std::string cards =
        card("FN:John Smith\r\nORG:Northwind Traders Wholesale Ltd\r\n") +
        card("FN:John Smith\r\nORG:Northwind Traders Wholesale Ltd Europe\r\n") +
        card("FN:John Smith\r\nORG:Northwind Traders Wholesale Ltd\r\nEMAIL:a@nw.example\r\n") +
        card("FN:John Smith\r\nORG:Northwind Traders Wholesale Ltd Europe\r\n");
    ASSERT_EQ(import({{"cards.vcf", cards}}), 0) << report();
    EXPECT_NE(report().find("2 companies added, 1 duplicate, 1 merged"), std::string::npos)
        << report();
    EXPECT_NE(report().find("cards.vcf:11: merged into a company in the file, 1 value added to "
                            "its details: Northwind Traders Wholesale Ltd / John Smith"),
              std::string::npos)
        << report();
    EXPECT_NE(report().find("cards.vcf:17: a duplicate of a company in the file, not added: "
                            "Northwind Traders Wholesale Ltd Europe / John Smith"),
              std::string::npos)
        << report();
    auto all = onDisk();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].details.back(), (rt::DetailLine{"E-mail", "a@nw.example"}));
    EXPECT_EQ(all[1].details.size(), 1u);  // its whole name alone
}

TEST_F(ImportTest, BadInputStopsTheImportWithItsLineAndNothingWritten) {
    const std::string good = kTwoCards;
    const std::string bad = card("FN:Fine\r\n") + "BEGIN:VCARD\r\nFN:Unfinished\r\n";
    ASSERT_EQ(import({{"good.vcf", good}, {"bad.vcf", bad}}), 1);
    EXPECT_NE(report().find("bad.vcf:5: the card has no END:VCARD"), std::string::npos)
        << report();
    EXPECT_NE(report().find("nothing was imported"), std::string::npos);
    // Into an empty folder, the folder is left as it was.
    EXPECT_EQ(folder(), (std::set<std::string>{"bad.vcf", "good.vcf"}));
    EXPECT_TRUE(onDisk().empty());
    EXPECT_TRUE(categories().empty());
    EXPECT_TRUE(cities().empty());

    ASSERT_EQ(import({{"prices.csv", "Price,Quantity\n1,2\n"}}), 1);
    EXPECT_NE(report().find("prices.csv:1: not a vCard, CSV or abook file"), std::string::npos)
        << report();
}

TEST_F(ImportTest, SkipBadListsTheBadCardsAndImportsTheRest) {
    ImportOptions o;
    o.skipBad = true;
    const std::string text = "Company,Notes\nGood One,fine\nBad \"quote,x\nGood Two,\"a\nb\"\n";
    ASSERT_EQ(import({{"list.csv", text}, {"prices.csv", "Price\n1\n"}}, o), 0) << report();
    auto all = onDisk();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].r.COMPANYNAME.trimmed(), "Good Two");
    EXPECT_EQ(all[1].comments, "a\nb");
    EXPECT_NE(report().find("list.csv:3: a misplaced quote"), std::string::npos) << report();
    EXPECT_NE(report().find("prices.csv:1: not a vCard"), std::string::npos) << report();
    EXPECT_NE(report().find("2 companies added, 0 duplicates, 0 merged, 2 skipped"), std::string::npos)
        << report();
}

// The report shows what it quotes of a file with its control bytes and
// bytes that are not UTF-8 escaped, never half a character, and a long
// value cut: nothing of a hostile file reaches the terminal as a command.
TEST_F(ImportTest, TheReportShowsTheInputEscapedAndCut) {
    ImportOptions o;
    o.skipBad = true;
    o.format = exchange::Format::kVcard;
    std::string accents;
    for (int i = 0; i < 60; ++i) accents += "é";
    const std::string text = "\x1b]0;owned\x07\x1b[2J\r\n" + card("FN:A\r\n") + accents +
                             "\r\n" + card("FN:B\r\n") + "caf\xe9\x9b\r\n" + card("FN:C\r\n") +
                             card("ORG:Long\r\nNOTE:" + std::string(50000, 'n') + "\r\n");
    ASSERT_EQ(import({{"odd\x1b[1mname.vcf", text}}, o), 0) << report();
    const std::string& r = report();
    EXPECT_EQ(r.find('\x1b'), std::string::npos) << r;
    EXPECT_TRUE(exchange::validUtf8(r)) << r;
    EXPECT_NE(r.find("odd\\x1b[1mname.vcf:1: expected BEGIN:VCARD, found "
                     "\"\\x1b]0;owned\\x07\\x1b[2J\""),
              std::string::npos)
        << r;
    std::string cutAt40;
    for (int i = 0; i < 40; ++i) cutAt40 += "é";
    EXPECT_NE(r.find(":6: expected BEGIN:VCARD, found \"" + cutAt40 + "...\""), std::string::npos)
        << r;
    EXPECT_NE(r.find(":11: expected BEGIN:VCARD, found \"caf\\xe9\\x9b\""), std::string::npos)
        << r;
    // The 50,000 characters the comments have no room for are not echoed.
    EXPECT_LT(r.size(), 2000u) << r.substr(0, 2000);
}

TEST_F(ImportTest, ADryRunReportsEverythingAndWritesNothing) {
    ImportOptions o;
    o.dryRun = true;
    const std::string text = kTwoCards + card("ORG:Acme Corp\r\nFN:John Smith\r\nNOTE:" +
                                              std::string(301, 'x') + "\r\n");
    ASSERT_EQ(import({{"cards.vcf", text}}, o), 0) << report();
    // The third card is the first one with a note: merged into it.
    EXPECT_NE(report().find("2 companies to add, 0 duplicates, 1 merged"), std::string::npos)
        << report();
    EXPECT_NE(report().find("1 category and 1 city to add"), std::string::npos) << report();
    EXPECT_NE(report().find("nothing was written"), std::string::npos) << report();
    // Not even the empty files it looked into are left, nor the commit
    // anchor, also when it ends at bad input.
    EXPECT_EQ(folder(), (std::set<std::string>{"cards.vcf"}));
    ASSERT_EQ(import({{"bad.vcf", "BEGIN:VCARD\r\n"}}, o), 1);
    EXPECT_EQ(folder(), (std::set<std::string>{"bad.vcf", "cards.vcf"}));

    // Over files that exist, nothing changes in them: the same files with
    // the same bytes.
    ASSERT_EQ(import({{"first.vcf", card("ORG:Acme Corp\r\nFN:John Smith\r\n")}}), 0);
    const auto contents = [this] {
        std::map<std::string, std::string> all;
        for (const std::string& name : folder()) all[name] = readFile(dir().file(name));
        return all;
    };
    const auto before = contents();
    ASSERT_EQ(import({{"cards.vcf", text}}, o), 0) << report();
    EXPECT_NE(report().find("1 company to add, 0 duplicates, 2 merged"), std::string::npos)
        << report();
    EXPECT_TRUE(contents() == before);
    EXPECT_EQ(onDisk().size(), 1u);
    EXPECT_TRUE(categories().empty());
    // The names the dry run would have added are looked up again by the
    // import after it, which adds them (the first card is merged, the
    // second brings its category and city).
    ASSERT_EQ(import({{"cards.vcf", text}}), 0) << report();
    EXPECT_EQ(categories(), (std::vector<std::string>{"suppliers"}));
    EXPECT_EQ(cities(), (std::vector<std::string>{"springfield"}));
}

TEST_F(ImportTest, BinaryDataLeftOutIsListedWithItsCardsLine) {
    const std::string text =
        card("ORG:Acme\r\n") + card("ORG:Tiny\r\nNOTE:" + std::string(300, 'x') +
                                    "\r\nEMAIL:sales@tiny.example\r\n"
                                    "PHOTO;ENCODING=b;TYPE=JPEG:QUJD\r\n") +
        // Merged into Acme: its photo is left out too.
        card("ORG:Acme\r\nEMAIL:sales@acme.example\r\nLOGO;ENCODING=b;TYPE=PNG:QUJD\r\n");
    ASSERT_EQ(import({{"cards.vcf", text}}), 0) << report();
    EXPECT_NE(report().find("cards.vcf:5: left out, binary data: PHOTO"), std::string::npos)
        << report();
    EXPECT_NE(report().find("cards.vcf:12: left out, binary data: LOGO"), std::string::npos)
        << report();
    EXPECT_NE(
        report().find("1 merged, 0 skipped, 1 value kept as details, 2 binary values left out"),
        std::string::npos)
        << report();
    EXPECT_EQ(onDisk().at(1).comments, std::string(300, 'x'));
}

// A second process that takes something (`take`, run there: true when it
// got it) and holds it until the test lets it go.
class SecondProcess {
  public:
    explicit SecondProcess(const std::function<bool()>& take) {
        int ready[2], hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0) std::abort();
        pid_ = fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            char c = take() ? 'y' : 'n';
            if (write(ready[1], &c, 1) != 1) _exit(1);
            // Holds it until the test closes its end of the pipe.
            _exit(read(hold[0], &c, 1) < 0 ? 1 : 0);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        char c = 0;
        got_ = read(ready[0], &c, 1) == 1 && c == 'y';
        ::close(ready[0]);
        hold_ = hold[1];
    }
    ~SecondProcess() {
        ::close(hold_);
        waitpid(pid_, nullptr, 0);
    }
    SecondProcess(const SecondProcess&) = delete;
    SecondProcess& operator=(const SecondProcess&) = delete;
    bool got() const { return got_; }

  private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool got_ = false;
};

// Another station: a second process that holds the company file open, as
// the program does unless told another mode.
class Station : public SecondProcess {
  public:
    explicit Station(int mode = rt::kOpenReadWriteDenyWrite)
        : SecondProcess([mode] {
              // Kept open until the process ends.
              return rt::makeSqliteDriver().release()->open(KEMBATIN, mode).ok();
          }) {}
    bool opened() const { return got(); }
};

// Another program: a second process holding the company file's lock that
// `statements` take (a write lock, or a read transaction).
class OtherProgram : public SecondProcess {
  public:
    explicit OtherProgram(const char* statements)
        : SecondProcess([statements] {
              sqlite3* db = nullptr;
              return sqlite3_open("KEMBATIN.db", &db) == SQLITE_OK &&
                     sqlite3_exec(db, statements, nullptr, nullptr, nullptr) == SQLITE_OK;
          }) {}
    bool holds() const { return got(); }
};

TEST_F(ImportTest, AFileInUseByARunningStationIsAClearErrorNotAWait) {
    ASSERT_EQ(import({{"cards.vcf", kTwoCards}}), 0) << report();
    Station other;
    ASSERT_TRUE(other.opened());
    // One clock covers both the refused import and the refused export below: together they must
    // take less than 5 seconds.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(import({{"more.vcf", card("ORG:Third\r\n")}}), 1);
    EXPECT_NE(report().find("KEMBATIN.db: the file is in use by another station"),
              std::string::npos)
        << report();
    EXPECT_EQ(exportTo("out.vcf"), 1);
    EXPECT_NE(report().find("in use by another station"), std::string::npos) << report();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Another program's lock holds the import back for the lock wait of two
// seconds in all, then it ends with the lock's own cause and nothing written.
TEST_F(ImportTest, AnotherProgramsLockIsWaitedForTwoSecondsInAll) {
    ASSERT_EQ(import({{"cards.vcf", kTwoCards}}), 0) << report();
    const struct {
        const char* statements;
        const char* says;
    } cases[] = {
        {"BEGIN IMMEDIATE", "the data files are locked by another program; nothing was imported"},
        {"BEGIN; SELECT count(*) FROM records",
         "could not be saved (32 - locked by another program); nothing was imported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statements);
        OtherProgram other(c.statements);
        ASSERT_TRUE(other.holds());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(import({{"more.vcf", card("ORG:Third\r\n")}}), 1);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_NE(report().find(c.says), std::string::npos) << report();
        EXPECT_GE(waited, std::chrono::milliseconds(1900));
        EXPECT_LT(waited, std::chrono::seconds(5));
    }
    EXPECT_EQ(onDisk().size(), 2u);
}

// A commit anchor that cannot be used is its own cause, not a lock.
TEST_F(ImportTest, ACommitAnchorThatIsAFolderIsNamed) {
    ASSERT_TRUE(std::filesystem::create_directory(dir().file("kem-commit.db")));
    EXPECT_EQ(import({{"cards.vcf", kTwoCards}}), 1);
    EXPECT_NE(report().find("cannot make the import safe: kem-commit.db is a folder; nothing was"
                            " imported"),
              std::string::npos)
        << report();
    EXPECT_EQ(folder(), (std::set<std::string>{"cards.vcf", "kem-commit.db"}));
}

// Runs statements through the sqlite3 tool on the company file.
std::string sqliteTool(const std::string& statements) {
    // The statements stand between double quotes in a shell command, so they must not contain any
    // themselves. Errors are sent into the same output, which is why an empty result means
    // success. The database is looked for in the current folder.
    FILE* p = popen(("sqlite3 -batch KEMBATIN.db \"" + statements + "\" 2>&1").c_str(), "r");
    std::string out;
    char buf[256];
    std::size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // Also waits for the tool to exit, so its change is complete when the function returns.
    if (p) pclose(p);
    return out;
}

TEST_F(ImportTest, InvalidKeysAreRebuiltUnlessAnotherStationHasTheFile) {
    ASSERT_EQ(import({{"cards.vcf", kTwoCards}}), 0) << report();
    {
        // A station that only reads lets the import open the file, not
        // rebuild its keys.
        Station reader(rt::kOpenReadDenyNone);
        ASSERT_TRUE(reader.opened());
        // Dropping one index from outside is what makes the keys invalid for the next open.
        ASSERT_EQ(sqliteTool("DROP INDEX ix_COMPANY;"), "");
        EXPECT_EQ(import({{"more.vcf", card("ORG:Third\r\n")}}), 1);
        EXPECT_NE(report().find("KEMBATIN.db: the key file is invalid and cannot be rebuilt while"
                                " other stations are using it"),
                  std::string::npos)
            << report();
    }
    // The reader went away with the block above, so the same import can now rebuild the keys and
    // add its company. A rebuild is reported but does not change the exit code.
    EXPECT_EQ(import({{"more.vcf", card("ORG:Third\r\n")}}), 0) << report();
    EXPECT_NE(report().find("KEMBATIN.db: the key file was invalid and has been rebuilt"),
              std::string::npos)
        << report();
    EXPECT_EQ(onDisk().size(), 3u);
}

// A damaged company file takes no import: the damage lies in a page the
// import would not read, so that only the look through the file finds it.
TEST_F(ImportTest, ADamagedFileTakesNoImport) {
    std::string cards;
    for (int i = 1000; i < 4000; ++i) cards += card("ORG:Company " + std::to_string(i) + "\r\n");
    ASSERT_EQ(import({{"many.vcf", cards}}), 0) << report();
    ASSERT_NE(kemtest::damageMiddleLeaf("KEMBATIN.db", "ix_COMPANY"), 0);
    const std::string damaged = readFile("KEMBATIN.db");
    EXPECT_EQ(import({{"more.vcf", card("ORG:Zenith\r\n")}}), 1);
    EXPECT_NE(report().find("KEMBATIN.db: the file cannot be imported into (90 - damaged file);"
                            " nothing was imported"),
              std::string::npos)
        << report();
    EXPECT_TRUE(readFile("KEMBATIN.db") == damaged);
}

// A rebuild refused because the file is not the import's alone names the
// other stations; one that fails with the file held names its own cause.
TEST(OpenDataFile, AKeyRebuildThatFailsSaysWhy) {
    const struct {
        std::deque<int> opens;
        int build;
        const char* says;
    } cases[] = {
        {{46, rt::kLocked}, rt::kLocked,
         "the key file is invalid and cannot be rebuilt while other stations are using it"},
        {{46, 46}, rt::kIoError, "the key file is invalid and cannot be rebuilt (90 - scripted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        kemtest::ScriptedDriver driver;
        driver.openCodes = c.opens;
        driver.buildCode = c.build;
        std::ostringstream report;
        EXPECT_FALSE(exchange::OpenDataFile(driver, KEMBATIN, report));
        EXPECT_NE(report.str().find(c.says), std::string::npos) << report.str();
    }
}

class ExportTest : public kemtest::ExchangeTest {
  protected:
    // Companies written through the driver, every field and the comments
    // used across them.
    void seed() {
        CheckOpen(FileDriver(), KEMBATIN);
        auto add = [](const char* name, const char* contact, const char* category,
                      const char* comments) {
            rt::clear(KEMBATIN);
            KEM.COMPANYNAME = name;
            KEM.CONTACT = contact;
            KEM.VENDORTYPE = category;
            KEM_COMMENTS = comments;
        };
        add("Zenith Tools", "", "Hardware", "");
        KEM.ADDRESS = "9 Quarry Rd";
        KEM.ADDRESS2 = "Unit 4";
        KEM.CITY = "Barre";
        KEM.STATE = "VT";
        KEM.ZIPCODE = "05641-2233";
        KEM.VPHONE = "(802) 555-0101";
        KEM.EXTENSION = "12";
        KEM.FPHONE = "(802) 555-0102";
        KEM.MPHONE = "(802) 555-0103";
        KEM.PAGER = "(802) 555-0104";
        ASSERT_TRUE(FileDriver().add(KEMBATIN).ok());
        add("Acme, Sons; Co", "John Smith", "hardware",
            "Call before noon\nback door; ring twice, or knock \\ wait");
        KEM.ZIPCODE = "62701-";
        KEM.CITY = "Springfield";
        ASSERT_TRUE(FileDriver().add(KEMBATIN).ok());
        add("Midway Diner", "Ann Lee", "Food", "A comment long enough to be folded in a vCard,"
                                               " since no line may pass seventy-five octets.");
        ASSERT_TRUE(FileDriver().add(KEMBATIN).ok());
        kemtest::closeDataFiles();
    }
    // Sets a company's details.
    void addDetails(const char* name, std::vector<rt::DetailLine> lines) {
        CheckOpen(FileDriver(), KEMBATIN);
        rt::clear(KEMBATIN);
        KEM.COMPANYNAME = name;
        ASSERT_TRUE(FileDriver().get(KEMBATIN, KEM_COMPANY).ok()) << name;
        ASSERT_TRUE(FileDriver().readDetails(KEMBATIN).ok());
        KEM_DETAILS = std::move(lines);
        ASSERT_TRUE(FileDriver().put(KEMBATIN).ok());
        kemtest::closeDataFiles();
    }
    // A company in Korean, Greek and Polish, whose comment is long enough to
    // fold over characters of two and three bytes.
    void seedLetters() {
        CheckOpen(FileDriver(), KEMBATIN);
        rt::clear(KEMBATIN);
        KEM.COMPANYNAME = "최유림 무역 Ελληνικά";
        KEM.CONTACT = "Αικατερίνη Παπαδοπού";
        KEM.CITY = "Łódź";
        KEM.VENDORTYPE = "Żywność";
        KEM_COMMENTS = "Zamówienia przyjmujemy w poniedziałki; 주문은 월요일에 받습니다, "
                       "παραγγελίες τη Δευτέρα.";
        ASSERT_TRUE(FileDriver().add(KEMBATIN).ok());
        kemtest::closeDataFiles();
    }
};

TEST_F(ExportTest, VcardsInCompanyNameOrderFoldedWithCrlf) {
    seed();
    ASSERT_EQ(exportTo("out.vcf"), 0) << report();
    EXPECT_NE(report().find("3 companies exported"), std::string::npos) << report();
    // The whole file is compared byte for byte, so the UIDs must come out the same on every run.
    // The companies were added as Zenith, Acme, Midway and leave in name order. Empty fields give
    // no line: Midway has neither ADR nor TEL. The phone number (802) 555-0101 with extension 12
    // becomes tel:+1-802-555-0101;ext=12.
    EXPECT_EQ(readFile(dir().file("out.vcf")),
              "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:c61927d0-0dbe-8f69-b785-5d58a50159c6\r\n"
              "FN:John Smith\r\nORG:Acme\\, Sons\\; Co\r\n"
              "ADR;TYPE=work:;;;Springfield;;62701;\r\nCATEGORIES:hardware\r\n"
              "NOTE:Call before noon\\nback door\\; ring twice\\, or knock \\\\ wait\r\n"
              "END:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:5baf9f8c-60d2-8236-a430-8508195f87cf\r\n"
              "FN:Ann Lee\r\nORG:Midway Diner\r\n"
              "CATEGORIES:Food\r\n"
              // 75 octets, then the rest after the one blank of a folded line.
              "NOTE:A comment long enough to be folded in a vCard\\, since no line may pass\r\n"
              "  seventy-five octets.\r\n"
              "END:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:40f77b90-63c7-8f41-ae0b-ba7a726f45ea\r\n"
              "KIND:org\r\nFN:Zenith Tools\r\nORG:Zenith Tools\r\n"
              "ADR;TYPE=work:;Unit 4;9 Quarry Rd;Barre;VT;05641-2233;\r\n"
              "TEL;VALUE=uri;TYPE=work,voice:tel:+1-802-555-0101;ext=12\r\n"
              "TEL;VALUE=uri;TYPE=fax:tel:+1-802-555-0102\r\n"
              "TEL;VALUE=uri;TYPE=cell:tel:+1-802-555-0103\r\n"
              "TEL;VALUE=uri;TYPE=pager:tel:+1-802-555-0104\r\n"
              "CATEGORIES:Hardware\r\nEND:VCARD\r\n");
}

TEST_F(ExportTest, CsvWithOurHeaderPhonesAndZipAsStored) {
    seed();
    ExportOptions o;
    o.format = ExportFormat::kCsv;
    // Written in a third spelling: it must select both "Hardware" and "hardware" and leave out
    // Midway Diner, whose category is Food.
    o.category = "HARDWARE";
    ASSERT_EQ(exportTo("out.csv", o), 0) << report();
    // One category's companies, in the category list's order: the key's
    // order, ties by the order they were added.
    EXPECT_EQ(readFile(dir().file("out.csv")),
              "VENDORTYPE,COMPANYNAME,CONTACT,ADDRESS,ADDRESS2,CITY,STATE,ZIPCODE,COMMENTS,VPHONE,"
              "EXTENSION,FPHONE,MPHONE,PAGER\r\n"
              "\"Hardware\",\"Zenith Tools\",\"\",\"9 Quarry Rd\",\"Unit 4\",\"Barre\",\"VT\","
              "\"05641-2233\",\"\",\"(802) 555-0101\",\"12\",\"(802) 555-0102\",\"(802) 555-0103\","
              "\"(802) 555-0104\"\r\n"
              "\"hardware\",\"Acme, Sons; Co\",\"John Smith\",\"\",\"\",\"Springfield\",\"\","
              "\"62701\",\"Call before noon\nback door; ring twice, or knock \\ wait\",\"\","
              "\"\",\"\",\"\",\"\"\r\n");
}

TEST_F(ExportTest, AFiveDigitZipCodeGoesOutAsItsFiveDigits) {
    CheckOpen(FileDriver(), KEMBATIN);
    rt::clear(KEMBATIN);
    KEM.COMPANYNAME = "Ohio Widgets";
    KEM.CITY = "Akron";
    KEM.ZIPCODE = "44308-    ";  // as the company form keeps five digits
    ASSERT_TRUE(FileDriver().add(KEMBATIN).ok());
    kemtest::closeDataFiles();
    ASSERT_EQ(exportTo("out.vcf"), 0) << report();
    const std::string text = readFile(dir().file("out.vcf"));
    // The hyphen and the blanks behind the five digits are gone, while a full code such as
    // 05641-2233 keeps its hyphen.
    EXPECT_NE(text.find("ADR;TYPE=work:;;;Akron;;44308;\r\n"), std::string::npos) << text;
    ExportOptions o;
    o.format = ExportFormat::kCsv;
    ASSERT_EQ(exportTo("out.csv", o), 0) << report();
    const std::string csv = readFile(dir().file("out.csv"));
    EXPECT_NE(csv.find("\"Akron\",\"\",\"44308\",\"\""), std::string::npos) << csv;
}

// Each detail is a property of its own in a vCard, where the readers of
// vCards look for it (EMAIL, URL, TEL, ADR, BDAY), else an X- property by
// its label; in a CSV it is a column headed by its label, as many as the
// most lines one company holds under it.
TEST_F(ExportTest, DetailsGoOutAsPropertiesAndColumnsOfTheirOwn) {
    CheckOpen(FileDriver(), KEMBATIN);
    rt::clear(KEMBATIN);
    KEM.COMPANYNAME = "Acme";
    KEM_DETAILS = {{"E-mail", "a@acme.example"},    {"Web site", "acme.example"},
                   {"Fax", "+44 1"},                {"Address (home)", "2 Elm St, Leeds"},
                   {"Birthday", "1970-01-31"},      {"Anniversary", "in spring"},
                   {"Account no.", "A-17"},         {"X-Custom", "x"},
                   {"Email", "b@acme.example"}};  // a name of E-mail's, kept as given
    ASSERT_TRUE(FileDriver().add(KEMBATIN).ok());
    rt::clear(KEMBATIN);
    KEM.COMPANYNAME = "Beta";
    KEM_DETAILS = {{"Account no.", "B-2"}};
    ASSERT_TRUE(FileDriver().add(KEMBATIN).ok());
    kemtest::closeDataFiles();

    ASSERT_EQ(exportTo("out.vcf"), 0) << report();
    const std::string vcf = readFile(dir().file("out.vcf"));
    EXPECT_NE(vcf.find("ORG:Acme\r\n"
                       "EMAIL:a@acme.example\r\nURL:acme.example\r\n"
                       "TEL;TYPE=fax:+44 1\r\nADR;TYPE=home:;;2 Elm St\\, Leeds;;;;\r\n"
                       "BDAY:1970-01-31\r\nANNIVERSARY;VALUE=text:in spring\r\n"
                       "X-ACCOUNT-NO;X-LABEL=\"Account no.\":A-17\r\n"
                       "X-CUSTOM;X-LABEL=\"X-Custom\":x\r\n"
                       "EMAIL;X-LABEL=\"Email\":b@acme.example\r\nEND:VCARD\r\n"),
              std::string::npos)
        << vcf;
    EXPECT_NE(vcf.find("ORG:Beta\r\nX-ACCOUNT-NO;X-LABEL=\"Account no.\":B-2\r\nEND:VCARD\r\n"),
              std::string::npos)
        << vcf;

    ExportOptions o;
    o.format = ExportFormat::kCsv;
    ASSERT_EQ(exportTo("out.csv", o), 0) << report();
    EXPECT_EQ(readFile(dir().file("out.csv")),
              "VENDORTYPE,COMPANYNAME,CONTACT,ADDRESS,ADDRESS2,CITY,STATE,ZIPCODE,COMMENTS,VPHONE,"
              "EXTENSION,FPHONE,MPHONE,PAGER,\"E-mail\",\"Web site\",\"Fax\","
              "\"Address (home)\",\"Birthday\",\"Anniversary\",\"Account no.\",\"X-Custom\","
              "\"Email\"\r\n"
              "\"\",\"Acme\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
              "\"a@acme.example\",\"acme.example\",\"+44 1\",\"2 Elm St, Leeds\","
              "\"1970-01-31\",\"in spring\",\"A-17\",\"x\",\"b@acme.example\"\r\n"
              "\"\",\"Beta\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"\","
              "\"\",\"\",\"\",\"\",\"\",\"\",\"B-2\",\"\",\"\"\r\n");
}

TEST_F(ExportTest, FoldingNeverSplitsACharacter) {
    seedLetters();
    ASSERT_EQ(exportTo("out.vcf"), 0) << report();
    const std::string text = readFile(dir().file("out.vcf"));
    // This line takes 37 octets in UTF-8, 4 for "ORG:" and 33 for the name, so it stays in one
    // piece.
    EXPECT_NE(text.find("ORG:최유림 무역 Ελληνικά\r\n"), std::string::npos) << text;
    int folded = 0;
    for (const auto& line : exchange::split(text, "\r\n")) {
        // The limit is in octets, not characters, and size() counts octets. A fold inside a
        // character of two or three bytes would leave both lines invalid, which the next check
        // finds.
        EXPECT_LE(line.size(), 75u) << line;
        EXPECT_TRUE(exchange::validUtf8(line)) << line;
        // The text ends with a line break, so the last piece of the split is empty and has no
        // first character to look at. A leading blank marks the continuation of a folded line.
        if (!line.empty() && line[0] == ' ') ++folded;
    }
    EXPECT_EQ(folded, 1) << text;  // inside the Korean words, between two characters
}

// Every file in the folder and what it holds, links as where they point.
std::map<std::string, std::string> folderContents() {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
        const std::string n = e.path().filename().string();
        out[n] = e.is_symlink() ? "-> " + std::filesystem::read_symlink(e.path()).string()
                                : readFile(n);
    }
    return out;
}

// No file of the data set is a destination, under its own name, through a
// link or a second name, nor one that is not there yet (a journal written
// beside a data file would be taken for a crashed commit); nor a folder.
TEST_F(ExportTest, NoFileOfTheDataSetNorAFolderIsADestination) {
    seed();
    CheckOpen(FileDriver(), CATAGORY);
    CheckOpen(FileDriver(), CITYPOP);
    kemtest::closeDataFiles();
    std::filesystem::create_symlink("CATAGORY.db", "link.db");
    std::filesystem::create_hard_link("CITYPOP.db", "second.db");
    std::filesystem::create_directory("sub");
    const std::pair<const char*, const char*> cases[] = {
        {"KEMBATIN.db", "KEMBATIN.db"},
        {"CATAGORY.db", "CATAGORY.db"},
        {"CITYPOP.db", "CITYPOP.db"},
        {"CITYPOP.db.lck", "CITYPOP.db.lck"},
        {"kem-commit.db", "kem-commit.db"},
        {"KEMBATIN.db-journal", "KEMBATIN.db-journal"},
        {"link.db", "CATAGORY.db"},
        {"second.db", "CITYPOP.db"},
        {"sub/../CATAGORY.db-journal", "CATAGORY.db-journal"},
    };
    const auto before = folderContents();
    for (const auto& [dest, file] : cases) {
        SCOPED_TRACE(dest);
        EXPECT_EQ(exportTo(dest), 1);
        EXPECT_NE(report().find(std::string(dest) + " is the data folder's " + file +
                                ": nothing was exported"),
                  std::string::npos)
            << report();
        EXPECT_TRUE(folderContents() == before);
    }
    // A folder is refused as the export's own destination, not as a report's.
    for (const char* dest : {"sub", ".", "sub/"}) {
        SCOPED_TRACE(dest);
        EXPECT_EQ(exportTo(dest), 1);
        EXPECT_NE(report().find(std::string(dest) + " is a folder: nothing was exported"),
                  std::string::npos)
            << report();
        EXPECT_EQ(report().find("cannot print"), std::string::npos) << report();
        EXPECT_TRUE(folderContents() == before);
    }
}

// The export is written beside its destination and renamed over it when it
// is whole: a write that fails leaves the old file as it was and nothing
// beside it; one that succeeds keeps the old file's permissions.
TEST_F(ExportTest, TheDestinationIsReplacedOnlyByAWholeExport) {
    seed();
    kemtest::writeFile("out.vcf", "the export before\n");
    ASSERT_EQ(chmod("out.vcf", 0640), 0);
    const auto before = folderContents();
    {
        // A file that may grow to 100 bytes: the export's one write fails.
        struct rlimit was;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &was), 0);
        struct rlimit small = was;
        small.rlim_cur = 100;
        auto* oldHandler = signal(SIGXFSZ, SIG_IGN);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const int code = exportTo("out.vcf");
        setrlimit(RLIMIT_FSIZE, &was);
        signal(SIGXFSZ, oldHandler);
        EXPECT_EQ(code, 1);
        EXPECT_NE(report().find("out.vcf"), std::string::npos) << report();
    }
    EXPECT_TRUE(folderContents() == before);
    ASSERT_EQ(exportTo("out.vcf"), 0) << report();
    EXPECT_EQ(readFile("out.vcf").rfind("BEGIN:VCARD\r\n", 0), 0u);
    struct stat st;
    ASSERT_EQ(stat("out.vcf", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    auto after = folderContents();
    after["out.vcf"] = "the export before\n";
    EXPECT_TRUE(after == before);
}

// A link in the destination's place is replaced, not written through: a
// link planted in a shared folder cannot point the export at another file.
TEST_F(ExportTest, ALinkInTheDestinationsPlaceIsReplaced) {
    seed();
    kemtest::writeFile("theirs.txt", "someone else's file\n");
    std::filesystem::create_symlink("theirs.txt", "out.vcf");
    ASSERT_EQ(exportTo("out.vcf"), 0) << report();
    EXPECT_EQ(readFile("theirs.txt"), "someone else's file\n");
    EXPECT_FALSE(std::filesystem::is_symlink("out.vcf"));
    EXPECT_EQ(readFile("out.vcf").rfind("BEGIN:VCARD\r\n", 0), 0u);
}

// The lines of a company's details in an order of their own, for a format
// that groups them by label.
std::vector<rt::DetailLine> sorted(std::vector<rt::DetailLine> lines) {
    std::sort(lines.begin(), lines.end(), [](const rt::DetailLine& a, const rt::DetailLine& b) {
        return std::tie(a.label, a.value) < std::tie(b.label, b.value);
    });
    return lines;
}

TEST_F(ExportTest, ExportThenImportIntoAnEmptyFolderGivesTheSameCompanies) {
    seed();
    seedLetters();
    // Details of every kind the exports write: properties with and without
    // types, a label of its own name for a property, an X- property, a name
    // of one of the record's fields, text to escape, a label twice.
    addDetails("Zenith Tools", {{"E-mail (work)", "sales@zenith.example"},
                                {"Web site", "https://zenith.example/a,b;c"},
                                {"Email", "info@zenith.example"},
                                {"Title", "Quarry owner"},
                                {"Birthday", "1970-01-31"},
                                {"Account no.", "Z-17; north, \\ \"east\""},
                                {"Address", "Hill Farm, Barre"},
                                {"Fax (home)", "+44 20 7946 0001"},
                                {"E-mail (work)", "orders@zenith.example"},
                                {"City", "Montpelier"}});
    addDetails("Acme, Sons; Co", {{"Nickname", "The Sons"}});
    const std::vector<Company> before = onDisk();
    ASSERT_EQ(before[2].details.size(), 10u);
    for (auto format : {ExportFormat::kVcard, ExportFormat::kCsv}) {
        SCOPED_TRACE(format == ExportFormat::kVcard ? "vCard" : "CSV");
        ExportOptions o;
        o.format = format;
        ASSERT_EQ(exportTo("export.out", o), 0) << report();
        const std::string text = readFile(dir().file("export.out"));
        kemtest::TempDir empty;  // the current folder until the end of the round
        kemtest::writeFile(empty.file("in"), text);
        ImportOptions io;
        io.files = {"in"};
        std::ostringstream r;
        ASSERT_EQ(exchange::ImportContacts(io, r), 0) << r.str();
        EXPECT_NE(r.str().find("4 companies added, 0 duplicates, 0 merged, 0 skipped, 11 values kept"),
                  std::string::npos)
            << r.str();
        kemtest::closeDataFiles();
        const std::vector<Company> after = onDisk();
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            SCOPED_TRACE(before[i].r.COMPANYNAME.trimmed());
            EXPECT_EQ(std::memcmp(&after[i].r, &before[i].r, sizeof(CompanyRecord)), 0)
                << after[i].r.CONTACT.str() << "|" << after[i].r.ZIPCODE.str() << "|"
                << after[i].r.VENDORTYPE.str();
            EXPECT_EQ(after[i].comments, before[i].comments);
            if (format == ExportFormat::kVcard)
                EXPECT_EQ(after[i].details, before[i].details);
            else  // a column a label
                EXPECT_EQ(sorted(after[i].details), sorted(before[i].details));
        }
    }
}

}  // namespace
