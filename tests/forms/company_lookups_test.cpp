// The company form and its lookups, from the form's side: Enter in the
// category or city field opens the list at the company's value, a row handed
// back shows in the form (a category cut to the field), Esc keeps the field,
// an empty category file opens the category form at once, a category in use
// cannot be deleted from the list, and a rename in the list reaches the
// company under edit so that its Ok keeps the new name.
#include <ostream>

#include "browse/browses.h"
#include "forms/forms.h"
#include "tests/forms/forms_fixture.h"

namespace kemtest {
namespace {

// The first row of each lookup list on the terminal.
constexpr int kCategoryRow = 4, kCategoryCol = 21;
constexpr int kCityRow = 4, kCityCol = 27;
constexpr int kChangeRequestKey = rt::kF1Key + 1;  // F2 on a lookup row

class CompanyLookupTest : public FormTest {
  protected:
    // The company read as a list leaves it, then opened for a change.
    void openForChange(std::uint32_t p) {
        ASSERT_TRUE(FileDriver().getByPointer(KEMBATIN, p).ok());
        rt::setKeyCode(rt::kEnterKey);
    }
    static CompanyRecord onDisk(std::uint32_t p) {
        CompanyRecord keep = KEM;
        EXPECT_TRUE(FileDriver().getByPointer(KEMBATIN, p).ok());
        CompanyRecord r = KEM;
        KEM = keep;
        return r;
    }
    // From the category field (the first the form edits) to the city field.
    void toCity() {
        for (int i = 0; i < 5; ++i) term().key(rt::kTabKey);
    }
};

TEST_F(CompanyLookupTest, CategoryPickedFromTheListIsCutToTheField) {
    for (const char* c : {"Bakery", "Garage", "Industrial Refrigeration", "Retail"}) addCategory(c);
    std::uint32_t p = addCompany("Acme", "Garage", "Akron");
    openForChange(p);
    term()
        .expectContains("Category Type: Garage ")
        .key(rt::kEnterKey)
        // The list begins at the company's category.
        .expect(kCategoryRow, kCategoryCol, "Garage")
        .expect(kCategoryRow + 1, kCategoryCol, "Industrial Refrigeration")
        .key(rt::kDownKey)
        .key(rt::kEnterKey)
        .expectContains("Category Type: Industrial Refrigera<+")
        .expectAbsent("Choose a CATEGORY")
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    CompanyRecord r = onDisk(p);
    EXPECT_EQ(r.VENDORTYPE.str(), "Industrial Refrigera");
    EXPECT_EQ(r.COMPANYNAME.trimmed(), "Acme");
}

TEST_F(CompanyLookupTest, EscFromEitherListKeepsTheFieldAndItsCursor) {
    addCategory("Bakery");
    addCategory("Garage");
    addCity("Akron");
    addCity("Canton");
    std::uint32_t p = addCompany("Acme", "Garage", "Canton");
    openForChange(p);
    term()
        .key(rt::kEnterKey)
        .expectContains("Choose a CATEGORY")
        .key(rt::kUpKey)
        .key(rt::kEscKey)
        .expectAbsent("Choose a CATEGORY")
        .expectContains("Category Type: Garage ")
        // The cursor is back in the category field: Enter opens its list again.
        .key(rt::kEnterKey)
        .expect(kCategoryRow, kCategoryCol, "Garage")
        .key(rt::kEscKey);
    toCity();
    term()
        .key(rt::kEnterKey)
        .expectContains("C I T I E S")
        .expect(kCityRow, kCityCol, "Canton")
        .key(rt::kUpKey)
        .key(rt::kEscKey)
        .expectContains("CitY: Canton ")
        .key(rt::kEnterKey)
        .expectContains("C I T I E S")
        .key(rt::kEscKey)
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    CompanyRecord r = onDisk(p);
    EXPECT_EQ(r.VENDORTYPE.trimmed(), "Garage");
    EXPECT_EQ(r.CITY.trimmed(), "Canton");
}

TEST_F(CompanyLookupTest, CityPickedFromTheListLeavesStateAndZip) {
    // A full page from the company's city on.
    for (const char* c :
         {"Akron", "Canton", "Dayton", "Elyria", "Findlay", "Kent", "Lima", "Medina", "Toledo"})
        addCity(c);
    std::uint32_t p = addCompany("Acme", "Garage", "Canton");
    openForChange(p);
    toCity();
    term()
        .key(rt::kEnterKey)
        .expect(kCityRow, kCityCol, "Canton")
        .expect(kCityRow + 1, kCityCol, "Dayton")
        .type("d")  // the locator finds Dayton
        .key(rt::altKey('S'))
        .expectContains("CitY: Dayton ")
        .expectContains("State: OH")
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    CompanyRecord r = onDisk(p);
    EXPECT_EQ(r.CITY.trimmed(), "Dayton");
    EXPECT_EQ(r.STATE.str(), "OH");
    EXPECT_EQ(r.ZIPCODE.str(), "44101-0000");
}

TEST_F(CompanyLookupTest, EmptyCategoryFileOpensTheCategoryFormAtOnce) {
    std::uint32_t p = addCompany("Acme", "Garage", "Akron");
    openForChange(p);
    term()
        .key(rt::kEnterKey)
        // Cancel adds nothing: back in the company form, its category kept.
        .expectContains("Record will be added")
        .key(rt::kEscKey)
        .expectAbsent("Choose a CATEGORY")
        .expectContains("Category Type: Garage ")
        // Ok adds the category; the list shows it and Enter picks it.
        .key(rt::kEnterKey)
        .expectContains("Record will be added");
    retype("Tools");
    term()
        .key(rt::kEnterKey)
        .key(rt::kEnterKey)
        .expect(kCategoryRow, kCategoryCol, "Tools")
        .key(rt::kEnterKey)
        .expectContains("Category Type: Tools ")
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    EXPECT_EQ(records(CATAGORY), 1u);
    EXPECT_EQ(onDisk(p).VENDORTYPE.trimmed(), "Tools");
}

TEST_F(CompanyLookupTest, ACategoryInUseCannotBeDeletedFromTheList) {
    addCategory("Bakery");
    addCategory("Garage");
    addCompany("Other", "Garage", "Akron");
    std::uint32_t p = addCompany("Acme", "Bakery", "Akron");
    openForChange(p);
    term()
        .key(rt::kEnterKey)
        .key(rt::kDownKey)
        .key(rt::kDeleteKey)
        .expectContains("Select OK to delete")
        .key(rt::altKey('O'))
        .expectContains("This record is referenced from other file(s)")
        .key(rt::kEnterKey)
        .key(rt::kEnterKey)  // Cancel is selected
        .expect(kCategoryRow + 1, kCategoryCol, "Garage")
        .key(rt::kEscKey)
        .expectContains("Category Type: Bakery ")
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    EXPECT_EQ(records(CATAGORY), 2u);
    EXPECT_EQ(companiesWith(&CompanyRecord::VENDORTYPE, "Garage"), 1);
    EXPECT_EQ(onDisk(p).VENDORTYPE.trimmed(), "Bakery");
}

// Another station changes the company under edit while the user renames a
// category in the list: the form's Ok still compares with its own read of
// the company and is refused, instead of writing the user's contact over
// theirs.
TEST_F(CompanyLookupTest, ARenameInTheListKeepsTheFormsReadOfTheCompany) {
    addCategory("Bakery");
    addCategory("Garage");
    std::uint32_t p = addCompany("Acme", "Bakery", "Akron");
    openForChange(p);
    KEM.CONTACT = "Mine";
    term()
        .call([this](rt::ScriptedTerminal&) {
            EXPECT_EQ(otherStation("KEMBATIN.db", "UPDATE records SET CONTACT = 'Theirs';"), "");
        })
        .key(rt::kEnterKey)
        .key(rt::kDownKey)
        .key(kChangeRequestKey)
        .expectContains("Record will be changed");
    retype("Garages");
    term()
        .key(rt::kEnterKey)
        .key(rt::kEnterKey)
        .expectAbsent("Record will be changed")
        .key(rt::kEscKey)
        .expectContains("Change this information")
        .key(rt::altKey('O'))
        .expectContains("Code:81: changed by another station")
        .key(rt::kEnterKey)
        .key(rt::kEscKey);
    UpdateCompany();
    term().finish();
    EXPECT_EQ(onDisk(p).CONTACT.trimmed(), "Theirs");
    EXPECT_EQ(companiesWith(&CompanyRecord::VENDORTYPE, "Bakery"), 1);
    readCategory("Garages");
}

// The company under edit holds the name that the lookup renames: after Esc
// in the list and Ok in the form, the company holds the new name with its
// unsaved changes, like every other company that held the old one.
struct RenameCase {
    const char* what;
    bool city;
    const char* newName;
    const char* stored;  // the company's field on disk afterwards
};

void PrintTo(const RenameCase& c, std::ostream* os) {
    *os << c.what;
}

class RenameUnderEditTest : public CompanyLookupTest,
                            public ::testing::WithParamInterface<RenameCase> {};

TEST_P(RenameUnderEditTest, OkKeepsTheNewName) {
    const RenameCase& c = GetParam();
    addCategory("Plumbing");
    addCity("Akron");
    std::uint32_t other = addCompany("Other", "Plumbing", "Akron");
    std::uint32_t p = addCompany("Acme", "Plumbing", "Akron");
    openForChange(p);
    KEM.CONTACT = "Unsaved Contact";
    if (c.city) toCity();
    term().key(rt::kEnterKey);
    if (c.city) term().key(rt::kTabKey);  // from the locator onto the list
    term().key(kChangeRequestKey).expectContains("Record will be changed");
    retype(c.newName);
    term().key(rt::kEnterKey).key(rt::kEnterKey).expectAbsent("Record will be changed");
    term()
        .key(rt::kEscKey)
        .expectContains("Change this information")
        .expectContains("Unsaved Contact")
        .key(rt::altKey('O'));
    UpdateCompany();
    term().finish();
    CompanyRecord r = onDisk(p);
    CompanyRecord o = onDisk(other);
    if (c.city) {
        EXPECT_EQ(r.CITY.trimmed(), c.stored);
        EXPECT_EQ(o.CITY.trimmed(), c.stored);
        EXPECT_EQ(r.VENDORTYPE.trimmed(), "Plumbing");
    } else {
        EXPECT_EQ(r.VENDORTYPE.trimmed(), c.stored);
        EXPECT_EQ(o.VENDORTYPE.trimmed(), c.stored);
        EXPECT_EQ(r.CITY.trimmed(), "Akron");
    }
    EXPECT_EQ(r.CONTACT.trimmed(), "Unsaved Contact");
    EXPECT_EQ(o.CONTACT.trimmed(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Lookups, RenameUnderEditTest,
    ::testing::Values(RenameCase{"category", false, "Pipes and Drains", "Pipes and Drains"},
                      RenameCase{"long_category", false, "Plumbing and Heating Co",
                                 "Plumbing and Heating"},
                      RenameCase{"city", true, "Akron Heights", "Akron Heights"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace kemtest
