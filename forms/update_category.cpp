// UpdateCategory: the category form over the CATAGORY buffer, on top of the
// company form. 18 x 39 in 0x70, framed in 0x7C and divided across row 9;
// below the line it shows the company being edited and its category.
// Change and delete run the linked-name transactions over KEMBATIN.
#include "app/data_files.h"
#include "app/frame.h"
#include "forms/forms.h"
#include "forms/linked_name.h"
#include "forms/update_form.h"
#include "runtime/files/driver.h"
#include "runtime/screen/screen_decl.h"

namespace {

constexpr rt::Colors3 kField{0x7E, 0x07, 0x78};
constexpr rt::Colors5 kPrompt{0x71, 0x74, 0x78, 0x7F, 0x7F};
constexpr rt::Colors5 kButton{0x17, 0x47, 0x18, 0x1F, 0x4F};

constexpr rt::Element kCategoryElements[] = {
    rt::box(1, 1, 18, 39, 0x7C),
    rt::line(9, 1, 39, "┼", "─", "┤", 0x7C),
    rt::prompt(13, 5, "Current Category: ", kPrompt),
    rt::display(14, 5, "s20", kField, 0x0248),  // 1: KEM.VENDORTYPE
    rt::prompt(5, 16, "Category:", kPrompt),
    rt::entry(7, 8, "s25", kField, 0x0048),  // 2: CAT.CATAGORY
    rt::prompt(10, 5, "Company Name:", kPrompt),
    rt::display(11, 5, "s30", kField, 0x0260),                  // 3: KEM.COMPANYNAME
    rt::display(2, 7, "s30", kField),                           // 4: the action line
    rt::button(16, 5, "  &Ok  |", 8, kButton).defaultButton(),  // 5
    rt::button(16, 25, "  &Cancel  ", 11, kButton).escKey(),    // 6
};
// The keys of the form, as F1 shows them.
constexpr rt::KeyHelp kCategoryKeys[] = {
    {"Enter, Tab, Down", "the next field"},
    {"Shift+Tab, Up", "the previous field"},
    {"Left, Right, Home, End", "move in the field"},
    {"Backspace, Delete", "take out a character"},
    {"Insert", "typing inserts or overwrites"},
    {"Alt+O", "Ok: stores the category (a new name reaches every company)"},
    {"Esc, Alt+C", "Cancel: leaves without storing"},
    {"F1", "this window; Esc or F1 closes it"},
};

constexpr rt::WindowDecl kCategoryScreen{18, 39, 0x70, kCategoryElements, 0, 0, nullptr,
                                         kCategoryKeys};

constexpr int kActionField = 4;
constexpr int kOkButton = 5;
constexpr int kCancelButton = 6;

constexpr const char* kCategoryLabels[] = {"Category"};

const forms::UpdateFormDecl kCategoryForm{
    kCategoryScreen,
    CATAGORY,
    kActionField,
    kOkButton,
    kCancelButton,
    "Record will be added",
    "Record will be changed",
    "Select OK to delete",
    "The file: catagory could not be updated",
    kCategoryLabels,
};

const forms::LinkedName kCategoryLink{
    CATAGORY,
    CAT.CATAGORY,
    offsetof(CompanyRecord, VENDORTYPE),
    decltype(CompanyRecord::VENDORTYPE)::size(),
    KEM_VENDORS,
};

class CategoryForm : public forms::UpdateForm {
  public:
    CategoryForm() : UpdateForm(kCategoryForm) {
        rt::Window& w = window();
        w.bind(KEM.VENDORTYPE);
        w.bind(CAT.CATAGORY);
        w.bind(KEM.COMPANYNAME);
        w.bind(actionLine);
    }

    rt::Fixed<25> oldValue;

  protected:
    void prepareInsert() override { rt::clear(CATAGORY); }

    rt::Status perform() override {
        switch (action()) {
            case forms::kActionInsert:
                return FileDriver().add(CATAGORY);
            case forms::kActionChange:
                return forms::ChangeTransaction(*this, kCategoryLink, oldValue);
            default:
                return forms::DeleteTransaction(*this, kCategoryLink, oldValue);
        }
    }

    // A name that exists already: the form stays open, every field enabled,
    // for the user to correct it.
    bool reportOwnFailure(const rt::Status& s) override {
        if (action() != forms::kActionInsert || s.code != rt::kDuplicateKey) return false;
        if (FileDriver().duplicate(CATAGORY, CAT_CATAGORYKEY)) {
            MessageLine1 = "This record creates a duplicate key entry";
            MessageLine2 = "The unique key field(s) are listed below: ";
            MessageLine3 = "[ ";
            MessageLine3 = MessageLine3.trimmed() + " cat:Catagory ";
            MessageLine3 = MessageLine3.trimmed() + " ]";
            ShowMessage();
        }
        window().select(1);
        window().display();
        return true;
    }
};

}  // namespace

void UpdateCategory() {
    CategoryForm form;
    rt::Driver& d = FileDriver();
    CheckOpen(d, CATAGORY);
    CheckOpen(d, KEMBATIN);
    form.oldValue = CAT.CATAGORY;
    form.takeAction();
    form.showScreen();
    form.run();
}
