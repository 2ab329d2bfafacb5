// put() writes only the columns that changed since the record was read: what
// another connection wrote meanwhile to other columns survives, a key always
// agrees with the fields it is made of, and the file stays sound.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/files/driver.h"
#include "tests/files/test_files.h"
#include "tests/support/keyed_files.h"
#include "tests/support/temp_dir.h"

using namespace rt;
using kemtest::addPerson;
using kemtest::PEOPLE;
using kemtest::PER;
using kemtest::PER_BYCODE;
using kemtest::PER_BYNAME;
using kemtest::PER_NOTES;

namespace {

// Another connection on the file: the sqlite3 tool, as another program or
// station would write it.
class Other {
  public:
    std::string text(const std::string& sql) {
        kemtest::writeFile("other.sql", sql + ";\n");
        FILE* p = popen("sqlite3 -batch PEOPLE.db < other.sql 2>&1", "r");
        std::string out;
        char buf[512];
        std::size_t n;
        while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        if (p) pclose(p);
        std::remove("other.sql");
        while (!out.empty() && out.back() == '\n') out.pop_back();
        for (char& c : out)
            if (c == '\n') c = '|';
        return out;
    }
    void exec(const std::string& sql) { EXPECT_EQ(text(sql), "") << sql; }
};

class PartialPutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(driver->create(PEOPLE).code, 0);
        ASSERT_EQ(driver->open(PEOPLE).code, 0);
        rn = addPerson(*driver, "acme", "A1", "first note");
        ASSERT_NE(rn, 0u);
        ASSERT_EQ(driver->getByPointer(PEOPLE, rn).code, 0);
    }
    // The record as stored (its sort keys as those of the texts they were
    // formed from), and the sound state of the file and its indexes.
    static std::string keys(const std::string& name, const std::string& code) {
        return kemtest::sortKeyHex(name) + "/" + kemtest::sortKeyHex(code);
    }
    std::string stored() {
        return other.text(
            "SELECT NAME || '/' || CODE || '/' || NOTES || '/' || hex(sk_BYNAME) || '/' ||"
            " hex(sk_BYCODE) FROM records");
    }
    void expectSound() { EXPECT_EQ(other.text("PRAGMA integrity_check"), "ok"); }

    kemtest::TempDir dir;
    std::unique_ptr<Driver> driver = makeSqliteDriver();
    Other other;
    std::uint32_t rn = 0;
};

TEST_F(PartialPutTest, ColumnsChangedElsewhereSurviveAChangeOfOthers) {
    other.exec("UPDATE records SET CODE = 'B2', sk_BYCODE = " + kemtest::sortKeyLiteral("B2") +
               ", NOTES = 'their note'");
    PER.NAME = "Zeta";
    ASSERT_EQ(driver->put(PEOPLE).code, 0);
    EXPECT_EQ(stored(), "Zeta/B2/their note/" + keys("Zeta", "B2"));
    expectSound();
    // Read back by either key, the record is whole.
    PER.CODE = "b2";
    ASSERT_EQ(driver->get(PEOPLE, PER_BYCODE).code, 0);
    EXPECT_EQ(PER.NAME.trimmed(), "Zeta");
    EXPECT_EQ(PER_NOTES.trimmed(), "their note");
}

// Another station changed what this one read and changes: the change fails
// with a code of its own and writes nothing, not even the columns that
// another station left alone. Read again, the record changes as usual.
TEST_F(PartialPutTest, AChangeOverAnotherStationsChangeFailsAndWritesNothing) {
    struct Case {
        const char* what;
        std::string theirs;  // written by another station since the read
        void (*ours)();      // the change of the buffer
        std::string stored;  // the record afterwards
    };
    const Case cases[] = {
        {"the same field, in case only",
         "UPDATE records SET NAME = 'Other', sk_BYNAME = " + kemtest::sortKeyLiteral("Other"),
         [] {
             PER.NAME = "ACME";
             PER.CODE = "Z9";
         },
         "Other/A1/first note/" + keys("Other", "A1")},
        {"the memo", "UPDATE records SET NOTES = 'their note'",
         [] {
             PER_NOTES = "my note";
             PER.CODE = "Z9";
         },
         "acme/A1/their note/" + keys("acme", "A1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        other.exec(
            "UPDATE records SET NAME = 'acme', sk_BYNAME = " + kemtest::sortKeyLiteral("acme") +
            ", CODE = 'A1', sk_BYCODE = " + kemtest::sortKeyLiteral("A1") +
            ", NOTES = 'first note'");
        ASSERT_EQ(driver->getByPointer(PEOPLE, rn).code, 0);
        other.exec(c.theirs);
        c.ours();
        Status s = driver->put(PEOPLE);
        EXPECT_EQ(s.code, kChangedByOther);
        EXPECT_EQ(s.text, "changed by another station");
        EXPECT_EQ(errorFile(), "PEOPLE.db");
        EXPECT_EQ(stored(), c.stored);
        // The user looks again and changes what is there now.
        ASSERT_EQ(driver->getByPointer(PEOPLE, rn).code, 0);
        c.ours();
        ASSERT_EQ(driver->put(PEOPLE).code, 0);
        expectSound();
    }
}

// Trailing blanks that another tool stored are the same text as read.
TEST_F(PartialPutTest, TrailingBlanksStoredElsewhereAreNoChange) {
    other.exec("UPDATE records SET NAME = 'acme   '");
    PER.NAME = "Bravo";
    ASSERT_EQ(driver->put(PEOPLE).code, 0);
    EXPECT_EQ(stored(), "Bravo/A1/first note/" + keys("Bravo", "A1"));
}

// A delete takes away the record as it was read, or nothing.
TEST_F(PartialPutTest, ADeleteOfARecordChangedElsewhereFailsAndKeepsIt) {
    other.exec("UPDATE records SET CODE = 'B2', sk_BYCODE = " + kemtest::sortKeyLiteral("B2"));
    EXPECT_EQ(driver->remove(PEOPLE).code, kChangedByOther);
    EXPECT_EQ(other.text("SELECT count(*) FROM records"), "1");
    ASSERT_EQ(driver->getByPointer(PEOPLE, rn).code, 0);
    ASSERT_EQ(driver->remove(PEOPLE).code, 0);
    EXPECT_EQ(other.text("SELECT count(*) FROM records"), "0");
    EXPECT_EQ(driver->pointer(PEOPLE), 0u);
}

TEST_F(PartialPutTest, MemoAloneAndThenNothingChanged) {
    PER_NOTES = "second note";
    ASSERT_EQ(driver->put(PEOPLE).code, 0);
    EXPECT_EQ(stored(), "acme/A1/second note/" + keys("acme", "A1"));
    // Once written, the buffer is the record as read: the same put again
    // writes nothing, and a value another connection wrote stays.
    other.exec("UPDATE records SET NOTES = 'their note'");
    ASSERT_EQ(driver->put(PEOPLE).code, 0);
    EXPECT_EQ(stored(), "acme/A1/their note/" + keys("acme", "A1"));
    // The reading goes on from the record after a put that wrote nothing.
    addPerson(*driver, "beta", "B1");
    ASSERT_EQ(driver->getByPointer(PEOPLE, rn).code, 0);
    ASSERT_EQ(driver->set(PEOPLE, PER_BYCODE).code, 0);
    ASSERT_EQ(driver->put(PEOPLE).code, 0);
    ASSERT_EQ(driver->next(PEOPLE).code, 0);
    EXPECT_EQ(PER.NAME.trimmed(), "beta");
    expectSound();
}

TEST_F(PartialPutTest, PutOfARecordDeletedElsewhereFailsWithOrWithoutChanges) {
    other.exec("DELETE FROM records");
    EXPECT_EQ(driver->put(PEOPLE).code, kRecordNotFound);
    EXPECT_EQ(driver->pointer(PEOPLE), 0u);
    rn = addPerson(*driver, "gamma", "G1");
    ASSERT_EQ(driver->getByPointer(PEOPLE, rn).code, 0);
    other.exec("DELETE FROM records");
    PER.NAME = "delta";
    EXPECT_EQ(driver->put(PEOPLE).code, kRecordNotFound);
    EXPECT_EQ(other.text("SELECT count(*) FROM records"), "0");
}

TEST_F(PartialPutTest, AChangeOntoAUniqueValueIsRefusedAndLeavesTheRecord) {
    std::uint32_t second = addPerson(*driver, "beta", "B1");
    ASSERT_EQ(driver->getByPointer(PEOPLE, second).code, 0);
    PER.CODE = "a1";
    EXPECT_EQ(driver->put(PEOPLE).code, kDuplicateKey);
    EXPECT_EQ(other.text("SELECT CODE FROM records ORDER BY recno"), "A1|B1");
    // A refused put leaves the record as read: with the code put back, the
    // next put writes the name alone.
    PER.CODE = "B1";
    PER.NAME = "bravo";
    ASSERT_EQ(driver->put(PEOPLE).code, 0);
    EXPECT_EQ(other.text("SELECT NAME || CODE FROM records ORDER BY recno"), "acmeA1|bravoB1");
    expectSound();
}

}  // namespace
