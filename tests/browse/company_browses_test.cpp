// The company lists on real data files: the empty file and its automatic
// insert, rows and headings, the record actions by key and by button, Ctrl+C
// into the category list, and the category range with its locator.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>

#include "browse/browses.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "tests/browse/browse_test_util.h"
#include "tests/support/fault_vfs.h"
#include "tests/support/keyed_files.h"
#include "tests/support/procedure_test.h"
#include "tests/support/temp_dir.h"
#include "tests/support/watchdog.h"

namespace kemtest {
namespace {

// BrowseByCompany's window stands on screen rows 2 to 24: a window row is a
// terminal row, a window column one more than a terminal column.
constexpr int kFirstRow = 9;  // the first record row (after two headings)
constexpr int kRowCol = 3;    // where a row begins
constexpr int kButtonRow = 18;
constexpr int kChangeCol = 24;  // a blank inside the Change button
constexpr std::uint8_t kDisabled = 0x18;
// BrowseByCategory's window is one row lower (20 rows, centred).
constexpr int kCatFirstRow = 8;
constexpr int kCatButtonRow = 19;

using ProcedureTestBrowse = ProcedureTest;

TEST_F(ProcedureTestBrowse, EmptyFileOpensTheInsertFormAndCancelClosesTheList) {
    term().expectContains("Adding NEW ..").key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
    EXPECT_EQ(FileDriver().records(KEMBATIN), 0u);
}

TEST_F(ProcedureTestBrowse, EmptyFileInsertAddsAndTheListShowsIt) {
    term()
        .expectContains("Adding NEW ..")
        .key(rt::kTabKey)
        .type("Zenith Supply")
        .key(rt::altKey('O'))
        .expect(kFirstRow, kRowCol, "  Zenith Supply")
        .expectAttr(kButtonRow, kChangeCol, 0x17)
        .key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
    EXPECT_EQ(FileDriver().records(KEMBATIN), 1u);
}

TEST_F(ProcedureTestBrowse, RowsKeepTheirColumnsAndTheVoiceNumberIsLaidOutAnew) {
    AddCompany("Acme Tools", "Jo Smith", "Retail", "(555) 123-4567");
    AddCompany("Blank Contact Inc");
    term()
        .expect(7, kRowCol, "   Company Name                  │  Contact             │ Voice #")
        .expect(8, kRowCol + 33, "│                      │")
        .expect(kFirstRow, kRowCol,
                "  Acme Tools                     │ Jo Smith             │ (555) 123-4567   ")
        .expect(kFirstRow + 1, kRowCol,
                "  Blank Contact Inc              │                      │                  ")
        .key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
}

TEST_F(ProcedureTestBrowse, ActionsByKeyAndByButtonOpenTheFormOnTheRightRecord) {
    AddCompany("Alpha", "Ann");
    AddCompany("Bravo", "Bob");
    struct Case {
        const char* name;
        std::vector<int> keys;
        const char* formShows;
    };
    const Case cases[] = {
        {"Insert key", {rt::kTabKey, rt::kInsertKey}, "Adding NEW .."},
        {"Insert button", {rt::altKey('I')}, "Adding NEW .."},
        {"Enter", {rt::kTabKey, rt::kDownKey, rt::kEnterKey}, "Change this information"},
        {"Change button", {rt::kTabKey, rt::kDownKey, rt::altKey('C')}, "Change this information"},
        {"Delete key", {rt::kTabKey, rt::kDownKey, rt::kDeleteKey}, "DELETING this...!!!!"},
        {"Delete button", {rt::kTabKey, rt::kDownKey, rt::altKey('D')}, "DELETING this...!!!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int k : c.keys) term().key(k);
        bool insert = std::string(c.formShows) == "Adding NEW ..";
        term()
            .expectContains(c.formShows)
            .call([insert](auto&) {
                if (insert) {
                    EXPECT_TRUE(KEM.COMPANYNAME.blank());
                    EXPECT_TRUE(KEM_COMMENTS.blank());
                } else {
                    EXPECT_EQ(KEM.COMPANYNAME.trimmed(), "Bravo");
                }
            })
            .key(rt::kEscKey)  // Cancel
            .expect(kFirstRow, kRowCol, "  Alpha")
            .key(rt::kEscKey);
        BrowseByCompany();
        term().finish();
    }
    // A double click on a row opens the change form on that row.
    term().doubleClick(kFirstRow + 1, kRowCol + 4).expectContains("Change this information");
    term().call([](auto&) { EXPECT_EQ(rt::keyCode(), rt::kMouseDoubleKey); });
    term().call([](auto&) { EXPECT_EQ(KEM.CONTACT.trimmed(), "Bob"); });
    term().key(rt::kEscKey).key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
}

TEST_F(ProcedureTestBrowse, DeletingTheLastCompanyOpensTheInsertForm) {
    AddCompany("Only One");
    term()
        .key(rt::kTabKey)
        .key(rt::kDeleteKey)
        .expectContains("DELETING this...!!!!")
        .key(rt::altKey('O'))
        .expectContains("Adding NEW ..")
        .key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
    EXPECT_EQ(FileDriver().records(KEMBATIN), 0u);
}

TEST_F(ProcedureTestBrowse, CtrlCFromEveryFieldOpensTheCategoryOfTheHighlightedCompany) {
    AddCompany("Acme", "", "RETAIL");
    AddCompany("Bolt", "", "Retail");
    AddCompany("Crane", "", "Wholesale");
    AddCompany("Dyna", "", "retail");
    const std::vector<int> toField[] = {
        {}, {rt::kTabKey}, {rt::kTabKey, rt::kTabKey}, {rt::kShiftTabKey}};
    for (const auto& moves : toField) {
        SCOPED_TRACE(::testing::PrintToString(moves));
        for (int k : moves) term().key(k);
        term()
            .key(rt::kCtrlCKey)
            .expectContains("C a t e g o r y   S c r e e n")
            .expect(4, 40, "RETAIL")
            .expect(kCatFirstRow, kRowCol, "  Acme")
            .expect(kCatFirstRow + 1, kRowCol, "  Bolt")
            .expect(kCatFirstRow + 2, kRowCol, "  Dyna")
            .expectAbsent("Crane")
            .key(rt::kEscKey)
            .expectContains("C o m p a n y   N a m e s")
            .expect(kFirstRow + 2, kRowCol, "  Crane")
            .key(rt::kEscKey);
        BrowseByCompany();
        term().finish();
    }
}

TEST_F(ProcedureTestBrowse, AltFPutsTheCursorOnTheLocator) {
    AddCompany("Acme");
    AddCompany("Zeta");
    term()
        .keys({rt::kTabKey, rt::kTabKey, rt::altKey('F')})
        .type("Z")
        .expectAttr(kFirstRow, kRowCol, 0x30)
        .expect(kFirstRow, kRowCol, "  Acme")
        .expect(kFirstRow + 1, kRowCol, "  Zeta")
        .expectAttr(kFirstRow + 1, kRowCol, 0x0F)
        .key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
}

// Companies whose names and categories another program wrote, in UTF-8,
// keyed again by the program as a file that records no collation is.
void AddWrittenElsewhere(const std::vector<std::pair<std::string, std::string>>& companies) {
    rt::Driver& d = FileDriver();
    CheckOpen(d, KEMBATIN);
    ASSERT_EQ(d.close(KEMBATIN).code, 0);
    std::string sql = "BEGIN;";
    for (const auto& [name, category] : companies)
        sql += "INSERT INTO records(COMPANYNAME, VENDORTYPE) VALUES('" + name + "', '" + category +
               "');";
    ASSERT_EQ(sqliteTool("KEMBATIN.db", sql + "DROP TABLE collation; COMMIT;"), "");
    ASSERT_EQ(d.open(KEMBATIN, rt::kOpenExclusive).code, rt::kInvalidKeyFile);
    ASSERT_EQ(d.build(KEMBATIN).code, 0);
    ASSERT_EQ(d.close(KEMBATIN).code, 0);
}

// The locator finds the first company at or after its text in the
// collation: accents sort with their base letter, case does not count.
TEST_F(ProcedureTestBrowse, TheLocatorLandsOnAPrefixInTheCollation) {
    AddWrittenElsewhere({{"Zeta", ""},
                         {"Müller GmbH", ""},
                         {"Ångström AB", ""},
                         {"Acme", ""},
                         {"Éclair SA", ""},
                         {"Mutter", ""}});
    const std::pair<const char*, int> cases[] = {
        // typed, the row highlighted in Acme, Ångström, Éclair, Müller, Mutter, Zeta
        {"ang", 1}, {"ANGS", 1}, {"mü", 3}, {"mut", 4}, {"e", 2}, {"z", 5}, {"é", 2}};
    for (const auto& [typed, row] : cases) {
        SCOPED_TRACE(typed);
        term()
            .keys({rt::altKey('F')})
            .type(typed)
            .expect(kFirstRow + 1, kRowCol, "  Ångström AB")
            .expect(kFirstRow + 3, kRowCol, "  Müller GmbH")
            .expectAttr(kFirstRow + row, kRowCol, 0x0F)
            .key(rt::kEscKey);
        BrowseByCompany();
        term().finish();
    }
}

// Rows another tool added without forming their sort keys (the collation
// record left in place) are found when the file is opened and keyed again:
// left unkeyed they sat apart from the name order, and a change made through
// the list wrote one company's name over another's.
TEST_F(ProcedureTestBrowse, RowsWrittenWithoutSortKeysAreKeyedBeforeTheyCanBeChanged) {
    auto fmt2 = [](const char* f, int i) {
        char buf[16];
        std::snprintf(buf, sizeof buf, f, i);
        return std::string(buf);
    };
    CheckOpen(FileDriver(), KEMBATIN);
    closeDataFiles();
    std::string sql = "BEGIN;";
    for (int i = 1; i <= 30; ++i)
        sql += "INSERT INTO records(COMPANYNAME) VALUES('" + fmt2("CO %03d", i) + "');";
    ASSERT_EQ(sqliteTool("KEMBATIN.db", sql + "COMMIT;"), "");
    term()
        .expectContains("KEMBATIN.db Key file is invalid")
        .key(rt::kEnterKey)
        .key(rt::altKey('F'))
        .type("CO 004")
        .key(rt::kTabKey)
        .key(rt::kEnterKey)
        .expectContains("Change this information")
        .key(rt::altKey('O'))
        .key(rt::kEscKey);
    BrowseByCompany();
    term().finish();
    closeDataFiles();
    std::string want;
    for (int i = 1; i <= 30; ++i) want += fmt2("CO %03d", i) + "\n";
    EXPECT_EQ(sqliteTool("KEMBATIN.db", "SELECT COMPANYNAME FROM records ORDER BY recno;"), want);
    EXPECT_EQ(
        sqliteTool("KEMBATIN.db", "SELECT COMPANYNAME FROM records ORDER BY sk_COMPANY, recno;"),
        want);
}

// The category list holds the companies of its category in any case, with
// its accents: Café is not Cafe.
TEST_F(ProcedureTestBrowse, TheCategoryRangeIgnoresCaseButKeepsAccents) {
    AddWrittenElsewhere({{"Bistro", "Café"}, {"Diner", "CAFÉ"}, {"Grill", "Cafe"}});
    term()
        .type("café")
        .key(rt::kTabKey)
        .expect(kCatFirstRow, kRowCol, "  Bistro")
        .expect(kCatFirstRow + 1, kRowCol, "  Diner")
        .expectAbsent("Grill")
        .key(rt::kShiftTabKey)
        .type("\b\b\b\bcafe")
        .key(rt::kTabKey)
        .expect(kCatFirstRow, kRowCol, "  Grill")
        .expectAbsent("Bistro")
        .key(rt::kEscKey);
    BrowseByCategory();
    term().finish();
}

TEST_F(ProcedureTestBrowse, CategoryLocatorSetsTheRangeInAnyCase) {
    AddCompany("Acme", "", "Retail");
    AddCompany("Bolt", "", "RETAIL");
    AddCompany("Crane", "", "Wholesale");
    AddCompany("Nocat");
    // Right after start-up the range is blank: the companies without category.
    term()
        .expect(kCatFirstRow, kRowCol, "  Nocat")
        .expectAbsent("Acme")
        .type("retail")
        .key(rt::kTabKey)
        .expect(kCatFirstRow, kRowCol, "  Acme")
        .expect(kCatFirstRow + 1, kRowCol, "  Bolt")
        .expectAbsent("Crane")
        .expectAbsent("Nocat")
        // A category no company has: Change and Delete disabled, cursor on the locator.
        .keys({rt::kShiftTabKey})
        .type("\b\b\b\b\b\bnone")
        .key(rt::kTabKey)
        .expectAbsent("Acme")
        .expectAttr(kCatButtonRow, kChangeCol, kDisabled)
        .expectAttr(kCatButtonRow, 38, kDisabled)
        .type("\b\b\b\bwholesale")
        .key(rt::kTabKey)
        .expect(kCatFirstRow, kRowCol, "  Crane")
        .expectAttr(kCatButtonRow, kChangeCol, 0x17)
        .key(rt::kEscKey);
    BrowseByCategory();
    term().finish();
}

// A range no company has, reached from the locator: Insert opens the insert
// form with the range as its category, Exit leaves, a click on the empty
// list does nothing. Each ended the locator's wait, the empty list put the
// cursor back on the locator, and the key was acted on again there, for
// ever, without the terminal being read.
TEST_F(ProcedureTestBrowse, CategoryListOnAnEmptyRangeTakesInsertAndExit) {
    AddCompany("Acme", "", "Retail");
    constexpr int kLocatorRow = 4, kInsertCol = 14, kExitCol = 66;
    struct Case {
        const char* name;
        std::function<void(rt::ScriptedTerminal&)> act;
        bool inserts;  // else it leaves
    };
    const Case cases[] = {
        {"Alt+I", [](auto& t) { t.key(rt::altKey('I')); }, true},
        {"a click on Insert", [](auto& t) { t.click(kCatButtonRow, kInsertCol); }, true},
        {"Alt+X", [](auto& t) { t.key(rt::altKey('X')); }, false},
        {"a click on Exit", [](auto& t) { t.click(kCatButtonRow, kExitCol); }, false},
    };
    Watchdog limit(std::chrono::seconds(20), "the category list on an empty range");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KEM.VENDORTYPE = "Retail";
        term().key(rt::kEndKey).type("\b\b\b\b\b\bNone").key(rt::kTabKey).expectAbsent("Acme");
        c.act(term());
        if (c.inserts) {
            term()
                .expectContains("Adding NEW ..")
                .call(
                    [](auto& t) { EXPECT_EQ(KEM.VENDORTYPE.trimmed(), "None") << t.screenDump(); })
                .key(rt::kEscKey)
                .expectContains("C a t e g o r y")
                .key(rt::kEscKey);
        }
        BrowseByCategory();
        term().finish();
    }
    // A click on the empty list: nothing happens, the cursor stays on the locator.
    KEM.VENDORTYPE = "None";
    term()
        .expectAbsent("Acme")
        .click(kCatFirstRow + 1, kRowCol + 4)
        .expectAbsent("Adding NEW ..")
        .expectThat("the cursor on the locator",
                    [](const rt::ScriptedTerminal& t) { return t.cursorRow() == kLocatorRow; })
        .key(rt::kEndKey)
        .type("\b\b\b\bRetail")
        .key(rt::kTabKey)
        .expect(kCatFirstRow, kRowCol, "  Acme")
        .key(rt::kEscKey);
    BrowseByCategory();
    term().finish();
}

// The empty range asks whether the company file has any record: what that
// reads of a file SQLite has not cached stays the same when the file grows
// tenfold; a count read all of it. The range sorts after every company, so
// that the list itself finds nothing to read.
TEST_F(ProcedureTestBrowse, CategoryListOnAnEmptyRangeReadsNoMoreOfALargerFile) {
    FaultVfs vfs;
    vfs.watch({"KEMBATIN.db"});
    auto readsAt = [&](int companies) {
        TempDir files;
        closeDataFiles();
        CheckOpen(FileDriver(), KEMBATIN);
        const rt::FileDecl* list[] = {&KEMBATIN};
        EXPECT_TRUE(FileDriver().begin(list, 2).ok());
        for (int i = 0; i < companies; ++i) {
            rt::clear(KEMBATIN);
            KEM.COMPANYNAME = "Company " + std::to_string(i);
            KEM.VENDORTYPE = "Retail";
            EXPECT_TRUE(FileDriver().add(KEMBATIN).ok());
        }
        EXPECT_TRUE(FileDriver().commit().ok());
        closeDataFiles();
        KEM.VENDORTYPE = "Wholesale";
        vfs.countReads();
        term().expectAbsent("Company 1").expectAttr(kCatButtonRow, kChangeCol, kDisabled);
        term().key(rt::kEscKey);
        BrowseByCategory();
        term().finish();
        int reads = vfs.reads();
        closeDataFiles();
        return reads;
    };
    const int small = readsAt(2000), large = readsAt(20000);
    EXPECT_LT(large - small, 5) << small << " reads at 2,000 companies, " << large << " at 20,000";
}

TEST_F(ProcedureTestBrowse, CategoryListKeepsItsRangeWhenAChangedCompanyLeavesIt) {
    AddCompany("Acme", "", "Retail");
    AddCompany("Bolt", "", "Retail");
    AddCompany("Crane", "", "Wholesale");
    KEM.VENDORTYPE = "Retail";  // the company last handled
    term()
        .key(rt::kTabKey)
        .key(rt::kInsertKey)
        .expectContains("Adding NEW ..")
        .call([](rt::ScriptedTerminal& t) {
            // The new company's category is already the range.
            EXPECT_EQ(KEM.VENDORTYPE.trimmed(), "Retail") << t.screenDump();
            EXPECT_TRUE(KEM.COMPANYNAME.blank());
        })
        .key(rt::kEscKey)
        // Change Bolt's category to Wholesale: it leaves the list.
        .key(rt::kDownKey)
        .key(rt::kEnterKey)
        .expectContains("Change this information")
        .type("\b\b\b\b\b\bWholesale")
        .key(rt::altKey('O'))
        .expect(kCatFirstRow, kRowCol, "  Acme")
        .expectAbsent("Bolt")
        .expect(4, 40, "Retail")
        .key(rt::kEscKey);
    BrowseByCategory();
    term().finish();
}

TEST_F(ProcedureTestBrowse, ContactListIsInContactOrderWithItsHeadings) {
    AddCompany("Zulu Corp", "Adams");
    AddCompany("Alpha Inc", "Young");
    // The contact window (20 rows) stands on screen rows 3 to 22.
    term()
        .expect(6, kRowCol, " Company Name                    Contact               Voice #")
        .expect(8, kRowCol, "  Zulu Corp                       Adams")
        .expect(9, kRowCol, "  Alpha Inc                       Young")
        .type("Y")
        .expectAttr(9, kRowCol, 0x0F)
        .key(rt::kEscKey);
    BrowseByContact();
    term().finish();
}

// A click from the locator on a row of a page the user had moved to acts on
// the company under the pointer, in the list that follows its locator and in
// the category list, whose locator starts the range again.
TEST_F(ProcedureTestBrowse, DoubleClickFromTheLocatorOpensTheCompanyUnderThePointer) {
    for (int i = 0; i < 20; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "R%02d", i);
        AddCompany(name, "", "Retail");
    }
    AddCompany("W0", "", "Wholesale");
    struct Case {
        const char* name;
        void (*browse)();
        int firstRow, locatorRow, locatorCol;
        const char* company;  // the third row of the last page
    };
    const Case cases[] = {
        {"company list", BrowseByCompany, kFirstRow, 3, 32, "R15"},
        {"category list", BrowseByCategory, kCatFirstRow, 4, 42, "R12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KEM.VENDORTYPE = "Retail";
        term()
            .keys({rt::kTabKey, rt::kEndKey})
            .click(c.locatorRow, c.locatorCol)
            .doubleClick(c.firstRow + 2, kRowCol + 4)
            .expectContains("Change this information")
            .call([&c](auto&) { EXPECT_EQ(KEM.COMPANYNAME.trimmed(), c.company); })
            .key(rt::kEscKey)
            .key(rt::kEscKey);
        c.browse();
        term().finish();
    }
}

// A category typed into the locator and a double click on a row of the old
// range: the range starts again, and the company clicked, no longer in the
// list, is not opened.
TEST_F(ProcedureTestBrowse, DoubleClickAfterANewRangeOpensNothing) {
    AddCompany("Acme", "", "Retail");
    AddCompany("Bolt", "", "Retail");
    AddCompany("Crane", "", "Wholesale");
    KEM.VENDORTYPE = "Retail";
    term()
        .key(rt::kEndKey)
        .type("\b\b\b\b\b\bWholesale")
        .doubleClick(kCatFirstRow + 1, kRowCol + 4)
        .expect(kCatFirstRow, kRowCol, "  Crane")
        .expectAbsent("Bolt")
        .expectAbsent("Change this information")
        .key(rt::kEscKey);
    BrowseByCategory();
    term().finish();
}

// Home, End and PgDn keep to the range in any mix of capitals, between
// neighbours on both sides and at the end of the file.
TEST_F(ProcedureTestBrowse, CategoryListHomeAndEndStayInTheRange) {
    AddCompany("Antique Hall", "", "Antiques");
    const char* cases[] = {"Retail", "RETAIL", "retail"};
    for (int i = 0; i < 12; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "R%02d", i);
        AddCompany(name, "", cases[i % 3]);
    }
    AddCompany("Zed Wholesale", "", "Wholesale");
    KEM.VENDORTYPE = "rEtAiL";
    term()
        .keys({rt::kTabKey, rt::kEndKey})
        .expect(kCatFirstRow, kRowCol, "  R02")
        .expect(kCatFirstRow + 9, kRowCol, "  R11")
        .expectAttr(kCatFirstRow + 9, kRowCol, 0x0F)
        .expectAbsent("Zed")
        .key(rt::kPgDnKey)
        .expectAttr(kCatFirstRow + 9, kRowCol, 0x0F)
        .expectAbsent("Zed")
        .key(rt::kHomeKey)
        .expect(kCatFirstRow, kRowCol, "  R00")
        .expectAttr(kCatFirstRow, kRowCol, 0x0F)
        .expectAbsent("Antique")
        .key(rt::kUpKey)
        .expectAttr(kCatFirstRow, kRowCol, 0x0F)
        .expectAbsent("Antique")
        // The last category of the file, one company.
        .key(rt::kShiftTabKey)
        .key(rt::kEndKey)
        .type("\b\b\b\b\b\bwholesale")
        .keys({rt::kTabKey, rt::kEndKey})
        .expect(kCatFirstRow, kRowCol, "  Zed Wholesale")
        .expectAttr(kCatFirstRow, kRowCol, 0x0F)
        .expect(kCatFirstRow + 1, kRowCol, "      ")
        .expectAttr(kCatButtonRow, kChangeCol, 0x17)
        .key(rt::kEscKey);
    BrowseByCategory();
    term().finish();
}

}  // namespace
}  // namespace kemtest
