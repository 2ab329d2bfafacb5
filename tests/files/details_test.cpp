// A record's details: lines read only when asked for, written with the
// record in one write, refused from a stale read, removed with the record,
// and an older file without them opened as one with none. The sqlite3 tool
// is the other station and the reader that checks what is stored.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/files/driver.h"
#include "tests/files/test_files.h"
#include "tests/support/keyed_files.h"
#include "tests/support/temp_dir.h"

using namespace rt;
using kemtest::PEOPLE;
using kemtest::PEOPLE_WITH_DETAILS;
using kemtest::PER;
using kemtest::PER_BYCODE;
using kemtest::PER_DETAILS;
using kemtest::sqliteTool;

namespace {

const FileDecl& F = PEOPLE_WITH_DETAILS;

std::string stored() {
    return sqliteTool("PEOPLE.db",
                      "SELECT recno, line, label, value FROM details ORDER BY recno, line;");
}

class DetailsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(driver->create(F).code, 0);
        Status s = driver->open(F, kOpenReadWriteDenyNone);
        ASSERT_EQ(s.code, 0) << s.text;
    }
    std::uint32_t add(const std::string& name, const std::string& code,
                      std::vector<DetailLine> lines) {
        clear(F);
        PER.NAME = name;
        PER.CODE = code;
        PER_DETAILS = std::move(lines);
        return driver->add(F).ok() ? driver->pointer(F) : 0;
    }
    // The record read again, as a list reads it, then its details.
    void readBack(std::uint32_t rn) {
        ASSERT_EQ(driver->getByPointer(F, rn).code, 0);
        ASSERT_EQ(driver->readDetails(F).code, 0);
    }
    kemtest::TempDir dir;
    std::unique_ptr<Driver> driver = makeSqliteDriver();
};

TEST_F(DetailsTest, LinesAreStoredInOrderAndChangedWithTheRecord) {
    const std::uint32_t acme = add("Acme", "1", {{"E-mail", "info@acme.example"},
                                                 {"Web", "https://acme.example"}});
    add("Zeta", "2", {});
    EXPECT_EQ(stored(), "1|1|E-mail|info@acme.example\n1|2|Web|https://acme.example\n");

    readBack(acme);
    EXPECT_EQ(PER_DETAILS, (std::vector<DetailLine>{{"E-mail", "info@acme.example"},
                                                   {"Web", "https://acme.example"}}));
    // A line changed, one removed, one added, and a field: one put.
    PER_DETAILS = {{"E-mail", "sales@acme.example"}, {"Birthday", "1970-01-31"}};
    PER.NAME = "Acme Ltd";
    ASSERT_EQ(driver->put(F).code, 0);
    EXPECT_EQ(stored(), "1|1|E-mail|sales@acme.example\n1|2|Birthday|1970-01-31\n");
    EXPECT_EQ(sqliteTool("PEOPLE.db", "SELECT NAME FROM records WHERE recno = 1;"),
              "Acme Ltd\n");
    // The buffer as written is now the lines as read: a second put with
    // them unchanged writes nothing and succeeds.
    ASSERT_EQ(driver->put(F).code, 0);

    // A step reads no details and forgets those read: a put after it leaves
    // the stored lines alone, whatever the buffer holds.
    ASSERT_EQ(driver->getByPointer(F, acme).code, 0);
    PER_DETAILS = {{"stale", "buffer"}};
    PER.CODE = "9";
    ASSERT_EQ(driver->put(F).code, 0);
    EXPECT_EQ(stored(), "1|1|E-mail|sales@acme.example\n1|2|Birthday|1970-01-31\n");
}

TEST_F(DetailsTest, AChangeFromAStaleReadIsRefusedAndWritesNothing) {
    const std::uint32_t acme = add("Acme", "1", {{"E-mail", "a@acme.example"}});
    ASSERT_NE(add("Zeta", "2", {}), 0u);
    struct Case {
        const char* name;
        const char* other;  // what the other station does after our read
    } cases[] = {
        {"a line changed", "UPDATE details SET value = 'b@acme.example';"},
        {"a line added", "INSERT INTO details VALUES(1, 2, 'Fax', '1');"},
        {"the lines removed", "DELETE FROM details;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(sqliteTool("PEOPLE.db", "DELETE FROM details; INSERT INTO details VALUES(1, 1, "
                                          "'E-mail', 'a@acme.example');"),
                  "");
        readBack(acme);
        const std::string theirs = sqliteTool("PEOPLE.db", std::string(c.other) + "SELECT 1;");
        ASSERT_EQ(theirs, "1\n");
        const std::string after = stored();
        PER_DETAILS.push_back({"Phone", "555"});
        PER.NAME = "Acme Ltd";
        Status s = driver->put(F);
        EXPECT_EQ(s.code, kChangedByOther);
        EXPECT_EQ(s.text, cause::kChangedByStation);
        // Neither the lines nor the record were written.
        EXPECT_EQ(stored(), after);
        EXPECT_EQ(sqliteTool("PEOPLE.db", "SELECT NAME FROM records WHERE recno = 1;"), "Acme\n");
        // A delete from the same stale read is refused too.
        readBack(acme);
        ASSERT_EQ(sqliteTool("PEOPLE.db", "INSERT INTO details VALUES(1, 9, 'Mail', 'x');"), "");
        EXPECT_EQ(driver->remove(F).code, kChangedByOther);
        EXPECT_EQ(sqliteTool("PEOPLE.db", "SELECT count(*) FROM records;"), "2\n");
    }

    // The record removed by the other station: the change finds it gone.
    readBack(acme);
    ASSERT_EQ(sqliteTool("PEOPLE.db", "DELETE FROM records WHERE recno = 1;"), "");
    PER_DETAILS = {{"Phone", "555"}};
    Status s = driver->put(F);
    EXPECT_EQ(s.code, kRecordNotFound);
    EXPECT_EQ(s.text, cause::kDeletedByStation);
    EXPECT_EQ(stored(), "");
}

TEST_F(DetailsTest, LinesGoWithTheRecordAndARefusedRecordTakesThemBack) {
    const std::uint32_t acme = add("Acme", "1", {{"E-mail", "a@acme.example"}});
    const std::uint32_t zeta = add("Zeta", "2", {{"Web", "zeta.example"}});
    add("Yolk", "3", {{"Web", "yolk.example"}});
    // A change whose record the unique key refuses leaves the lines too.
    readBack(zeta);
    PER_DETAILS = {{"Web", "changed.example"}};
    PER.CODE = "1";
    EXPECT_EQ(driver->put(F).code, kDuplicateKey);
    EXPECT_EQ(stored(), "1|1|E-mail|a@acme.example\n2|1|Web|zeta.example\n3|1|Web|yolk.example\n");
    // So does one inside a transaction, which goes on and commits.
    {
        const FileDecl* files[] = {&F};
        Transaction txn(*driver);
        ASSERT_EQ(txn.begin(files, 2).code, 0);
        readBack(zeta);
        PER_DETAILS = {{"Web", "changed.example"}};
        PER.CODE = "1";
        EXPECT_EQ(driver->put(F).code, kDuplicateKey);
        ASSERT_EQ(txn.commit().code, 0);
    }
    EXPECT_EQ(stored(), "1|1|E-mail|a@acme.example\n2|1|Web|zeta.example\n3|1|Web|yolk.example\n");
    // An add the key refuses stores no lines.
    EXPECT_EQ(add("Again", "1", {{"Orphan", "x"}}), 0u);
    EXPECT_EQ(errorCode(), kDuplicateKey);
    EXPECT_EQ(driver->pointer(F), 0u);

    // Removed through the driver, and by another program's delete.
    readBack(acme);
    ASSERT_EQ(driver->remove(F).code, 0);
    ASSERT_EQ(sqliteTool("PEOPLE.db", "DELETE FROM records WHERE NAME = 'Zeta';"), "");
    EXPECT_EQ(stored(), "3|1|Web|yolk.example\n");
    // A new record that takes a freed number starts with its own lines.
    ASSERT_EQ(sqliteTool("PEOPLE.db", "INSERT INTO details VALUES(4, 1, 'Left', 'behind');"), "");
    const std::uint32_t fresh = add("Fresh", "4", {});
    ASSERT_EQ(fresh, 4u);
    readBack(fresh);
    EXPECT_TRUE(PER_DETAILS.empty());
}

TEST(DetailsOfAnOlderFile, ItHasNoneAndGainsTheTableWhenOpenForWriting) {
    kemtest::TempDir dir;
    auto driver = makeSqliteDriver();
    ASSERT_EQ(driver->create(PEOPLE).code, 0);  // declared without details
    ASSERT_EQ(driver->open(PEOPLE).code, 0);
    PER.NAME = "Acme";
    PER.CODE = "1";
    ASSERT_EQ(driver->add(PEOPLE).code, 0);
    ASSERT_EQ(driver->close(PEOPLE).code, 0);
    const std::string noTable = "SELECT count(*) FROM sqlite_schema WHERE name = 'details';";
    ASSERT_EQ(sqliteTool("PEOPLE.db", noTable), "0\n");

    // Read only: it opens as before, with no details, and stays as it is.
    ASSERT_EQ(driver->open(F, kOpenReadDenyNone).code, 0);
    PER_DETAILS = {{"left", "over"}};
    ASSERT_EQ(driver->get(F, PER_BYCODE).code, 0);
    ASSERT_EQ(driver->readDetails(F).code, 0);
    EXPECT_TRUE(PER_DETAILS.empty());
    ASSERT_EQ(driver->close(F).code, 0);
    EXPECT_EQ(sqliteTool("PEOPLE.db", noTable), "0\n");

    // For writing it gains the table, and its record takes lines.
    ASSERT_EQ(driver->open(F).code, 0);
    EXPECT_EQ(sqliteTool("PEOPLE.db", noTable), "1\n");
    ASSERT_EQ(driver->get(F, PER_BYCODE).code, 0);
    ASSERT_EQ(driver->readDetails(F).code, 0);
    PER_DETAILS = {{"E-mail", "a@acme.example"}};
    ASSERT_EQ(driver->put(F).code, 0);
    EXPECT_EQ(stored(), "1|1|E-mail|a@acme.example\n");
    ASSERT_EQ(driver->close(F).code, 0);

    // A details table of another layout is not ours.
    ASSERT_EQ(sqliteTool("PEOPLE.db", "DROP TABLE details; CREATE TABLE details(x);"), "");
    Status s = driver->open(F);
    EXPECT_EQ(s.code, kBadAccess);
    EXPECT_NE(s.text.find("details"), std::string::npos) << s.text;
}

}  // namespace
