// The category and city forms over real data files: the action from the key
// code, Cancel and Esc with the file position they leave, the duplicate
// category, and the change and delete transactions over KEMBATIN with their
// cascade, reference check, lock message and rollback.
#include "forms/linked_name.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "forms/forms.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/scripted_terminal.h"
#include "tests/forms/forms_fixture.h"
#include "tests/support/keyed_files.h"

extern char** environ;

namespace kemtest {
namespace {

struct EntryCase {
    int keyCode;
    const char* actionLine;  // "" when the action is none
    bool positionKept;       // what Cancel leaves in the file's position
};

class CityEntryTest : public FormTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(CityEntryTest, ActionLineAndPositionAfterEsc) {
    const EntryCase& c = GetParam();
    addCity("Akron");
    readCity("Akron");
    rt::setKeyCode(c.keyCode);
    if (*c.actionLine)
        term().expectContains(c.actionLine);
    else
        term()
            .expectAbsent("Record will be")
            .expectAbsent("Select OK to delete")
            .expectContains("City:");
    term().key(rt::kEscKey);
    UpdateCity();
    term().finish();
    EXPECT_EQ(!FileDriver().position(CITYPOP).empty(), c.positionKept);
    EXPECT_EQ(records(CITYPOP), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CityEntryTest,
    ::testing::Values(EntryCase{rt::kInsertKey, "Record will be added", false},
                      EntryCase{rt::kEnterKey, "Record will be changed", false},
                      EntryCase{rt::kMouseDoubleKey, "Record will be changed", false},
                      EntryCase{rt::kDeleteKey, "Select OK to delete", true},
                      EntryCase{0, "", false}));

TEST_F(FormTest, NoActionOkLeavesWithoutWriting) {
    addCity("Akron");
    readCity("Akron");
    rt::setKeyCode(0);
    retype("Canton");
    term().key(rt::kEnterKey).key(rt::kEnterKey);
    UpdateCity();
    term().finish();
    CIT.CITY = "Akron";
    EXPECT_TRUE(FileDriver().get(CITYPOP, CIT_CITYKEY).ok());
    EXPECT_EQ(records(CITYPOP), 1u);
}

TEST_F(FormTest, AddingACityThatExistsAddsASecond) {
    addCity("Akron");
    rt::setKeyCode(rt::kInsertKey);
    term().type("Akron\r\r");
    UpdateCity();
    term().finish();
    EXPECT_EQ(records(CITYPOP), 2u);
    EXPECT_FALSE(FileDriver().position(CITYPOP).empty());
}

TEST_F(FormTest, DuplicateCategoryInAnyCaseKeepsTheFormOpen) {
    addCategory("Hardware");
    rt::setKeyCode(rt::kInsertKey);
    term()
        .type("hARDWARE\r\r")
        .expectContains("This record creates a duplicate key entry")
        .expectContains("The unique key field(s) are listed below:")
        .expectContains("[ cat:Catagory ]")
        .key(rt::kEnterKey)
        .expectContains("Record will be added");
    retype("Tools");
    term().key(rt::kEnterKey).key(rt::kEnterKey);
    UpdateCategory();
    term().finish();
    EXPECT_EQ(records(CATAGORY), 2u);
    readCategory("Tools");
}

// A name that differs in an accent is another category.
TEST_F(FormTest, ACategoryDifferingInAnAccentIsAnother) {
    addCategory("Cafe");
    rt::setKeyCode(rt::kInsertKey);
    term().type("Café\r\r");
    UpdateCategory();
    term().finish();
    EXPECT_EQ(records(CATAGORY), 2u);
    readCategory("CAFE");
}

// The company form underneath: a company with unsaved changes that the scans
// must give back as it was, at its record.
struct EditedCompany {
    std::uint32_t pointer;
    CompanyRecord record;
    rt::Fixed<300> memo;
};
EditedCompany editCompany(std::uint32_t pointer) {
    EXPECT_TRUE(FileDriver().getByPointer(KEMBATIN, pointer).ok());
    KEM.CONTACT = "unsaved contact";
    KEM_COMMENTS = "unsaved comments";
    return {pointer, KEM, KEM_COMMENTS};
}
void expectUntouched(const EditedCompany& e) {
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&KEM), sizeof KEM),
              std::string(reinterpret_cast<const char*>(&e.record), sizeof e.record));
    EXPECT_EQ(KEM_COMMENTS.str(), e.memo.str());
    EXPECT_EQ(FileDriver().pointer(KEMBATIN), e.pointer);
}

class RenameTest : public FormTest, public ::testing::WithParamInterface<const char*> {};

// The renamed companies move within the link key whether the new name sorts
// before the old, after it, or in the same place (a change of case only).
// A company that holds the name in other capitals holds the same category
// and is renamed too.
TEST_P(RenameTest, CascadeReachesEveryCompany) {
    const std::string renamed = GetParam();
    addCategory("Plumbing");
    addCategory("Roofing");
    std::uint32_t first = 0;
    for (int i = 0; i < 300; ++i) {
        std::uint32_t p = addCompany("Pipe " + std::to_string(i), "Plumbing", "Akron");
        if (i == 0) first = p;
        if (i % 50 == 0) addCompany("Shout " + std::to_string(i), "PLUMBING", "Akron");
        if (i % 30 == 0) addCompany("Roof " + std::to_string(i), "Roofing", "Akron");
    }
    EditedCompany edited = editCompany(first);
    readCategory("Plumbing");
    rt::setKeyCode(rt::kEnterKey);
    term().expectContains("Record will be changed").expectContains("Pipe 0");
    retype(renamed);
    term().key(rt::kEnterKey).key(rt::kEnterKey);
    UpdateCategory();
    term().finish();

    // The company under edit held the old name: its link field follows the
    // rename, and its other unsaved changes and its position stay.
    edited.record.VENDORTYPE = renamed;
    expectUntouched(edited);
    EXPECT_EQ(companiesWith(&CompanyRecord::VENDORTYPE, renamed), 306);
    EXPECT_EQ(companiesWith(&CompanyRecord::VENDORTYPE, "Plumbing"), 0);
    if (renamed != "PLUMBING") {
        EXPECT_EQ(companiesWith(&CompanyRecord::VENDORTYPE, "PLUMBING"), 0);
    }
    EXPECT_EQ(companiesWith(&CompanyRecord::VENDORTYPE, "Roofing"), 10);
    readCategory(renamed);
    EXPECT_EQ(CAT.CATAGORY.trimmed(), renamed);
    EXPECT_EQ(records(CATAGORY), 2u);
}

INSTANTIATE_TEST_SUITE_P(Names, RenameTest, ::testing::Values("Aardvark", "Zinc", "PLUMBING"));

// The company under edit follows a rename of the name it holds in other
// capitals, as the company on disk did.
TEST_F(FormTest, TheEditedCompanyFollowsARenameOfItsCategoryInOtherCapitals) {
    addCategory("Plumbing");
    EditedCompany edited = editCompany(addCompany("Shout", "PLUMBING", "Akron"));
    readCategory("Plumbing");
    rt::setKeyCode(rt::kEnterKey);
    retype("Pipes");
    term().key(rt::kEnterKey).key(rt::kEnterKey);
    UpdateCategory();
    term().finish();
    edited.record.VENDORTYPE = "Pipes";
    expectUntouched(edited);
    EXPECT_EQ(companiesWith(&CompanyRecord::VENDORTYPE, "Pipes"), 1);
}

TEST_F(FormTest, UnchangedNameTouchesNoCompany) {
    addCategory("Plumbing");
    addCompany("Pipe", "Plumbing", "Akron");
    addCompany("Shout", "PLUMBING", "Akron");
    readCategory("Plumbing");
    rt::setKeyCode(rt::kEnterKey);
    term().key(rt::kEnterKey).key(rt::kEnterKey);
    UpdateCategory();
    term().finish();
    EXPECT_EQ(companiesWith(&CompanyRecord::VENDORTYPE, "Plumbing"), 1);
    EXPECT_EQ(companiesWith(&CompanyRecord::VENDORTYPE, "PLUMBING"), 1);
}

// A scripted terminal that keeps every "Renaming ..." line it was shown, as
// the cascade draws without waiting for input.
class WatchingTerminal : public rt::ScriptedTerminal {
  public:
    void draw(const std::vector<rt::Cell>& image, int cursorRow, int cursorCol) override {
        rt::ScriptedTerminal::draw(image, cursorRow, cursorCol);
        int row = 0, col = 0;
        if (!find("Renaming ", row, col)) return;
        std::string line = text(row, col, 50);
        line = line.substr(0, line.find_last_not_of(' ') + 1);
        if (seen.empty() || seen.back() != line) seen.push_back(line);
    }
    std::vector<std::string> seen;
};

// A rename that reaches many companies shows how far the cascade has come,
// and the window is gone before the form goes on or a message shows (here,
// that the new name exists already). A short cascade shows none.
TEST_F(FormTest, ALongRenameShowsItsProgressAndClosesItBeforeAnyMessage) {
    addCategory("Plumbing");
    addCategory("Roofing");
    const rt::FileDecl* files[] = {&KEMBATIN};
    ASSERT_TRUE(FileDriver().begin(files, 2).ok());
    for (int i = 0; i < 1234; ++i) addCompany("Pipe " + std::to_string(i), "Plumbing", "Akron");
    addCompany("Roof", "Roofing", "Akron");
    ASSERT_TRUE(FileDriver().commit().ok());
    auto owned = std::make_unique<WatchingTerminal>();
    WatchingTerminal& t = *owned;
    rt::setTerminal(std::move(owned));
    rt::resetScreen();

    auto rename = [&](const std::string& from, const std::string& to, bool fails) {
        t.seen.clear();
        readCategory(from);
        rt::setKeyCode(rt::kEnterKey);
        for (int i = 0; i < 25; ++i) t.key(rt::kDeleteKey);
        t.type(to).key(rt::kEnterKey).key(rt::kEnterKey);
        if (fails)
            t.expectContains("Unable to complete the transaction")
                .expectAbsent("Renaming")
                .key(rt::kEnterKey)
                .key(rt::kEnterKey);
        UpdateCategory();
        t.finish();
        EXPECT_EQ(t.rowText(0).find("Renaming"), std::string::npos);
        return t.seen;
    };
    std::vector<std::string> seen = rename("Plumbing", "roofing", true);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), "Renaming Plumbing in 500 companies");
    EXPECT_EQ(seen.back(), "Renaming Plumbing in 1200 companies");
    EXPECT_EQ(companiesWith(&CompanyRecord::VENDORTYPE, "Plumbing"), 1234);

    seen = rename("Plumbing", "Pipes", false);
    EXPECT_EQ(seen.size(), 8u);  // 500, 600 ... 1200
    EXPECT_EQ(companiesWith(&CompanyRecord::VENDORTYPE, "Pipes"), 1234);
    for (int r = 0; r < t.rows(); ++r)
        EXPECT_EQ(t.rowText(r).find("Renaming"), std::string::npos) << r;

    EXPECT_TRUE(rename("Roofing", "Roofs", false).empty());
}

TEST_F(FormTest, RenameOntoAnExistingCategoryRestoresEveryCompany) {
    addCategory("Plumbing");
    addCategory("Roofing");
    for (int i = 0; i < 40; ++i) addCompany("Pipe " + std::to_string(i), "Plumbing", "Akron");
    addCompany("Roof", "Roofing", "Akron");
    readCategory("Plumbing");
    rt::setKeyCode(rt::kEnterKey);
    retype("roofing");
    term()
        .key(rt::kEnterKey)
        .key(rt::kEnterKey)
        .expectContains("Unable to complete the transaction")
        .expectContains("Error: 40 ")
        .expectContains("Files have been restored to original values")
        .key(rt::kEnterKey)
        // Back in the form with Cancel selected: Enter presses it.
        .expectContains("Record will be changed")
        .key(rt::kEnterKey);
    UpdateCategory();
    term().finish();
    EXPECT_EQ(companiesWith(&CompanyRecord::VENDORTYPE, "Plumbing"), 40);
    EXPECT_EQ(companiesWith(&CompanyRecord::VENDORTYPE, "Roofing"), 1);
    readCategory("Plumbing");
    EXPECT_EQ(records(CATAGORY), 2u);
}

// A company holds the first 20 characters of a category name: the scans look
// for the name cut to that width.
TEST_F(FormTest, LongCategoryNamesStayLinked) {
    addCategory("International Business Machines");
    for (int i = 0; i < 3; ++i)
        addCompany("Big " + std::to_string(i), "International Business Machines", "Akron");
    ASSERT_EQ(companiesWith(&CompanyRecord::VENDORTYPE, "International Busine"), 3);

    readCategory("International Business Ma");
    rt::setKeyCode(rt::kDeleteKey);
    term()
        .key(rt::kEnterKey)
        .expectContains("This record is referenced from other file(s)")
        .expectContains("Linking field(s) have been restricted from")
        .expectContains("change and have been reset to original values")
        .key(rt::kEnterKey)
        .key(rt::kEscKey);
    UpdateCategory();
    EXPECT_EQ(records(CATAGORY), 1u);

    readCategory("International Business Ma");
    rt::setKeyCode(rt::kEnterKey);
    retype("Global Trading Corporation Ltd");
    term().key(rt::kEnterKey).key(rt::kEnterKey);
    UpdateCategory();
    term().finish();
    EXPECT_EQ(companiesWith(&CompanyRecord::VENDORTYPE, "Global Trading Corpo"), 3);
    readCategory("Global Trading Corporation");
}

// A company holds the city also in other capitals and with trailing blanks.
TEST_F(FormTest, DeleteIsRefusedWhileACompanyHoldsTheCity) {
    addCity("Akron");
    addCity("Canton");
    std::uint32_t p = addCompany("Tire Works", "Rubber", "AKRON  ");
    EditedCompany edited = editCompany(p);

    readCity("Akron");
    std::string before = FileDriver().position(CITYPOP);
    rt::setKeyCode(rt::kDeleteKey);
    term()
        .key(rt::kEnterKey)
        .expectContains("This record is referenced from other file(s)")
        .key(rt::kEnterKey)
        .key(rt::kEnterKey);  // Cancel is selected
    UpdateCity();
    term().finish();
    EXPECT_EQ(FileDriver().position(CITYPOP), before);
    EXPECT_EQ(records(CITYPOP), 2u);
    expectUntouched(edited);

    readCity("Canton");
    rt::setKeyCode(rt::kDeleteKey);
    term().key(rt::kEnterKey);
    UpdateCity();
    term().finish();
    EXPECT_EQ(records(CITYPOP), 1u);
    CIT.CITY = "Canton";
    EXPECT_FALSE(FileDriver().get(CITYPOP, CIT_CITYKEY).ok());
    expectUntouched(edited);
}

TEST_F(FormTest, RenamedCityKeepsStateAndZip) {
    addCity("Akron");
    addCompany("A", "", "Akron");
    addCompany("B", "", "Akron");
    addCompany("C", "", "Canton");
    readCity("Akron");
    rt::setKeyCode(rt::kEnterKey);
    retype("Cuyahoga Falls");
    term().key(rt::kEnterKey).key(rt::kEnterKey);
    UpdateCity();
    term().finish();
    EXPECT_EQ(companiesInCity("Cuyahoga Falls"), 2);
    EXPECT_EQ(count([] { return KEM.STATE == "OH" && KEM.ZIPCODE == "44101-0000"; }), 3);
}

// While the category form shows Widgets, another station renames it Gizmos
// with its 30 companies. Renaming or deleting what the form read fails with
// its own cause, writes nothing, and the form stays open for Cancel.
TEST_F(FormTest, AChangeOrDeleteOverAnotherStationsRenameWritesNothing) {
    struct Case {
        const char* what;
        int key;
        const char* retyped;  // nullptr: the name is left as read
    };
    const Case cases[] = {
        {"rename", rt::kEnterKey, "Tools"},
        {"delete", rt::kDeleteKey, nullptr},
    };
    addCategory("Widgets");
    for (int i = 0; i < 30; ++i) addCompany("Shop " + std::to_string(i), "Widgets", "Akron");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        readCategory("Widgets");
        rt::setKeyCode(c.key);
        if (c.retyped) retype(c.retyped);
        term()
            .call([this](rt::ScriptedTerminal&) {
                const std::string gizmos = sortKeyLiteral("Gizmos");
                EXPECT_EQ(otherStation("CATAGORY.db",
                                       "BEGIN;"
                                       "UPDATE records SET CATAGORY = 'Gizmos', sk_CATAGORYKEY = " +
                                           gizmos +
                                           " WHERE CATAGORY = 'Widgets';"
                                           "UPDATE KEMBATIN.records SET VENDORTYPE = 'Gizmos', "
                                           "sk_VENDORS = " +
                                           gizmos +
                                           " WHERE VENDORTYPE = 'Widgets';"
                                           "COMMIT;"),
                          "");
            })
            .key(rt::kEnterKey);
        // A rename's first Enter leaves the name; Ok takes the second.
        if (c.retyped) term().key(rt::kEnterKey);
        term()
            .expectContains("Unable to complete the transaction")
            .expectContains("Error: 81 changed by another station")
            .expectContains("Files have been restored to original values")
            .key(rt::kEnterKey)
            .expectContains(c.retyped ? "Record will be changed" : "Select OK to delete")
            .key(rt::kEnterKey);  // Cancel is selected
        UpdateCategory();
        term().finish();
        EXPECT_EQ(otherStation("CATAGORY.db", "SELECT CATAGORY FROM records;"), "Gizmos\n");
        EXPECT_EQ(companiesWith(&CompanyRecord::VENDORTYPE, "Gizmos"), 30);
        // The next case starts from Widgets again.
        const std::string widgets = sortKeyLiteral("Widgets");
        EXPECT_EQ(
            otherStation("CATAGORY.db",
                         "UPDATE records SET CATAGORY = 'Widgets', sk_CATAGORYKEY = " + widgets +
                             ";UPDATE KEMBATIN.records SET VENDORTYPE = 'Widgets', "
                             "sk_VENDORS = " +
                             widgets + ";"),
            "");
    }
}

// A second process (the sqlite3 tool) that holds a write lock on one file.
class Locker {
  public:
    Locker(const std::string& file, int seconds) {
        std::string ready = file + ".ready";
        std::string sleep = ".shell sleep " + std::to_string(seconds);
        std::string touch = ".shell touch " + ready;
        const char* argv[] = {"sqlite3",     file.c_str(),  "BEGIN IMMEDIATE;",
                              touch.c_str(), sleep.c_str(), "COMMIT;",
                              nullptr};
        ok_ = posix_spawnp(&pid_, "sqlite3", nullptr, nullptr, const_cast<char**>(argv), environ) ==
              0;
        for (int i = 0; ok_ && i < 500 && !std::filesystem::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ok_ = ok_ && std::filesystem::exists(ready);
    }
    ~Locker() { release(); }
    bool ok() const { return ok_; }
    void release() {
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

  private:
    pid_t pid_ = 0;
    bool ok_ = false;
};

class LockTest : public FormTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LockTest, LockedFileShowsTheLockMessageAndLeavesOnlyCancel) {
    if (std::system("command -v sqlite3 >/dev/null") != 0) GTEST_SKIP() << "no sqlite3 tool";
    addCity("Akron");
    addCompany("A", "", "Akron");
    addCompany("B", "", "Akron");
    Locker locker(dir().file(GetParam()), 4);
    ASSERT_TRUE(locker.ok());

    readCity("Akron");
    rt::setKeyCode(rt::kEnterKey);
    retype("Canton");
    term()
        .key(rt::kEnterKey)
        .key(rt::kEnterKey)
        .expectContains("The transaction cannot be completed at")
        .expectContains("at this time.  One or more of the files")
        .expectContains("is already locked.  You may retry the operation")
        .key(rt::kEnterKey)
        .expectThat("Ok disabled, Cancel selected", okDisabledCancelSelected)
        .key(rt::kEscKey);
    UpdateCity();
    term().finish();
    EXPECT_EQ(companiesInCity("Akron"), 2);

    locker.release();
    readCity("Akron");
    rt::setKeyCode(rt::kEnterKey);
    retype("Canton");
    term().key(rt::kEnterKey).key(rt::kEnterKey);
    UpdateCity();
    term().finish();
    EXPECT_EQ(companiesInCity("Canton"), 2);
    readCity("Canton");
}

INSTANTIATE_TEST_SUITE_P(Files, LockTest, ::testing::Values("KEMBATIN.db", "CITYPOP.db"));

// Killed anywhere inside the change transaction, the process leaves every
// company renamed together with the category, or none of them.
TEST_F(FormTest, KilledCascadeLeavesAllOrNothing) {
    constexpr int kCompanies = 20000;
    addCategory("Alpha");
    {
        const rt::FileDecl* files[] = {&KEMBATIN};
        rt::Transaction tx(FileDriver());
        ASSERT_TRUE(tx.begin(files, 2).ok());
        for (int i = 0; i < kCompanies; ++i) addCompany("Co " + std::to_string(i), "Alpha", "");
        ASSERT_TRUE(tx.commit().ok());
    }
    const forms::LinkedName link{CATAGORY, CAT.CATAGORY, offsetof(CompanyRecord, VENDORTYPE), 20,
                                 KEM_VENDORS};
    std::string from = "Alpha", to = "Beta";
    int done = 0;
    // The last writer (-1) is left to finish, however slow the machine.
    for (int delayMs : {5, 40, 80, 150, 300, -1}) {
        closeDataFiles();
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            CheckOpen(FileDriver(), CATAGORY);
            CheckOpen(FileDriver(), KEMBATIN);
            CAT.CATAGORY = from;
            const rt::FileDecl* files[] = {&CATAGORY, &KEMBATIN};
            bool ok = FileDriver().get(CATAGORY, CAT_CATAGORYKEY).ok() &&
                      FileDriver().begin(files, 2).ok();
            CAT.CATAGORY = to;
            ok = ok && forms::RenameInCompanies(link, from, to).ok() &&
                 FileDriver().put(CATAGORY).ok() && FileDriver().commit().ok();
            _exit(ok ? 0 : 1);
        }
        if (delayMs >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            kill(pid, SIGKILL);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
        }

        CheckOpen(FileDriver(), KEMBATIN);
        CheckOpen(FileDriver(), CATAGORY);
        int renamed = companiesWith(&CompanyRecord::VENDORTYPE, to);
        CAT.CATAGORY = to;
        bool categoryRenamed = FileDriver().get(CATAGORY, CAT_CATAGORYKEY).ok();
        SCOPED_TRACE("killed after " + std::to_string(delayMs) + " ms");
        if (categoryRenamed) {
            EXPECT_EQ(renamed, kCompanies);
            std::swap(from, to);
            ++done;
        } else {
            EXPECT_EQ(renamed, 0);
            EXPECT_EQ(companiesWith(&CompanyRecord::VENDORTYPE, from), kCompanies);
        }
    }
    // The last run finished.
    EXPECT_GE(done, 1);
}

}  // namespace
}  // namespace kemtest
