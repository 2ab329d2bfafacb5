// The commit anchor and the journal mode that make a commit over two files
// atomic: without a usable kem-commit.db no transaction over several files
// begins, one that is no database is made anew when no super-journal could
// name it, and a data file another tool switched to WAL goes back to the
// rollback journal when it is opened, or is not opened for writing.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "app/data_files.h"
#include "runtime/files/driver.h"
#include "tests/support/keyed_files.h"
#include "tests/support/temp_dir.h"

extern char** environ;

using namespace rt;

namespace {

namespace fs = std::filesystem;
using kemtest::sqliteTool;

// A category and a city, files closed.
void makeFiles() {
    auto d = makeSqliteDriver();
    CAT.CATAGORY = "Old";
    CIT.CITY = "Old";
    for (const FileDecl* f : {&CATAGORY, &CITYPOP}) {
        ASSERT_EQ(d->create(*f).code, 0);
        ASSERT_EQ(d->open(*f).code, 0);
        ASSERT_EQ(d->add(*f).code, 0);
    }
}

// Renames the one record of each file in one transaction.
Status renameBoth(Driver& d) {
    const FileDecl* files[] = {&CATAGORY, &CITYPOP};
    Status s = d.begin(files, 1);
    for (const FileDecl* f : files) {
        if (!s.ok()) break;
        s = d.getByPointer(*f, 1);
        if (s.ok()) {
            CAT.CATAGORY = "New";
            CIT.CITY = "New";
            s = d.put(*f);
        }
    }
    if (s.ok()) return d.commit();
    if (d.inTransaction()) (void)d.rollback();
    return s;
}

TEST(CommitAnchor, WithoutOneNoTransactionOverTwoFilesRuns) {
    struct Case {
        const char* what;
        void (*plant)();
        bool refused;
        const char* text;  // of the refusal
    };
    const Case cases[] = {
        {"a folder of its name", [] { fs::create_directory("kem-commit.db"); }, true,
         "kem-commit.db is a folder"},
        // Made anew: no super-journal is there that could name it.
        {"garbage", [] { kemtest::writeFile("kem-commit.db", std::string(3000, 'g')); }, false, ""},
        // A super-journal that a journal still names may be this anchor's:
        // the garbage stays, and is named as itself.
        {"garbage beside a live super-journal",
         [] {
             kemtest::writeFile("kem-commit.db", std::string(3000, 'g'));
             kemtest::writeFile("other.db-journal", "");
             kemtest::writeFile("kem-commit.db-mj0000AAAA",
                                fs::absolute("other.db-journal").string() + '\0');
         },
         true, "kem-commit.db not a data file"},
        {"in WAL mode",
         [] { EXPECT_EQ(sqliteTool("kem-commit.db", "PRAGMA journal_mode=WAL;"), "wal\n"); }, false,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kemtest::TempDir dir;
        makeFiles();
        fs::remove("kem-commit.db");
        c.plant();
        auto d = makeSqliteDriver();
        for (const FileDecl* f : {&CATAGORY, &CITYPOP}) {
            Status s = d->open(*f);
            EXPECT_EQ(s.code, 0) << s.text;
        }
        Status s = renameBoth(*d);
        if (c.refused) {
            EXPECT_EQ(s.code, kUnsafeCommit);
            EXPECT_EQ(s.text, c.text);
            EXPECT_EQ(s.file, "kem-commit.db");
            EXPECT_FALSE(d->inTransaction());
            // A transaction over one file needs no anchor.
            const FileDecl* one[] = {&CATAGORY};
            EXPECT_EQ(d->begin(one, 1).code, 0);
            EXPECT_EQ(d->rollback().code, 0);
        } else {
            EXPECT_EQ(s.code, 0) << s.text;
            EXPECT_EQ(sqliteTool("kem-commit.db", "PRAGMA integrity_check; PRAGMA journal_mode;"),
                      "ok\ndelete\n");
        }
        d.reset();
        const char* want = c.refused ? "Old\n" : "New\n";
        EXPECT_EQ(sqliteTool("CATAGORY.db", "SELECT CATAGORY FROM records;"), want);
        EXPECT_EQ(sqliteTool("CITYPOP.db", "SELECT CITY FROM records;"), want);
    }
}

TEST(CommitAnchor, AFileInWalModeGoesBackToTheRollbackJournal) {
    kemtest::TempDir dir;
    makeFiles();
    ASSERT_EQ(sqliteTool("CATAGORY.db", "PRAGMA journal_mode=WAL;"), "wal\n");
    {
        auto d = makeSqliteDriver();
        ASSERT_EQ(d->open(CATAGORY).code, 0);
        ASSERT_EQ(d->open(CITYPOP).code, 0);
        EXPECT_EQ(renameBoth(*d).code, 0);
    }
    EXPECT_EQ(sqliteTool("CATAGORY.db", "PRAGMA journal_mode; SELECT CATAGORY FROM records;"),
              "delete\nNew\n");
    EXPECT_FALSE(fs::exists("CATAGORY.db-wal"));
}

// Another program has the file open in WAL mode: it cannot be switched back,
// and the open for writing is refused rather than left in WAL.
TEST(CommitAnchor, AFileHeldOpenInWalModeIsNotOpenedForWriting) {
    kemtest::TempDir dir;
    makeFiles();
    ASSERT_EQ(sqliteTool("CATAGORY.db", "PRAGMA journal_mode=WAL;"), "wal\n");
    const char* argv[] = {
        "sqlite3",           "CATAGORY.db",    "BEGIN;",  "SELECT count(*) FROM records;",
        ".shell touch held", ".shell sleep 2", "COMMIT;", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "sqlite3", nullptr, nullptr, const_cast<char**>(argv), environ),
              0);
    for (int i = 0; i < 500 && !fs::exists("held"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists("held"));
    auto d = makeSqliteDriver();
    Status s = d->open(CATAGORY);
    EXPECT_EQ(s.code, kLocked);
    EXPECT_EQ(s.text, "in WAL mode, open in another program");
    EXPECT_FALSE(d->isOpen(CATAGORY));
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(d->open(CATAGORY).code, 0);
    EXPECT_EQ(sqliteTool("CATAGORY.db", "PRAGMA journal_mode;"), "delete\n");
}

}  // namespace
