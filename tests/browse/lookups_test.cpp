// The category and city lookups: the first page at the caller's value, the
// outcome in the key code and the record buffer, F2 for the change request,
// the locator of the city list and the empty file's automatic insert.
#include <gtest/gtest.h>

#include "browse/browses.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "tests/browse/browse_test_util.h"
#include "tests/support/procedure_test.h"

namespace kemtest {
namespace {

// SelectCategory's names stand at terminal row 4, column 21.
constexpr int kCatRow = 4;
constexpr int kCatCol = 21;
// SelectCity's names stand at terminal row 4, column 27.
constexpr int kCityRow = 4;
constexpr int kCityCol = 27;

using LookupTest = ProcedureTest;

TEST_F(LookupTest, CategoryOutcomes) {
    for (const char* c : {"Bakery", "Garage", "Retail", "Wholesale"}) AddCategory(c);
    struct Case {
        const char* name;
        const char* callerValue;
        std::vector<int> keys;
        const char* firstRow;  // what the first page begins with
        int keyCode;
        const char* buffer;
    };
    const Case cases[] = {
        {"Enter on the caller's value", "Retail", {rt::kEnterKey}, "Retail", 257, "Retail"},
        {"not in the file: the next one",
         "Hardware",
         {rt::kDownKey, rt::kEnterKey},
         "Retail",
         257,
         "Wholesale"},
        {"blank begins at the top", "", {rt::kEnterKey}, "Bakery", 257, "Bakery"},
        {"Select button: the highlighted one",
         "Garage",
         {rt::kDownKey, rt::altKey('S')},
         "Garage",
         257,
         "Retail"},
        {"Exit hands back nothing", "Garage", {rt::kEscKey}, "Garage", 256, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAT.CATAGORY = c.callerValue;
        rt::setKeyCode(rt::kSelectRequest);
        term().expect(kCatRow, kCatCol, c.firstRow);
        for (int k : c.keys) term().key(k);
        SelectCategory();
        term().finish();
        EXPECT_EQ(rt::keyCode(), c.keyCode);
        EXPECT_EQ(CAT.CATAGORY.trimmed(), c.buffer);
        if (c.keyCode == 256) {
            EXPECT_TRUE(FileDriver().position(CATAGORY).empty());
        }
    }
}

TEST_F(LookupTest, F2OnACategoryRowOpensItsChangeForm) {
    AddCategory("Bakery");
    AddCategory("Garage");
    rt::setKeyCode(rt::kSelectRequest);
    term()
        .expect(24, 0, "Enter chooses  F2 changes the highlighted category")
        .key(rt::kDownKey)
        .key(rt::kF1Key + 1)
        .expectContains("Record will be changed")
        .call([](auto&) { EXPECT_EQ(CAT.CATAGORY.trimmed(), "Garage"); })
        .key(rt::kEscKey)
        .key(rt::kEscKey);
    SelectCategory();
    term().finish();
}

// The change form opened with F2 shows its own status line, not the
// lookup's, and the lookup's comes back when the form closes.
TEST_F(LookupTest, TheChangeFormOfF2ShowsItsOwnStatusLine) {
    AddCategory("Bakery");
    AddCity("Akron");
    struct Case {
        void (*lookup)();
        int toList;  // the key that takes the cursor from the locator to the list
        const char* status;
    } cases[] = {
        {SelectCategory, rt::kNoKey, "Enter chooses  F2 changes the highlighted category"},
        {SelectCity, rt::kTabKey, "Enter chooses  F2 changes the highlighted city"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        rt::setKeyCode(rt::kSelectRequest);
        if (c.toList != rt::kNoKey) term().key(c.toList);
        term()
            .expect(24, 0, c.status)
            .key(rt::kF1Key + 1)
            .expectContains("Record will be changed")
            .expectAbsent("Enter chooses")
            .key(rt::kEscKey)
            .expect(24, 0, c.status)
            .key(rt::kEscKey);
        c.lookup();
        term().finish();
    }
}

TEST_F(LookupTest, EmptyCategoryFileOpensTheInsertFormAndCancelHandsBackNothing) {
    rt::setKeyCode(rt::kSelectRequest);
    term().expectContains("Record will be added").key(rt::kEscKey);
    SelectCategory();
    term().finish();
    EXPECT_EQ(rt::keyCode(), rt::kEscKey);
}

TEST_F(LookupTest, CityLocatorPositionsAndSelectHandsBackTheHighlightedCity) {
    for (const char* c : {"Austin", "Boston", "Chicago", "Denver", "Elgin"}) AddCity(c);
    CIT.CITY = "Boston";
    rt::setKeyCode(rt::kSelectRequest);
    term()
        .expect(kCityRow, kCityCol, "Boston")
        .type("d")
        // The page ends the list: the cities before Denver fill it from above.
        .expect(kCityRow, kCityCol, "Austin")
        .expect(kCityRow + 3, kCityCol, "Denver")
        .expectAttr(kCityRow + 3, kCityCol, 0x0F)
        .key(rt::altKey('S'));
    SelectCity();
    term().finish();
    EXPECT_EQ(rt::keyCode(), rt::kEnterKey);
    EXPECT_EQ(CIT.CITY.trimmed(), "Denver");
}

// A caller's value after the last record: the list begins at the top with
// its records to act on, rather than as an empty list that disables Change
// and Delete and puts the cursor on Insert or the locator.
TEST_F(LookupTest, CallersValueAfterTheLastRecordBeginsAtTheTop) {
    AddCategory("Bakery");
    AddCategory("Garage");
    AddCity("Akron");
    AddCity("Canton");
    struct Case {
        const char* name;
        void (*lookup)();
        int row, col;              // where the first name stands
        int changeRow, changeCol;  // a blank inside the Change button
        std::vector<int> keys;
        const char* chosen;
    };
    const Case cases[] = {
        {"category", SelectCategory, kCatRow, kCatCol, 6, 54, {rt::kEnterKey}, "Bakery"},
        {"city", SelectCity, kCityRow, kCityCol, 17, 36, {rt::kTabKey, rt::kEnterKey}, "Akron"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAT.CATAGORY = "Zoo";
        CIT.CITY = "Zanesville";
        rt::setKeyCode(rt::kSelectRequest);
        term().expect(c.row, c.col, c.chosen).expectAttr(c.changeRow, c.changeCol, 0x17);
        for (int k : c.keys) term().key(k);
        c.lookup();
        term().finish();
        EXPECT_EQ(rt::keyCode(), rt::kEnterKey);
        EXPECT_EQ(c.lookup == SelectCategory ? CAT.CATAGORY.trimmed() : CIT.CITY.trimmed(),
                  c.chosen);
    }
}

}  // namespace
}  // namespace kemtest

namespace kemtest {
namespace {

// The city list opened at Canton, three cities from there to the end of the
// file: the first page begins at Canton, Akron above it.
class CityLocatorTest : public ProcedureTest {
  protected:
    void SetUp() override {
        ProcedureTest::SetUp();
        for (const char* c : {"Akron", "Canton", "Dayton", "Elyria"}) AddCity(c);
    }
    // The company form's call: its city in the buffer, the select request.
    void run() {
        CIT.CITY = "Canton";
        rt::setKeyCode(rt::kSelectRequest);
        SelectCity();
        term().finish();
    }
};

// Leaving the locator keeps the highlight on the record it found, or where
// the list stood when nothing was typed; one Down puts the cursor on the
// list, the next moves the highlight.
TEST_F(CityLocatorTest, LeavingTheLocatorKeepsTheHighlightOnItsRecord) {
    struct Case {
        const char* name;
        const char* typed;
        std::vector<int> keys;
        const char* chosen;
    };
    const Case cases[] = {
        {"Down, Enter", "", {rt::kDownKey, rt::kEnterKey}, "Canton"},
        {"Tab, Enter", "", {rt::kTabKey, rt::kEnterKey}, "Canton"},
        {"Enter, Enter", "", {rt::kEnterKey, rt::kEnterKey}, "Canton"},
        {"Down, Down, Enter", "", {rt::kDownKey, rt::kDownKey, rt::kEnterKey}, "Dayton"},
        {"Tab, Down, Enter", "", {rt::kTabKey, rt::kDownKey, rt::kEnterKey}, "Dayton"},
        {"typed, Down, Enter", "d", {rt::kDownKey, rt::kEnterKey}, "Dayton"},
        {"typed, Tab, Up, Enter", "d", {rt::kTabKey, rt::kUpKey, rt::kEnterKey}, "Canton"},
        {"typed past the end, Down, Enter", "z", {rt::kDownKey, rt::kEnterKey}, "Elyria"},
        {"typed then erased", "d\b", {rt::kDownKey, rt::kEnterKey}, "Akron"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        term().type(c.typed);
        for (int k : c.keys) term().key(k);
        run();
        EXPECT_EQ(rt::keyCode(), rt::kEnterKey);
        EXPECT_EQ(CIT.CITY.trimmed(), c.chosen);
    }
}

TEST_F(CityLocatorTest, OneDownFromTheLocatorLandsOnTheFoundCity) {
    // Typed "c": the file ends soon below Canton, so Akron fills the page
    // from above and Canton is the second row.
    term()
        .type("c")
        .key(rt::kDownKey)
        .expect(kCityRow, kCityCol, "Akron")
        .expectAttr(kCityRow + 1, kCityCol, 0x0F)
        .expectAttr(kCityRow, kCityCol, 0x30)
        .key(rt::kDownKey)
        .expectAttr(kCityRow + 2, kCityCol, 0x0F)
        .key(rt::kEscKey);
    run();
}

// A click or a double click on a row from the locator acts on the city that
// was under the pointer, whatever the locator's leaving did to the page.
TEST_F(CityLocatorTest, ClicksFromTheLocatorActOnTheRowUnderThePointer) {
    // The first page: Canton, Dayton, Elyria; Dayton on the second row.
    term().doubleClick(kCityRow + 1, kCityCol);
    run();
    EXPECT_EQ(rt::keyCode(), rt::kEnterKey);
    EXPECT_EQ(CIT.CITY.trimmed(), "Dayton");

    term().click(kCityRow + 2, kCityCol).key(rt::kEnterKey);
    run();
    EXPECT_EQ(CIT.CITY.trimmed(), "Elyria");

    // After typing: the page Akron .. Elyria, Dayton on the third row.
    term().type("c").doubleClick(kCityRow + 2, kCityCol);
    run();
    EXPECT_EQ(CIT.CITY.trimmed(), "Dayton");
}

}  // namespace
}  // namespace kemtest
