// The driver's operations on one process: keys, positions, records, memos.
#include "runtime/files/driver.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/data_files.h"
#include "tests/files/test_files.h"
#include "tests/support/temp_dir.h"

using namespace rt;
using kemtest::addPerson;
using kemtest::PEOPLE;
using kemtest::PER;
using kemtest::PER_BYCODE;
using kemtest::PER_BYNAME;
using kemtest::PER_NOTES;

namespace {

// Gives each test a fresh folder holding an empty PEOPLE file that is already open. The driver
// reads and writes through the shared PER buffer, so a test fills PER before a call and looks at
// PER after it. Any read overwrites what the test had put there.
class DriverTest : public ::testing::Test {
  protected:
    // create() only makes the file, so open() must follow it. A failed assertion here keeps the
    // test body from running against a file that is not open.
    void SetUp() override {
        ASSERT_EQ(driver->create(PEOPLE).code, 0);
        Status s = driver->open(PEOPLE);
        ASSERT_EQ(s.code, 0) << s.text;
    }
    // Every record from the current position on, by next() or previous().
    std::vector<std::string> readAll(bool forward = true) {
        std::vector<std::string> out;
        while ((forward ? driver->next(PEOPLE) : driver->previous(PEOPLE)).ok())
            out.push_back(PER.NAME.trimmed() + "/" + PER.CODE.trimmed());
        // The loop stops at whatever status is not ok. This check tells a true end of the file
        // from a read that failed halfway, which would otherwise pass for a short list.
        EXPECT_EQ(errorCode(), kEndOfFile);
        return out;
    }
    // Declared before the driver, so it is built first and destroyed last: the driver goes while
    // its folder still stands.
    kemtest::TempDir dir;
    std::unique_ptr<Driver> driver = makeSqliteDriver();
};

// Names that differ only in case or trailing blanks tie, and the record number settles the order.
// "acme", "ACME" and "Acme  " are records 1, 3 and 4, so they read back in that order although
// Zeta was added as record 2. The empty name comes before all others.
TEST_F(DriverTest, KeyOrderIgnoresCaseAndTrailingBlanksThenRecordNumber) {
    addPerson(*driver, "acme", "1");
    addPerson(*driver, "Zeta", "2");
    addPerson(*driver, "ACME", "3");
    addPerson(*driver, "Acme  ", "4");
    addPerson(*driver, "älpha", "5");  // a-umlaut sorts with a, as its capital
    addPerson(*driver, "Älpha", "6");
    addPerson(*driver, "", "7");
    ASSERT_EQ(driver->set(PEOPLE, PER_BYNAME).code, 0);
    EXPECT_EQ(readAll(), (std::vector<std::string>{"/7", "acme/1", "ACME/3", "Acme/4",
                                                   "älpha/5", "Älpha/6", "Zeta/2"}));
    // The forward read ran off the end, so the file is positioned again. set() without a value
    // serves both directions: next() then starts at the first record, previous() at the last.
    ASSERT_EQ(driver->set(PEOPLE, PER_BYNAME).code, 0);
    EXPECT_EQ(readAll(false), (std::vector<std::string>{"Zeta/2", "Älpha/6", "älpha/5",
                                                        "Acme/4", "ACME/3", "acme/1", "/7"}));
    EXPECT_EQ(driver->records(PEOPLE), 7u);
}

TEST_F(DriverTest, UniqueKeyRefusesAValueDifferingOnlyInCase) {
    ASSERT_NE(addPerson(*driver, "one", "abc"), 0u);
    EXPECT_EQ(addPerson(*driver, "two", "ABC  "), 0u);
    EXPECT_EQ(errorCode(), kDuplicateKey);
    EXPECT_EQ(errorFile(), "PEOPLE.db");
    EXPECT_EQ(driver->position(PEOPLE), "");  // nothing was added
    EXPECT_EQ(driver->records(PEOPLE), 1u);
    // duplicate() sees the clash before the add, but not the record itself.
    PER.CODE = "Abc";
    EXPECT_TRUE(driver->duplicate(PEOPLE, PER_BYCODE));
    EXPECT_FALSE(driver->duplicate(PEOPLE, PER_BYNAME));
    // This makes "abc" the current record. duplicate() leaves the current record out of its
    // search, so the code that clashed just above no longer does.
    ASSERT_EQ(driver->get(PEOPLE, PER_BYCODE).code, 0);
    EXPECT_FALSE(driver->duplicate(PEOPLE, PER_BYCODE));
    // A change onto another record's value is refused too.
    ASSERT_NE(addPerson(*driver, "three", "xyz"), 0u);
    // The add left "three" as the current record, so put() would give it the code that record 1
    // holds as "abc". Case does not count, and the change is refused.
    PER.CODE = "ABC";
    EXPECT_EQ(driver->put(PEOPLE).code, kDuplicateKey);
}

TEST_F(DriverTest, PositionsAtValuesPointersAndBothEnds) {
    // Records: a/1 b/2 b/3 b/4 c/5 (record numbers 1..5).
    for (auto [n, c] : {std::pair{"a", "1"}, {"b", "2"}, {"b", "3"}, {"b", "4"}, {"c", "5"}})
        ASSERT_NE(addPerson(*driver, n, c), 0u);
    // One starting place and what a single step reads from it each way. `next` and `previous` hold
    // name/code, or an empty string where the step must meet the end of the file; `recno` is used
    // only when `fill` is 2.
    struct Case {
        const char* what;
        int fill;  // 0: value only, -1 lowest, +1 highest, 2 value and record number
        const char* name;
        std::uint32_t recno;
        const char* next;
        const char* previous;
    };
    const Case cases[] = {
        {"at a value", 0, "B", 0, "b/2", "a/1"},
        {"at a missing value", 0, "bb", 0, "c/5", "b/4"},
        {"value and record number", 2, "b", 3, "b/3", "b/3"},
        {"after the last of a value", 2, "b", 0xFFFFFFFF, "c/5", "b/4"},
        {"lowest values", -1, "", 0, "a/1", ""},
        {"highest values", 1, "", 0, "", "c/5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int dir = 0; dir < 2; ++dir) {
            // A read fills the buffer, so it is set again for each direction.
            clear(PEOPLE, c.fill == -1 ? kClearLowest : c.fill == 1 ? kClearHighest : kClearBlank);
            // For the lowest and highest cases the name stays as clear() filled it, since writing
            // c.name would undo the fill.
            if (c.fill == 0 || c.fill == 2) PER.NAME = c.name;
            // A value alone stands before its first record: at "B", next() reads b/2 and
            // previous() reads a/1. A value with a record number stands on that record, so at b
            // and 3 both directions read b/3. With a number above any in the run the place is
            // after b/4.
            Status s = c.fill == 2 ? driver->setAtValue(PEOPLE, PER_BYNAME, c.recno)
                                   : driver->setAtValue(PEOPLE, PER_BYNAME);
            ASSERT_EQ(s.code, 0);
            const char* want = dir == 0 ? c.next : c.previous;
            Status r = dir == 0 ? driver->next(PEOPLE) : driver->previous(PEOPLE);
            if (*want == 0) {
                EXPECT_EQ(r.code, kEndOfFile);
            } else {
                ASSERT_EQ(r.code, 0);
                EXPECT_EQ(PER.NAME.trimmed() + "/" + PER.CODE.trimmed(), want);
            }
        }
    }
}

// The names run from n1000 to n1099, all of one length, so their text order is the order of adding
// and the code tells how far the reading has come: after 70 steps it is 69.
TEST_F(DriverTest, StepsBackAndForthFromTheRecordReadLast) {
    for (int i = 0; i < 100; ++i)
        addPerson(*driver, "n" + std::to_string(1000 + i), std::to_string(i));
    ASSERT_EQ(driver->set(PEOPLE, PER_BYNAME).code, 0);
    for (int i = 0; i < 70; ++i) ASSERT_EQ(driver->next(PEOPLE).code, 0);
    EXPECT_EQ(PER.CODE.trimmed(), "69");
    ASSERT_EQ(driver->previous(PEOPLE).code, 0);
    EXPECT_EQ(PER.CODE.trimmed(), "68");
    ASSERT_EQ(driver->next(PEOPLE).code, 0);
    EXPECT_EQ(PER.CODE.trimmed(), "69");
    // get() then next() steps on in the order of the key it read by.
    PER.CODE = "10";
    ASSERT_EQ(driver->get(PEOPLE, PER_BYCODE).code, 0);
    ASSERT_EQ(driver->next(PEOPLE).code, 0);
    EXPECT_EQ(PER.CODE.trimmed(), "11");
    // endOfRange stops reading until the file is positioned again.
    driver->endOfRange(PEOPLE);
    EXPECT_EQ(driver->next(PEOPLE).code, kEndOfFile);
    EXPECT_EQ(driver->previous(PEOPLE).code, kEndOfFile);
    ASSERT_EQ(driver->set(PEOPLE, PER_BYNAME).code, 0);
    EXPECT_EQ(driver->next(PEOPLE).code, 0);
}

// A step at the edge of a long run of one key value, or inside it, costs
// what reading its records costs: it never walks the run to find its place.
TEST_F(DriverTest, AStepInALongRunOfOneKeyDoesNotWalkTheRun) {
    constexpr int kRun = 3000;
    const FileDecl* files[] = {&PEOPLE};
    // One transaction holds all 3,002 adds, so they are committed once. It ends before the
    // measuring starts.
    Transaction t(*driver);
    ASSERT_EQ(t.begin(files, 2).code, 0);
    addPerson(*driver, "a", "a");
    // Record 1 is "a", so the run's code i is in record i + 2: "same/0" is record 2 and
    // "same/2999" is record 3001. The middle cases ask for record 3000 / 2 + 1 = 1501, which has
    // code 1499.
    for (int i = 0; i < kRun; ++i) ASSERT_NE(addPerson(*driver, "same", std::to_string(i)), 0u);
    addPerson(*driver, "z", "z");
    ASSERT_EQ(t.commit().code, 0);
    // Records 2 .. kRun+1 are the run.
    struct Case {
        const char* what;
        std::uint32_t recno;
        bool forward;
        const char* read;  // name/code read
    };
    const Case cases[] = {
        {"after the run's end, forward", 0xFFFFFFFF, true, "z/z"},
        {"after the run's end, back", 0xFFFFFFFF, false, "same/2999"},
        {"before the run's start, back", 0, false, "a/a"},
        {"before the run's start, forward", 1, true, "same/0"},
        {"inside the run, back", kRun / 2 + 1, false, "same/1499"},
        {"inside the run, forward", kRun / 2 + 1, true, "same/1499"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PER.NAME = "same";
        ASSERT_EQ(driver->setAtValue(PEOPLE, PER_BYNAME, c.recno).code, 0);
        driver->readAhead(PEOPLE, 2);
        // readWork() is a running count, so only the difference around the one step is that step's
        // cost.
        const std::uint64_t before = driver->readWork();
        Status s = c.forward ? driver->next(PEOPLE) : driver->previous(PEOPLE);
        const std::uint64_t work = driver->readWork() - before;
        ASSERT_EQ(s.code, 0);
        EXPECT_EQ(PER.NAME.trimmed() + "/" + PER.CODE.trimmed(), c.read);
        // Walking the run would take several steps per record of it.
        EXPECT_LT(work, 200u);
    }
}

TEST_F(DriverTest, WritesWhileReadingAreSeenByTheNextStep) {
    for (auto n : {"a", "c", "e"}) addPerson(*driver, n, n);
    ASSERT_EQ(driver->set(PEOPLE, PER_BYNAME).code, 0);
    ASSERT_EQ(driver->next(PEOPLE).code, 0);  // a, with c and e read ahead
    // Kept because the add below makes "b" the current record, and the test must return to "a"
    // before it steps on.
    std::uint32_t a = driver->pointer(PEOPLE);
    addPerson(*driver, "b", "b");
    ASSERT_EQ(driver->getByPointer(PEOPLE, a).code, 0);
    // Must read "b", not the "c" that was read ahead before "b" existed. It also shows that
    // getByPointer() keeps the name order: by record number, "c" would follow "a".
    ASSERT_EQ(driver->next(PEOPLE).code, 0);
    EXPECT_EQ(PER.NAME.trimmed(), "b");
    ASSERT_EQ(driver->next(PEOPLE).code, 0);  // c: delete it and go on
    ASSERT_EQ(driver->remove(PEOPLE).code, 0);
    // After a delete there is no current record: the pointer is 0, the position is empty, and a
    // second remove() or a put() is refused. The place in the key order is kept, though, so the
    // next() below goes on to "e".
    EXPECT_EQ(driver->pointer(PEOPLE), 0u);
    EXPECT_EQ(driver->position(PEOPLE), "");
    EXPECT_EQ(driver->remove(PEOPLE).code, kNoCurrentRecord);
    EXPECT_EQ(driver->put(PEOPLE).code, kNoCurrentRecord);
    ASSERT_EQ(driver->next(PEOPLE).code, 0);
    EXPECT_EQ(PER.NAME.trimmed(), "e");
    // A change moves the record in key order; reading goes on from there.
    PER.NAME = "0first";
    ASSERT_EQ(driver->put(PEOPLE).code, 0);
    // "e" was the last name, so a step from its old place would meet the end of the file. From its
    // new place before "a", the step reads "a".
    ASSERT_EQ(driver->next(PEOPLE).code, 0);
    EXPECT_EQ(PER.NAME.trimmed(), "a");
}

TEST_F(DriverTest, PointerPositionAndReset) {
    addPerson(*driver, "x", "1");
    std::uint32_t r = addPerson(*driver, "y", "2", "memo text");
    addPerson(*driver, "z", "3");
    ASSERT_EQ(driver->getByPointer(PEOPLE, r).code, 0);
    EXPECT_EQ(PER.NAME.trimmed(), "y");
    EXPECT_EQ(PER_NOTES.trimmed(), "memo text");
    EXPECT_EQ(driver->pointer(PEOPLE), r);
    const std::string byKey = driver->position(PEOPLE, PER_BYNAME);
    const std::string byRecord = driver->position(PEOPLE);
    EXPECT_FALSE(byKey.empty());
    // A failed read also drops the current record, so the pointer becomes 0 although "y" was
    // current. The two positions taken above still hold.
    EXPECT_EQ(driver->getByPointer(PEOPLE, 0).code, kRecordNotFound);
    EXPECT_EQ(driver->pointer(PEOPLE), 0u);
    EXPECT_EQ(driver->getByPointer(PEOPLE, 999).code, kRecordNotFound);
    // reset() takes both kinds of position, the one made with the key and the one made from the
    // record alone. It stands on the record itself, so next() and previous() both read "y", not
    // its neighbours. The second reset() is needed because the first step has moved the place.
    for (const auto& pos : {byKey, byRecord}) {
        ASSERT_EQ(driver->reset(PEOPLE, PER_BYNAME, pos).code, 0);
        ASSERT_EQ(driver->next(PEOPLE).code, 0);
        EXPECT_EQ(PER.NAME.trimmed(), "y");
        ASSERT_EQ(driver->reset(PEOPLE, PER_BYNAME, pos).code, 0);
        ASSERT_EQ(driver->previous(PEOPLE).code, 0);
        EXPECT_EQ(PER.NAME.trimmed(), "y");
    }
    // Only a refusal is asked for here, whatever its code.
    EXPECT_NE(driver->reset(PEOPLE, PER_BYNAME, "nonsense").code, 0);
}

TEST_F(DriverTest, GetIsAnExactMatchAndReadsTheMemo) {
    addPerson(*driver, "Miller", "m1", "first note");
    addPerson(*driver, "Millers", "m2", "second note");
    // Empties the buffer, so the code and memo checked below can come only from the read and not
    // from the last add.
    clear(PEOPLE);
    PER.NAME = "MILLER";
    ASSERT_EQ(driver->get(PEOPLE, PER_BYNAME).code, 0);
    EXPECT_EQ(PER.CODE.trimmed(), "m1");
    EXPECT_EQ(PER_NOTES.trimmed(), "first note");
    // "Mill" begins both stored names but equals neither, so get() finds nothing instead of
    // settling for the nearest.
    PER.NAME = "Mill";
    EXPECT_EQ(driver->get(PEOPLE, PER_BYNAME).code, kRecordNotFound);
}

TEST_F(DriverTest, MemoAndTextRoundTripThroughUtf8) {
    // Box lines, letters of any script and a full-length memo survive the trip.
    const std::string name = "Été ░█ 北京";
    // The padding below counts decoded characters, not bytes, because many of these letters take
    // more than one byte in UTF-8.
    std::string notes = "Łódź ¢ Ελληνικά שלום 최유림";
    while (rt::fromUtf8(notes).size() < 40) notes += 'x';
    std::uint32_t r = addPerson(*driver, name, "u1", notes);
    ASSERT_NE(r, 0u);
    clear(PEOPLE);
    ASSERT_EQ(driver->getByPointer(PEOPLE, r).code, 0);
    EXPECT_EQ(PER.NAME.trimmed(), name);
    // Compared untrimmed, so a memo cut short or padded on its way through the file would show.
    EXPECT_EQ(PER_NOTES.str(), notes);
    PER_NOTES = "changed";
    ASSERT_EQ(driver->put(PEOPLE).code, 0);
    clear(PEOPLE);
    ASSERT_EQ(driver->getByPointer(PEOPLE, r).code, 0);
    EXPECT_EQ(PER_NOTES.trimmed(), "changed");
}

TEST_F(DriverTest, OpenCreateAndCloseCodes) {
    EXPECT_EQ(driver->open(PEOPLE).code, kAlreadyOpen);
    EXPECT_EQ(driver->create(PEOPLE).code, kAlreadyOpen);
    ASSERT_EQ(driver->close(PEOPLE).code, 0);
    EXPECT_EQ(driver->close(PEOPLE).code, kNotOpen);
    EXPECT_EQ(driver->next(PEOPLE).code, kNotOpen);
    // create() on an existing file leaves it as it is.
    EXPECT_EQ(driver->create(PEOPLE).code, kFileExists);
    ASSERT_EQ(driver->open(PEOPLE).code, 0);
    EXPECT_EQ(driver->name(PEOPLE), "PEOPLE.db");
    EXPECT_EQ(driver->path(PEOPLE), dir.file("PEOPLE.db"));
    // A second driver acts as another station while the first still has the file open.
    std::unique_ptr<Driver> other = makeSqliteDriver();
    EXPECT_EQ(other->open(kemtest::PEOPLE_MORE_FIELDS).code, kLocked);  // we deny write
    ASSERT_EQ(driver->close(PEOPLE).code, 0);
    ::unlink("PEOPLE.db");
    // open() does not make a missing file. The status and errorFile() both name it, so a caller
    // can report it from either.
    Status s = driver->open(PEOPLE);
    EXPECT_EQ(s.code, kNoFile);
    EXPECT_EQ(s.file, "PEOPLE.db");
    EXPECT_EQ(errorFile(), "PEOPLE.db");
}

TEST_F(DriverTest, ReadOnlyOpenRefusesWrites) {
    ASSERT_EQ(driver->close(PEOPLE).code, 0);
    ASSERT_EQ(driver->open(PEOPLE, kOpenReadDenyNone).code, 0);
    // addPerson() gives 0 for a refused add, and the reason is left in errorCode().
    EXPECT_EQ(addPerson(*driver, "a", "b"), 0u);
    EXPECT_EQ(errorCode(), kAccessDenied);
}

// The same add is made twice: companies and cities take the repeat, while a category that differs
// only in case is refused and leaves the count at 1.
TEST(DriverOnRealFiles, CompanyFileKeepsDuplicatesAndCategoriesDoNot) {
    kemtest::TempDir dir;
    auto d = makeSqliteDriver();
    for (const FileDecl* f : {&KEMBATIN, &CATAGORY, &CITYPOP}) {
        ASSERT_EQ(d->create(*f).code, 0) << f->name;
        ASSERT_EQ(d->open(*f).code, 0) << f->name;
    }
    for (int i = 0; i < 2; ++i) {
        clear(KEMBATIN);
        KEM.COMPANYNAME = "Acme";
        KEM.VENDORTYPE = "Widgets";
        KEM_COMMENTS = "note " + std::to_string(i);
        ASSERT_EQ(d->add(KEMBATIN).code, 0);
        CIT.CITY = "Springfield";
        ASSERT_EQ(d->add(CITYPOP).code, 0);
    }
    CAT.CATAGORY = "Widgets";
    ASSERT_EQ(d->add(CATAGORY).code, 0);
    CAT.CATAGORY = "WIDGETS";
    EXPECT_EQ(d->add(CATAGORY).code, kDuplicateKey);
    EXPECT_EQ(d->records(KEMBATIN), 2u);
    EXPECT_EQ(d->records(CITYPOP), 2u);
    EXPECT_EQ(d->records(CATAGORY), 1u);
    clear(KEMBATIN);
    KEM.VENDORTYPE = "widgets";
    // Both companies tie on "widgets", so the lower record number comes first, and that is the one
    // added with "note 0". The memo check also shows that next() brings the memo along with the
    // record.
    ASSERT_EQ(d->setAtValue(KEMBATIN, KEM_VENDORS).code, 0);
    ASSERT_EQ(d->next(KEMBATIN).code, 0);
    EXPECT_EQ(KEM_COMMENTS.trimmed(), "note 0");
}

}  // namespace
