// Opening files that are not what the declaration says: bad files are
// refused and left byte for byte as they were; a wrong record layout gives
// 47; missing or different indexes give 46 and are rebuilt with every record.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/files/driver.h"
#include "runtime/text/collation.h"
#include "tests/files/test_files.h"
#include "tests/support/keyed_files.h"
#include "tests/support/temp_dir.h"

using namespace rt;
using kemtest::addPerson;
using kemtest::PEOPLE;
using kemtest::PER;

namespace {

using kemtest::sqliteTool;
// For statements that print nothing: whatever the tool prints is taken as a failure and shown with
// the statements.
void sql(const char* file, const char* statements) {
    EXPECT_EQ(sqliteTool(file, statements), "") << statements;
}

// A real file of 300 people, closed.
std::string makePeople(int n = 300) {
    // The names repeat from name0 to name6 while each code is used once, so the name key has many
    // equal values and the code key stays unique. The bytes returned are those of the closed file.
    auto d = makeSqliteDriver();
    EXPECT_EQ(d->create(PEOPLE).code, 0);
    EXPECT_EQ(d->open(PEOPLE).code, 0);
    // One transaction holds all the adds, so it must be committed before the file is closed and
    // read.
    EXPECT_EQ(d->begin(std::vector<const FileDecl*>{&PEOPLE}, 1).code, 0);
    for (int i = 0; i < n; ++i)
        addPerson(*d, "name" + std::to_string(i % 7), std::to_string(i), "n");
    EXPECT_EQ(d->commit().code, 0);
    EXPECT_EQ(d->close(PEOPLE).code, 0);
    return kemtest::readFile("PEOPLE.db");
}

TEST(FileCheck, BadFilesAreRefusedAndLeftAsTheyWere) {
    struct Case {
        const char* what;
        // Run in the folder of its own case. The lambdas capture nothing, which is what lets them
        // convert to a plain function pointer.
        void (*make)();
        int code;  // expected, or -1 for "any non-zero"
    };
    const Case cases[] = {
        {"garbage", [] { kemtest::writeFile("PEOPLE.db", std::string(5000, 'g')); }, -1},
        {"truncated",
         [] {
             // The first half still begins with SQLite's header, so the damage does not show in
             // the opening bytes.
             std::string whole = makePeople(3000);
             kemtest::writeFile("PEOPLE.db", whole.substr(0, whole.size() / 2));
         },
         -1},
        {"empty", [] { kemtest::writeFile("PEOPLE.db", ""); }, kBadAccess},
        {"another program's database",
         [] { sql("PEOPLE.db", "CREATE TABLE other(x); INSERT INTO other VALUES(1);"); },
         kBadAccess},
        {"records replaced by a view of the same columns",
         [] {
             // The view answers the same SELECT with the same columns, so comparing column names
             // alone would not tell it from the table.
             makePeople(3);
             sql("PEOPLE.db",
                 "ALTER TABLE records RENAME TO kept; CREATE VIEW records AS SELECT * FROM kept;");
         },
         kBadAccess},
        {"directory", [] { std::filesystem::create_directory("PEOPLE.db"); }, kAccessDenied},
        {"link to a missing file", [] { std::filesystem::create_symlink("nowhere.db", "PEOPLE.db"); }, kNoFile},
        {"unreadable",
         [] {
             makePeople(10);
             chmod("PEOPLE.db", 0);
         },
         kAccessDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "unreadable" && geteuid() == 0) continue;  // root reads all
        kemtest::TempDir dir;
        // The bad file must be in place before its bytes are taken for the comparison at the end.
        c.make();
        const std::string before = kemtest::readFile("PEOPLE.db");
        auto d = makeSqliteDriver();
        Status s = d->open(PEOPLE);
        EXPECT_NE(s.code, 0);
        if (c.code >= 0) {
            EXPECT_EQ(s.code, c.code) << s.text;
        }
        EXPECT_FALSE(s.text.empty());
        EXPECT_FALSE(d->isOpen(PEOPLE));
        // create() never replaces what is there, not even through a link.
        EXPECT_NE(d->create(PEOPLE).code, 0);
        // Compared after both open() and create(), so neither may have changed a byte.
        EXPECT_EQ(kemtest::readFile("PEOPLE.db"), before);
        // Making the file through the link would have created its target.
        EXPECT_FALSE(std::filesystem::exists("nowhere.db"));
        // A journal here would show that a write to the refused file had begun.
        EXPECT_FALSE(std::filesystem::exists("PEOPLE.db-journal"));
    }
}

TEST(FileCheck, OtherRecordLayoutGives47) {
    kemtest::TempDir dir;
    makePeople(5);
    auto d = makeSqliteDriver();
    Status s = d->open(kemtest::PEOPLE_MORE_FIELDS);
    EXPECT_EQ(s.code, kBadAccess);
    // Unlike a file with bad keys, one with another layout is not kept open even exclusively,
    // since a rebuild of the keys could not mend it. That is why build() finds it not open.
    EXPECT_EQ(d->open(kemtest::PEOPLE_MORE_FIELDS, kOpenExclusive).code, kBadAccess);
    EXPECT_EQ(d->build(kemtest::PEOPLE_MORE_FIELDS).code, kNotOpen);
    // A field of another length is another layout too.
    sql("PEOPLE.db", "ALTER TABLE records RENAME COLUMN CODE TO CODE2");
    // One renamed column is enough: the stored columns must match the declared ones.
    EXPECT_EQ(d->open(PEOPLE).code, kBadAccess);
}

TEST(FileCheck, MissingOrOtherIndexesGive46AndBuildRepairsThem) {
    struct Case {
        const char* what;
        const char* damage;
    };
    const Case cases[] = {
        {"index dropped", "DROP INDEX ix_BYNAME"},
        {"unique index dropped", "DROP INDEX ux_BYCODE"},
        {"index on other columns", "DROP INDEX ix_BYNAME; CREATE INDEX ix_BYNAME ON records(NAME)"},
        {"sort key column gone",
         "DROP INDEX ix_BYCODE; DROP INDEX ux_BYCODE;"
         "ALTER TABLE records DROP COLUMN sk_BYCODE"},
        {"sort keys wrong", "UPDATE records SET sk_BYNAME = 'x'; DROP INDEX ix_BYNAME"},
        {"no record of the collation", "DROP TABLE collation"},
        {"keyed by another collator version", "UPDATE collation SET version = '1.2.3'"},
        {"two records of the collation", "INSERT INTO collation SELECT * FROM collation"},
        {"keyed as text by the version before", nullptr},
        // Rows another tool wrote without forming their sort keys.
        {"a sort key left empty", "UPDATE records SET sk_BYNAME = x'' WHERE recno = 7"},
        {"a sort key written as the text", "UPDATE records SET sk_BYNAME = NAME WHERE recno = 8"},
        {"a sort key written as a number", "UPDATE records SET sk_BYCODE = 12 WHERE recno = 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kemtest::TempDir dir;
        makePeople(300);
        sql("PEOPLE.db", c.damage ? c.damage : kemtest::textKeyedSql(PEOPLE).c_str());
        auto d = makeSqliteDriver();
        EXPECT_EQ(d->open(PEOPLE).code, kInvalidKeyFile);
        EXPECT_FALSE(d->isOpen(PEOPLE));
        // A second station keeps the exclusive open, and so the rebuild, out.
        auto other = makeSqliteDriver();
        ASSERT_EQ(other->open(PEOPLE, kOpenReadDenyNone).code, kInvalidKeyFile);
        ASSERT_EQ(other->open(PEOPLE, kOpenExclusive).code, kInvalidKeyFile);
        EXPECT_EQ(d->open(PEOPLE, kOpenExclusive).code, kLocked);
        EXPECT_NE(d->build(PEOPLE).code, 0);
        ASSERT_EQ(other->close(PEOPLE).code, 0);
        // Open exclusively it is kept open for the rebuild alone.
        EXPECT_EQ(d->open(PEOPLE, kOpenExclusive).code, kInvalidKeyFile);
        EXPECT_EQ(d->next(PEOPLE).code, kInvalidKeyFile);
        ASSERT_EQ(d->build(PEOPLE).code, 0);
        EXPECT_EQ(d->records(PEOPLE), 300u);
        ASSERT_EQ(d->close(PEOPLE).code, 0);
        ASSERT_EQ(d->open(PEOPLE).code, 0);
        EXPECT_EQ(d->records(PEOPLE), 300u);
        clear(PEOPLE);
        PER.CODE = "299";
        ASSERT_EQ(d->get(PEOPLE, kemtest::PER_BYCODE).code, 0);
        EXPECT_EQ(PER.NAME.trimmed(), "name5");
        PER.NAME = "NAME3";
        ASSERT_EQ(d->setAtValue(PEOPLE, kemtest::PER_BYNAME).code, 0);
        int n = 0;
        while (d->next(PEOPLE).ok() && PER.NAME == "name3") ++n;
        EXPECT_EQ(n, 43);
    }
}

// Another tool's sort-key column and index belong to no key of ours: they
// neither make the key file invalid nor go when the keys are rebuilt.
TEST(FileCheck, BuildKeepsWhatAnotherToolAdded) {
    kemtest::TempDir dir;
    makePeople(20);
    // The added column and one index carry the same prefixes as our own, sk_ and ix_, so a prefix
    // alone must not mark them as ours. The other index lies on one of our columns.
    sql("PEOPLE.db",
        "ALTER TABLE records ADD COLUMN sk_THEIRS TEXT NOT NULL DEFAULT 'x';"
        "CREATE INDEX ix_THEIRS ON records(sk_THEIRS); CREATE INDEX theirs ON records(NAME);");
    auto d = makeSqliteDriver();
    ASSERT_EQ(d->open(PEOPLE).code, 0);
    ASSERT_EQ(d->close(PEOPLE).code, 0);
    // The additions alone left the file valid, so one of our own indexes is dropped to make a
    // rebuild necessary.
    sql("PEOPLE.db", "DROP INDEX ix_BYNAME");
    ASSERT_EQ(d->open(PEOPLE, kOpenExclusive).code, kInvalidKeyFile);
    ASSERT_EQ(d->build(PEOPLE).code, 0) << errorText();
    ASSERT_EQ(d->close(PEOPLE).code, 0);
    // All 20 records are there with the other tool's value 'x', and its two indexes are listed
    // beside our three.
    EXPECT_EQ(sqliteTool("PEOPLE.db",
                         "SELECT count(*), min(sk_THEIRS) FROM records;"
                         "SELECT name FROM sqlite_schema WHERE type = 'index' ORDER BY name;"),
              "20|x\nix_BYCODE\nix_BYNAME\nix_THEIRS\ntheirs\nux_BYCODE\n");
    EXPECT_EQ(d->open(PEOPLE).code, 0);
}

// Blank values form the lowest sort keys there are: a file holding them is
// keyed as it should be, and opens as it is.
TEST(FileCheck, BlankValuesAreKeysOfTheirOwn) {
    kemtest::TempDir dir;
    makePeople(3);
    auto d = makeSqliteDriver();
    ASSERT_EQ(d->open(PEOPLE).code, 0);
    ASSERT_NE(addPerson(*d, "", ""), 0u);
    ASSERT_EQ(d->close(PEOPLE).code, 0);
    EXPECT_EQ(d->open(PEOPLE).code, 0) << errorText();
}

// A data folder's name may hold what a URI gives a meaning of its own: the
// files are made, opened and written in that folder, and nothing lands in
// the one above it.
TEST(FileCheck, AFolderNamedWithUriSignsHoldsItsFiles) {
    for (const char* folder : {"C#cards", "what?cards", "100%", "a%41b", "sp ace"}) {
        SCOPED_TRACE(folder);
        kemtest::TempDir dir;
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        ASSERT_EQ(chdir(folder), 0);
        {
            auto d = makeSqliteDriver();
            ASSERT_EQ(d->create(PEOPLE).code, 0) << errorText();
            ASSERT_EQ(d->open(PEOPLE).code, 0) << errorText();
            ASSERT_NE(addPerson(*d, "Ann", "1"), 0u) << errorText();
            ASSERT_EQ(d->close(PEOPLE).code, 0);
            ASSERT_EQ(d->open(PEOPLE, kOpenReadDenyNone).code, 0) << errorText();
            ASSERT_EQ(d->next(PEOPLE).code, 0);
            EXPECT_EQ(PER.NAME.trimmed(), "Ann");
            ASSERT_EQ(d->close(PEOPLE).code, 0);
        }
        EXPECT_EQ(sqliteTool("PEOPLE.db", "SELECT NAME FROM records;"), "Ann\n");
        ASSERT_EQ(chdir(".."), 0);
        std::vector<std::string> above;
        for (const auto& e : std::filesystem::directory_iterator("."))
            above.push_back(e.path().filename().string());
        EXPECT_EQ(above, std::vector<std::string>{folder});
    }
}

// A damaged file is found by the look through it, and a rebuild of its keys
// leaves it as it is instead of writing over the damage; a sound file
// passes. The damage lies in a page that opening the file never reads.
TEST(FileCheck, ADamagedFileIsFoundAndNotRebuilt) {
    for (const char* tree : {"ix_BYNAME", "records"}) {
        SCOPED_TRACE(tree);
        kemtest::TempDir dir;
        makePeople(3000);
        auto d = makeSqliteDriver();
        ASSERT_EQ(d->open(PEOPLE).code, 0);
        EXPECT_EQ(d->check(PEOPLE).code, 0) << errorText();
        ASSERT_EQ(d->close(PEOPLE).code, 0);
        sql("PEOPLE.db", "UPDATE collation SET version = '1.2.3'");
        ASSERT_NE(kemtest::damageMiddleLeaf("PEOPLE.db", tree), 0);
        const std::string damaged = kemtest::readFile("PEOPLE.db");
        ASSERT_EQ(d->open(PEOPLE, kOpenExclusive).code, kInvalidKeyFile);
        Status s = d->build(PEOPLE);
        EXPECT_EQ(s.code, kIoError);
        EXPECT_EQ(s.text, cause::kDamaged);
        ASSERT_EQ(d->close(PEOPLE).code, 0);
        EXPECT_TRUE(kemtest::readFile("PEOPLE.db") == damaged);
        EXPECT_FALSE(std::filesystem::exists("PEOPLE.db-journal"));
        // Keyed as the file says, it opens; the look through it finds the damage.
        sql("PEOPLE.db", ("UPDATE collation SET version = '" +
                          Collator::forLocale(stationCollationLocale()).version() + "'")
                             .c_str());
        ASSERT_EQ(d->open(PEOPLE).code, 0) << errorText();
        s = d->check(PEOPLE);
        EXPECT_EQ(s.code, kIoError);
        EXPECT_EQ(s.text, cause::kDamaged);
        ASSERT_EQ(d->close(PEOPLE).code, 0);
    }
}

TEST(FileCheck, BuildNeedsAnExclusiveOpen) {
    kemtest::TempDir dir;
    makePeople(3);
    auto d = makeSqliteDriver();
    ASSERT_EQ(d->open(PEOPLE).code, 0);
    // The file is open but shared, hence kAccessDenied; on a closed file build() gives kNotOpen.
    EXPECT_EQ(d->build(PEOPLE).code, kAccessDenied);
    ASSERT_EQ(d->close(PEOPLE).code, 0);
    ASSERT_EQ(d->open(PEOPLE, kOpenExclusive).code, 0);
    // A sound file may be rebuilt as well, and keeps its records.
    EXPECT_EQ(d->build(PEOPLE).code, 0);
    EXPECT_EQ(d->records(PEOPLE), 3u);
}

// A rebuild tells how far it is as it goes: the records' keys by hundreds,
// then each index made (a pass over the records each), up to the whole.
TEST(FileCheck, BuildTellsHowFarItIs) {
    kemtest::TempDir dir;
    makePeople(250);
    sql("PEOPLE.db", "DROP INDEX ix_BYNAME");
    auto d = makeSqliteDriver();
    ASSERT_EQ(d->open(PEOPLE, kOpenExclusive).code, kInvalidKeyFile);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
    ASSERT_EQ(d->build(PEOPLE, [&](std::uint64_t done, std::uint64_t total) {
                   told.emplace_back(done, total);
               }).code,
              0)
        << errorText();
    // At once, before the look through the file; then the keys of every
    // hundred records (5 each), the indexes (two keys, one of them unique:
    // three, 1 a record each) and the commit (4 a record).
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> want = {
        {0, 3000},    {500, 3000},  {1000, 3000}, {1250, 3000}, {1500, 3000},
        {1750, 3000}, {2000, 3000}, {2000, 3000}, {3000, 3000}};
    EXPECT_EQ(told, want);
    EXPECT_EQ(d->records(PEOPLE), 250u);
}

TEST(FileCheck, StoredTextIsPlainUtf8ForTheSqliteTool) {
    kemtest::TempDir dir;
    auto d = makeSqliteDriver();
    ASSERT_EQ(d->create(PEOPLE).code, 0);
    ASSERT_EQ(d->open(PEOPLE).code, 0);
    addPerson(*d, "Café ─═", "c1", "£ 5");
    ASSERT_EQ(d->close(PEOPLE).code, 0);
    // The sort keys are BLOBs; the collation they were formed by is text.
    EXPECT_EQ(sqliteTool("PEOPLE.db", "SELECT NAME, NOTES, typeof(sk_BYNAME) FROM records;"),
              "Café ─═|£ 5|blob\n");
    // The locale is kept in the file because sort keys formed under another collation would not
    // compare rightly with new ones.
    EXPECT_EQ(sqliteTool("PEOPLE.db", "SELECT locale FROM collation;"),
              rt::stationCollationLocale() + "\n");
    EXPECT_EQ(sqliteTool("PEOPLE.db", "PRAGMA integrity_check;"), "ok\n");
}

}  // namespace

namespace {

TEST(FileCheck, OpenSweepsOrphanSuperJournalsOnly) {
    kemtest::TempDir dir;
    makePeople(3);
    kemtest::writeFile("PEOPLE.db-journal", "a journal still in use");
    const struct {
        const char* name;
        // The journals this super-journal names, each path ended by a zero byte. One that names no
        // journal still present is an orphan: the first names none, the second a missing one, the
        // third one that exists.
        std::string content;
        bool kept;
    } cases[] = {
        {"kem-commit.db-mj00000001", "", false},
        {"kem-commit.db-mj00000002", dir.file("gone.db-journal") + '\0', false},
        {"kem-commit.db-mj00000003", dir.file("PEOPLE.db-journal") + '\0', true},
        {"other.db-mj00000004", "", true},  // not ours
    };
    for (const auto& c : cases) {
        kemtest::writeFile(c.name, c.content);
        // Set back after the write, since writing makes the file new, and a new one is left alone
        // whatever it names.
        std::filesystem::last_write_time(
            c.name, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5));
    }
    kemtest::writeFile("kem-commit.db-mj00000005", "");  // new: a commit may be writing it
    ::unlink("PEOPLE.db-journal");
    // It must exist, as its presence is what keeps the third super-journal, but be empty, so that
    // SQLite finds nothing to roll back when the file is opened.
    kemtest::writeFile("PEOPLE.db-journal", "");  // an empty journal is never hot
    auto d = makeSqliteDriver();
    // Opening one data file is enough to set off the sweep of the folder.
    ASSERT_EQ(d->open(PEOPLE).code, 0);
    for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(c.name), c.kept) << c.name;
    EXPECT_TRUE(std::filesystem::exists("kem-commit.db-mj00000005"));
}

}  // namespace
