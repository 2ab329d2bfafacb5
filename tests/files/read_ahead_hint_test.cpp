// The read-ahead hint: a caller that says how many records it will read gets
// a batch of that size, and reads past the hint, in either direction, go on
// in key order as without it. What another connection writes after the
// hinted rows is seen by the first read beyond them. Inside a transaction
// the rows read are kept for a read by record number.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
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
using kemtest::PER_BYNAME;

namespace {

class ReadAheadHintTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(driver->create(PEOPLE).code, 0);
        ASSERT_EQ(driver->open(PEOPLE).code, 0);
        for (int i = 0; i < 40; ++i)
            addPerson(*driver, "n" + std::to_string(100 + i), std::to_string(i));
    }
    std::string read(bool forward) {
        Status s = forward ? driver->next(PEOPLE) : driver->previous(PEOPLE);
        return s.ok() ? PER.NAME.trimmed() : "<" + std::to_string(s.code) + ">";
    }
    std::vector<std::string> reads(bool forward, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(read(forward));
        return out;
    }
    // Another program adds a record to the file, as the sqlite3 tool does.
    void addElsewhere(const std::string& name) {
        const std::string v = "'" + name + "'", key = kemtest::sortKeyLiteral(name);
        kemtest::writeFile("other.sql",
                           "INSERT INTO records(NAME, CODE, NOTES, sk_BYNAME, "
                           "sk_BYCODE) VALUES(" +
                               v + ", " + v + ", '', " + key + ", " + key + ");\n");
        ASSERT_EQ(std::system("sqlite3 -batch PEOPLE.db < other.sql"), 0);
    }
    kemtest::TempDir dir;
    std::unique_ptr<Driver> driver = makeSqliteDriver();
};

TEST_F(ReadAheadHintTest, ReadsPastTheHintGoOnInKeyOrderBothWays) {
    ASSERT_EQ(driver->set(PEOPLE, PER_BYNAME).code, 0);
    driver->readAhead(PEOPLE, 3);
    EXPECT_EQ(reads(true, 5), (std::vector<std::string>{"n100", "n101", "n102", "n103", "n104"}));
    // Turning back mid-batch, then forward again past the first batch's end.
    EXPECT_EQ(reads(false, 2), (std::vector<std::string>{"n103", "n102"}));
    EXPECT_EQ(reads(true, 37).back(), "n139");
    EXPECT_EQ(read(true), "<" + std::to_string(kEndOfFile) + ">");

    // From a position, backwards, a hint larger than what is left.
    ASSERT_EQ(driver->set(PEOPLE, PER_BYNAME).code, 0);
    (void)reads(true, 20);
    const std::string at = driver->position(PEOPLE, PER_BYNAME);
    ASSERT_EQ(driver->reset(PEOPLE, PER_BYNAME, at).code, 0);
    driver->readAhead(PEOPLE, 100);
    EXPECT_EQ(reads(false, 3), (std::vector<std::string>{"n119", "n118", "n117"}));
    EXPECT_EQ(reads(false, 17).back(), "n100");
    EXPECT_EQ(read(false), "<" + std::to_string(kEndOfFile) + ">");
}

TEST_F(ReadAheadHintTest, TheFirstReadBeyondTheHintSeesWhatWasAddedElsewhere) {
    // Without a hint the first batch holds the records after n102 as read.
    ASSERT_EQ(driver->set(PEOPLE, PER_BYNAME).code, 0);
    (void)reads(true, 3);
    addElsewhere("n102a");
    EXPECT_EQ(read(true), "n103");

    // With a hint of three the fourth read fetches anew and finds n102b.
    ASSERT_EQ(driver->set(PEOPLE, PER_BYNAME).code, 0);
    driver->readAhead(PEOPLE, 3);
    (void)reads(true, 3);
    addElsewhere("n102b");
    EXPECT_EQ(reads(true, 3), (std::vector<std::string>{"n102a", "n102b", "n103"}));

    // A positioning forgets the hint: the next batch is the driver's own.
    driver->readAhead(PEOPLE, 1);
    ASSERT_EQ(driver->set(PEOPLE, PER_BYNAME).code, 0);
    (void)reads(true, 2);
    addElsewhere("n101a");
    EXPECT_EQ(read(true), "n102");
}

// A hint longer than one batch holds until all its reads are done: the read
// after them fetches anew.
TEST_F(ReadAheadHintTest, AHintLongerThanABatchHoldsToItsEnd) {
    const FileDecl* files[] = {&PEOPLE};
    ASSERT_EQ(driver->begin(files, 2).code, 0);
    for (int i = 0; i < 4110; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "m%04d", i);
        ASSERT_NE(addPerson(*driver, name, "x" + std::to_string(i)), 0u);
    }
    ASSERT_EQ(driver->commit().code, 0);
    PER.NAME = "m";
    ASSERT_EQ(driver->setAtValue(PEOPLE, PER_BYNAME).code, 0);
    driver->readAhead(PEOPLE, 4100);
    std::vector<std::string> got = reads(true, 4100);
    EXPECT_EQ(got.front(), "m0000");
    EXPECT_EQ(got.back(), "m4099");
    addElsewhere("m4099a");
    EXPECT_EQ(read(true), "m4099a");
}

// A step keeps the sort key it read for the record's position: the text is
// the one the record gives when read alone, by the key it was read by and by
// another, and reset() comes back to it.
TEST_F(ReadAheadHintTest, APositionTakenInAStepIsTheRecordsOwn) {
    ASSERT_EQ(driver->set(PEOPLE, PER_BYNAME).code, 0);
    driver->readAhead(PEOPLE, 5);
    (void)reads(true, 4);
    const std::string byName = driver->position(PEOPLE, PER_BYNAME);
    const std::string byCode = driver->position(PEOPLE, kemtest::PER_BYCODE);
    const std::uint32_t rn = driver->pointer(PEOPLE);
    ASSERT_EQ(driver->getByPointer(PEOPLE, rn).code, 0);
    EXPECT_EQ(driver->position(PEOPLE, PER_BYNAME), byName);
    EXPECT_EQ(driver->position(PEOPLE, kemtest::PER_BYCODE), byCode);
    const auto key = [](const char* text) {
        return rt::Collator::forLocale(rt::stationCollationLocale()).sortKey(text);
    };
    EXPECT_EQ(byName, driver->position(PEOPLE) + key("n103"));
    // A change moves the record: its position follows the new name.
    ASSERT_EQ(driver->reset(PEOPLE, PER_BYNAME, byName).code, 0);
    ASSERT_EQ(read(true), "n103");
    PER.NAME = "n999";
    ASSERT_EQ(driver->put(PEOPLE).code, 0);
    EXPECT_EQ(driver->position(PEOPLE, PER_BYNAME), driver->position(PEOPLE) + key("n999"));
    ASSERT_EQ(driver->reset(PEOPLE, PER_BYNAME, byName).code, 0);
    EXPECT_EQ(read(true), "n104");
}

// Inside a transaction, which holds the file's lock, a read by record number
// of a row a step delivered needs no query; it still shows what this
// driver wrote since, and after the transaction what another program wrote.
TEST_F(ReadAheadHintTest, AReadByNumberInATransactionShowsTheRecordAsWritten) {
    const FileDecl* files[] = {&PEOPLE};
    ASSERT_EQ(driver->begin(files, 1).code, 0);
    ASSERT_EQ(driver->set(PEOPLE, PER_BYNAME).code, 0);
    driver->readAhead(PEOPLE, 10);
    ASSERT_EQ(read(true), "n100");
    const std::uint32_t changed = driver->pointer(PEOPLE);
    ASSERT_EQ(read(true), "n101");
    const std::uint32_t removed = driver->pointer(PEOPLE);
    ASSERT_EQ(read(true), "n102");
    const std::uint32_t kept = driver->pointer(PEOPLE);
    ASSERT_EQ(driver->getByPointer(PEOPLE, changed).code, 0);
    kemtest::PER_NOTES = "changed";
    ASSERT_EQ(driver->put(PEOPLE).code, 0);
    ASSERT_EQ(driver->getByPointer(PEOPLE, removed).code, 0);
    ASSERT_EQ(driver->remove(PEOPLE).code, 0);
    ASSERT_EQ(driver->getByPointer(PEOPLE, changed).code, 0);
    EXPECT_EQ(kemtest::PER_NOTES.trimmed(), "changed");
    EXPECT_EQ(driver->getByPointer(PEOPLE, removed).code, kRecordNotFound);
    ASSERT_EQ(driver->getByPointer(PEOPLE, kept).code, 0);
    EXPECT_EQ(PER.NAME.trimmed(), "n102");
    // The change goes on from the record read by number, in key order.
    kemtest::PER_NOTES = "kept";
    ASSERT_EQ(driver->put(PEOPLE).code, 0);
    EXPECT_EQ(read(true), "n103");
    const std::uint32_t read103 = driver->pointer(PEOPLE);
    ASSERT_EQ(driver->commit().code, 0);

    // Another program's change after the commit is read, in a transaction
    // and out of one.
    kemtest::writeFile("other.sql",
                       "UPDATE records SET NOTES = 'elsewhere' WHERE NAME = 'n103';\n");
    ASSERT_EQ(std::system("sqlite3 -batch PEOPLE.db < other.sql"), 0);
    ASSERT_EQ(driver->begin(files, 1).code, 0);
    ASSERT_EQ(driver->getByPointer(PEOPLE, read103).code, 0);
    EXPECT_EQ(kemtest::PER_NOTES.trimmed(), "elsewhere");
    ASSERT_EQ(driver->commit().code, 0);
    ASSERT_EQ(driver->getByPointer(PEOPLE, kept).code, 0);
    EXPECT_EQ(kemtest::PER_NOTES.trimmed(), "kept");
}

}  // namespace
