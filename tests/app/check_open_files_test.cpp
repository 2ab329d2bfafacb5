// CheckOpen on real files: a missing file, one that cannot be created, keys
// damaged with the sqlite3 tool and rebuilt, a rebuild refused while another
// process holds the file, a record layout of another shape, and a file that
// is no database at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "app/frame.h"
#include "runtime/files/driver.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/scripted_terminal.h"
#include "tests/app/frame_screen.h"
#include "tests/support/keyed_files.h"
#include "tests/support/procedure_test.h"

namespace kemtest {
namespace {

// Runs statements through the sqlite3 tool, as a user would; returns what it
// prints.
std::string sqlite(const std::string& statements, const std::string& file = "KEMBATIN.db") {
    return sqliteTool(file, statements);
}

// A company file with two companies, closed.
void makeCompanyFile() {
    rt::Driver& d = FileDriver();
    ASSERT_EQ(d.create(KEMBATIN).code, 0);
    ASSERT_EQ(d.open(KEMBATIN).code, 0);
    for (const char* name : {"Acme Tools", "Bolt Brothers"}) {
        rt::clear(KEMBATIN);
        KEM.COMPANYNAME = name;
        ASSERT_EQ(d.add(KEMBATIN).code, 0) << rt::errorText();
    }
    ASSERT_EQ(d.close(KEMBATIN).code, 0);
}

std::string name() {
    return FileDriver().name(KEMBATIN);
}

TEST_F(ProcedureTest, CheckOpenCreatesAMissingFileSilently) {
    // An empty script: a message would fail the test at its wait.
    CheckOpen(FileDriver(), KEMBATIN);
    EXPECT_TRUE(FileDriver().isOpen(KEMBATIN));
    EXPECT_EQ(FileDriver().records(KEMBATIN), 0u);
    // Once open, a second call costs one open attempt and says nothing.
    CheckOpen(FileDriver(), KEMBATIN);
    EXPECT_EQ(rt::errorCode(), rt::kAlreadyOpen);
    term().finish();
}

// A link to a place that does not exist: the file is missing, yet nothing
// can be created under its name, and the open after it fails again.
TEST_F(ProcedureTest, CheckOpenEndsWithTheOpenCodeWhenCreationFails) {
    ASSERT_EQ(symlink("/nonexistent/dir/KEMBATIN.db", "KEMBATIN.db"), 0);
    term()
        .call([](const rt::ScriptedTerminal& t) {
            EXPECT_EQ(messageLine(t, 1), "The creation of " + name());
            EXPECT_EQ(messageLine(t, 2), "failed.  The error received was:");
            EXPECT_EQ(messageLine(t, 3).substr(0, 5), "80 - ");
        })
        .key(rt::kEnterKey);
    EXPECT_EQ(haltCode([] { CheckOpen(FileDriver(), KEMBATIN); }), rt::kNoFile);
    term().finish();
}

TEST_F(ProcedureTest, CheckOpenRebuildsInvalidKeysAndGoesOn) {
    makeCompanyFile();
    EXPECT_EQ(sqlite("DROP INDEX ix_VENDORS;"), "");
    term()
        .call([](const rt::ScriptedTerminal& t) {
            EXPECT_EQ(messageLines(t),
                      name() + " Key file is invalid /  / Press OK to rebuild keyfile");
        })
        .key(rt::kEnterKey);
    CheckOpen(FileDriver(), KEMBATIN);
    term().finish();
    // Open in the normal mode, every record kept, the index back.
    ASSERT_TRUE(FileDriver().isOpen(KEMBATIN));
    EXPECT_EQ(FileDriver().records(KEMBATIN), 2u);
    ASSERT_EQ(FileDriver().set(KEMBATIN, KEM_VENDORS).code, 0);
    EXPECT_EQ(FileDriver().next(KEMBATIN).code, 0);
    closeDataFiles();
    EXPECT_EQ(sqlite("SELECT count(*) FROM sqlite_master WHERE name = 'ix_VENDORS';"), "1\n");
}

// A scripted terminal that keeps every "Rebuilding ..." line it was shown:
// the rebuild draws without waiting for input.
class WatchingTerminal : public rt::ScriptedTerminal {
  public:
    void draw(const std::vector<rt::Cell>& image, int cursorRow, int cursorCol) override {
        rt::ScriptedTerminal::draw(image, cursorRow, cursorCol);
        int row = 0, col = 0;
        if (!find("Rebuilding ", row, col)) return;
        std::string line = text(row, col, 56);
        line = line.substr(0, line.find_last_not_of(' ') + 1);
        if (seen.empty() || seen.back() != line) seen.push_back(line);
    }
    std::vector<std::string> seen;
};

// The rebuild shows the file and how far it is while it runs, and its
// window is gone when the program goes on.
TEST_F(ProcedureTest, CheckOpenShowsHowFarTheRebuildIs) {
    makeCompanyFile();
    EXPECT_EQ(sqlite("DROP INDEX ix_VENDORS;"), "");
    auto owned = std::make_unique<WatchingTerminal>();
    WatchingTerminal& t = *owned;
    rt::setTerminal(std::move(owned));
    rt::resetScreen();
    t.expectContains("Press OK to rebuild keyfile").key(rt::kEnterKey);
    CheckOpen(FileDriver(), KEMBATIN);
    t.finish();
    ASSERT_GE(t.seen.size(), 3u);
    EXPECT_EQ(t.seen.back(), "Rebuilding the keys of " + name() + ": 100%");
    EXPECT_EQ(t.seen.front().rfind("Rebuilding the keys of " + name() + ": ", 0), 0u);
    EXPECT_EQ(t.screenDump().find("Rebuilding"), std::string::npos);
    EXPECT_TRUE(FileDriver().isOpen(KEMBATIN));
}

// The file whose keys are rebuilt is attached after the other two, so that
// a schema question put to the wrong file finds their columns instead.
class RebuildBesideTheOthersTest : public ProcedureTest,
                                   public ::testing::WithParamInterface<const rt::FileDecl*> {};

TEST_P(RebuildBesideTheOthersTest, KeepsEveryRecord) {
    const rt::FileDecl& target = *GetParam();
    rt::Driver& d = FileDriver();
    for (const rt::FileDecl* f : {&KEMBATIN, &CATAGORY, &CITYPOP}) {
        ASSERT_EQ(d.create(*f).code, 0);
        ASSERT_EQ(d.open(*f).code, 0);
        for (int i = 0; i < 30; ++i) {
            rt::clear(*f);
            const std::string v = "Name " + std::to_string(i);
            KEM.COMPANYNAME = v;
            CAT.CATAGORY = v;
            CIT.CITY = v;
            ASSERT_EQ(d.add(*f).code, 0) << rt::errorText();
        }
    }
    ASSERT_EQ(d.close(target).code, 0);
    const std::string file = std::string(target.name) + ".db";
    const std::string index = "ix_" + std::string(std::strchr(target.keys[0].name, ':') + 1);
    EXPECT_EQ(sqlite("DROP INDEX " + index + ";", file), "");

    const std::string name = d.name(target);
    term()
        .call([name](const rt::ScriptedTerminal& t) {
            EXPECT_EQ(messageLines(t),
                      name + " Key file is invalid /  / Press OK to rebuild keyfile");
        })
        .key(rt::kEnterKey);
    CheckOpen(d, target);
    term().finish();
    ASSERT_TRUE(d.isOpen(target));
    EXPECT_EQ(d.records(target), 30u);
    closeDataFiles();
    EXPECT_EQ(sqlite("SELECT count(*) FROM sqlite_schema WHERE name = '" + index + "';", file),
              "1\n");
    EXPECT_EQ(sqlite("PRAGMA integrity_check;", file), "ok\n");
}

INSTANTIATE_TEST_SUITE_P(Files, RebuildBesideTheOthersTest,
                         ::testing::Values(&KEMBATIN, &CATAGORY, &CITYPOP),
                         [](const auto& info) { return std::string(info.param->name); });

// Another station has the file open for reading when its keys turn out
// damaged: the exclusive open, and so the rebuild, is refused.
TEST_F(ProcedureTest, CheckOpenEndsWith46WhenAnotherStationHoldsTheFile) {
    makeCompanyFile();
    int opened[2], release[2];
    ASSERT_EQ(pipe(opened), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto station = rt::makeSqliteDriver();
        char c = station->open(KEMBATIN, rt::kOpenReadDenyNone).ok() ? 'y' : 'n';
        (void)!write(opened[1], &c, 1);
        (void)!read(release[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(opened[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(sqlite("DROP INDEX ix_COMPANY;"), "");

    term()
        .call([](const rt::ScriptedTerminal& t) {
            EXPECT_EQ(messageLine(t, 1), name() + " Key file is invalid");
        })
        .key(rt::kEnterKey)
        .call([](const rt::ScriptedTerminal& t) {
            EXPECT_EQ(messageLines(t), name() +
                                           " The file cannot be repaired / while other stations "
                                           "are using it / Press OK to return to DOS");
        })
        .key(rt::kEnterKey);
    int code = haltCode([] { CheckOpen(FileDriver(), KEMBATIN); });

    (void)!write(release[1], "x", 1);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(code, rt::kInvalidKeyFile);
    term().finish();
}

TEST_F(ProcedureTest, CheckOpenEndsWith47OnAnotherRecordLayout) {
    makeCompanyFile();
    EXPECT_EQ(sqlite("ALTER TABLE records RENAME COLUMN CONTACT TO PERSON;"), "");
    term()
        .call([](const rt::ScriptedTerminal& t) {
            EXPECT_EQ(messageLine(t, 1), "Error accessing: " + name());
            EXPECT_EQ(messageLine(t, 2).substr(0, 9), "Code: 47 ");
            EXPECT_EQ(messageLine(t, 3), "Press OK to return to DOS");
        })
        .key(rt::kEnterKey);
    EXPECT_EQ(haltCode([] { CheckOpen(FileDriver(), KEMBATIN); }), rt::kBadAccess);
    term().finish();
}

// Anything else is shown in the stop box, and the program ends with the
// error's own code, never with success.
TEST_F(ProcedureTest, CheckOpenEndsWithTheErrorCodeOnAFileThatIsNoDatabase) {
    std::string garbage;
    for (int i = 0; i < 200; ++i) garbage += "This is a letter to the bank, not a card file.\n";
    writeFile("KEMBATIN.db", garbage);
    auto probe = rt::makeSqliteDriver();
    const rt::Status s = probe->open(KEMBATIN);
    ASSERT_NE(s.code, 0);
    ASSERT_NE(s.code, rt::kNoFile);
    ASSERT_NE(s.code, rt::kInvalidKeyFile);
    ASSERT_NE(s.code, rt::kBadAccess);

    term()
        .expectContains("Cause: " + name() + " File could not be opened")
        .expectContains("Error: " + std::to_string(s.code) + " - ")
        .key(rt::kEnterKey);
    EXPECT_EQ(haltCode([] { CheckOpen(FileDriver(), KEMBATIN); }), s.code);
    term().finish();
    EXPECT_EQ(readFile("KEMBATIN.db"), garbage);
}

// A directory where the file should be is refused like any other failure.
TEST_F(ProcedureTest, CheckOpenEndsWithTheErrorCodeOnADirectory) {
    ASSERT_EQ(mkdir("KEMBATIN.db", 0755), 0);
    term().expectContains("File could not be opened").key(rt::kEnterKey);
    EXPECT_EQ(haltCode([] { CheckOpen(FileDriver(), KEMBATIN); }), rt::kAccessDenied);
    term().finish();
}

// A lock file planted as a link: the file is made, cannot be opened, and is
// taken away again, so that the folder is left as the user had it.
TEST_F(ProcedureTest, CheckOpenTakesAwayTheFileItMadeWhenItCannotBeOpened) {
    ASSERT_EQ(symlink("/nonexistent/lock", "KEMBATIN.db.lck"), 0);
    term().expectContains("File could not be opened").key(rt::kEnterKey);
    EXPECT_NE(haltCode([] { CheckOpen(FileDriver(), KEMBATIN); }), 0);
    term().finish();
    struct stat st {};
    EXPECT_NE(lstat("KEMBATIN.db", &st), 0) << "the file made for the open stayed behind";
    ASSERT_EQ(lstat("KEMBATIN.db.lck", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

}  // namespace
}  // namespace kemtest
