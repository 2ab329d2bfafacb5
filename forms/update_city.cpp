// UpdateCity: the city form over the CITYPOP buffer, on top of the company
// form. 11 x 44 in 0x70, framed in 0x79. Cities may repeat, so an add never
// meets a duplicate; change and delete run the linked-name transactions over
// KEMBATIN.
#include "app/data_files.h"
#include "app/frame.h"
#include "forms/forms.h"
#include "forms/linked_name.h"
#include "forms/update_form.h"
#include "runtime/files/driver.h"
#include "runtime/screen/screen_decl.h"

namespace {

// Lets the user add, change or delete one city by editing the CITYPOP buffer in place. UpdateCity
// keeps the name as it stood on entry, then the form takes its action and runs. An insert adds the
// buffer as a new record, while a change or delete hands the kept name and kCityLink to the shared
// transactions, which search the companies for it.
constexpr rt::Colors3 kField{0x7E, 0x07, 0x78};
constexpr rt::Colors5 kPrompt{0x71, 0x74, 0x78, 0x7F, 0x7F};
constexpr rt::Colors5 kButton{0x17, 0x47, 0x18, 0x1F, 0x4F};

constexpr rt::Element kCityElements[] = {
    rt::box(1, 1, 11, 44, 0x79),
    rt::display(2, 10, "s30", kField),  // 1: the action line
    rt::prompt(5, 8, "City:", kPrompt),
    rt::entry(5, 14, "s25", kField, 0x0060),                   // 2: CIT.CITY
    rt::button(8, 8, "  &Ok  |", 8, kButton).defaultButton(),  // 3
    rt::button(8, 28, "  &Cancel  ", 11, kButton).escKey(),    // 4
};
// The keys of the form, as F1 shows them.
constexpr rt::KeyHelp kCityKeys[] = {
    {"Enter, Tab, Down", "the next field"},
    {"Shift+Tab, Up", "the previous field"},
    {"Left, Right, Home, End", "move in the field"},
    {"Backspace, Delete", "take out a character"},
    {"Insert", "typing inserts or overwrites"},
    {"Alt+O", "Ok: stores the city (a new name reaches every company)"},
    {"Esc, Alt+C", "Cancel: leaves without storing"},
    {"F1", "this window; Esc or F1 closes it"},
};

constexpr rt::WindowDecl kCityScreen{11, 44, 0x70, kCityElements, 0, 0, nullptr, kCityKeys};

// Only displays, entries and buttons are counted, not the box or the prompt: Ok is the fifth
// element but number 3. A field inserted earlier shifts these.
constexpr int kActionField = 1;
constexpr int kOkButton = 3;
constexpr int kCancelButton = 4;

constexpr const char* kCityLabels[] = {"City"};

const forms::UpdateFormDecl kCityForm{
    kCityScreen,
    CITYPOP,
    kActionField,
    kOkButton,
    kCancelButton,
    "Record will be added",
    "Record will be changed",
    "Select OK to delete",
    "The file: citypop could not be updated",
    kCityLabels,
};

// Holds a reference to CIT.CITY, so a transaction reads the name as edited at that moment.
const forms::LinkedName kCityLink{
    CITYPOP, CIT.CITY, offsetof(CompanyRecord, CITY), decltype(CompanyRecord::CITY)::size(), KEM_CITYKEY,
};

class CityForm : public forms::UpdateForm {
  public:
    CityForm() : UpdateForm(kCityForm) {
        rt::Window& w = window();
        // Binds follow the order of the elements that show a variable: action line first, then the
        // entry.
        w.bind(actionLine);
        w.bind(CIT.CITY);
    }

    rt::Fixed<25> oldValue;

  protected:
    void prepareInsert() override { rt::clear(CITYPOP); }

    rt::Status perform() override {
        switch (action()) {
            case forms::kActionInsert:
                return FileDriver().add(CITYPOP);
            case forms::kActionChange:
                return forms::ChangeTransaction(*this, kCityLink, oldValue);
            // Any action other than insert or change ends up deleting.
            default:
                return forms::DeleteTransaction(*this, kCityLink, oldValue);
        }
    }
};

}  // namespace

void UpdateCity() {
    CityForm form;
    CheckOpen(FileDriver(), CITYPOP);
    // Must precede the editing, which overwrites CIT.CITY: after "Bostn" becomes "Boston", only
    // this copy still finds the companies under "Bostn".
    form.oldValue = CIT.CITY;
    form.takeAction();
    form.showScreen();
    form.run();
}
