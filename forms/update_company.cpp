// UpdateCompany: the company information form over the KEMBATIN buffer and
// its comments. 18 x 77 in 0x70, framed in the window's colour, divided at
// rows 3, 11 and 14. The category and city are picked from their lookups
// with Enter; the lookup records follow the company; Print "CARD" prints it.
// F3 opens the window of the company's details, which Ok writes with the
// company.
#include <cstdint>

#include "app/data_files.h"
#include "app/frame.h"
#include "browse/browses.h"
#include "forms/forms.h"
#include "forms/linked_name.h"
#include "forms/update_form.h"
#include "reports/reports.h"
#include "runtime/files/driver.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/screen_decl.h"

namespace {

// The three or five values of each set are handed unchanged to the elements below, so a colour
// altered here alters every element that names the set.
constexpr rt::Colors3 kField{0x7E, 0x07, 0x78};
constexpr rt::Colors5 kPrompt{0x71, 0x74, 0x78, 0x7F, 0x7F};
constexpr rt::Colors5 kButton{0x17, 0x47, 0x18, 0x1F, 0x4F};
constexpr const char* kChoices = "Press the ENTER key for choices";
// What the status line says when Ok finds a number typed in part. A zip code
// of five digits is complete.
constexpr const char* kZipNeeds = "Enter the 5 or 9 digits of the zip code, or leave it empty";
constexpr const char* kPhoneNeeds = "Enter all 10 digits of the phone number, or leave it empty";

constexpr rt::Element kCompanyElements[] = {
    rt::box(1, 1, 18, 77),
    rt::line(3, 1, 77, "├", "─", "┤"),
    rt::line(11, 1, 77, "├", "─", "┤"),
    rt::line(14, 1, 77, "├", "─", "┤"),
    rt::area(1, 2, 1, 17, 0x4F),
    rt::text(1, 19, "I n f o r m a t i o n     S c r e e n", 0x4F),
    rt::area(1, 56, 1, 21, 0x4F),
    rt::display(2, 25, "s30", kField),  // 1: the action line
    rt::text(4, 42, "<+", 0x76),
    rt::area(4, 44, 1, 1, 0x76),
    rt::text(4, 45, "Categories", 0x75),
    rt::area(4, 55, 1, 4, 0x75),
    rt::prompt(4, 7, "Category &Type:", kPrompt),
    rt::entry(4, 22, "s20", kField, 0x0048).status(kChoices),  // 2
    rt::prompt(5, 8, "Company &Name:", kPrompt),
    rt::entry(5, 22, "s30", kField, 0x0060),  // 3
    rt::prompt(6, 13, "Contact:", kPrompt),
    rt::entry(6, 22, "s20", kField, 0x0060),  // 4
    rt::prompt(7, 13, "Address:", kPrompt),
    rt::entry(7, 22, "s25", kField, 0x0060),  // 5
    rt::prompt(8, 9, "&2nd Address:", kPrompt),
    rt::entry(8, 22, "s25", kField, 0x0040),  // 6
    rt::text(9, 48, "<+", 0x76),
    rt::area(9, 50, 1, 1, 0x76),
    rt::text(9, 51, "Cities", 0x75),
    rt::prompt(9, 16, "Cit&Y:", kPrompt),
    rt::entry(9, 22, "s25", kField, 0x0060).status(kChoices),  // 7
    rt::prompt(10, 15, "State:", kPrompt),
    rt::entry(10, 22, "s2", kField, 0x0048),  // 8
    rt::prompt(10, 28, "Zipcode:", kPrompt),
    rt::entry(10, 38, kZipPicture, kField, 0x0048).needs(kZipNeeds, 5),  // 9
    rt::prompt(4, 59, "C&omments:", kPrompt),
    rt::textBox(5, 59, 5, 15, kField, 0x0084),  // 10
    rt::prompt(12, 11, "Voice #:", kPrompt),
    rt::entry(12, 20, "P(###) ###-####P", kField, 0x0048).needs(kPhoneNeeds),  // 11
    rt::entry(12, 36, "s5", kField, 0x0048),                // 12: the extension
    rt::prompt(12, 52, "Fax #:", kPrompt),
    rt::entry(12, 59, "p(###) ###-####p", kField, 0x0048).needs(kPhoneNeeds),  // 13
    rt::prompt(13, 10, "Mobile #:", kPrompt),
    rt::entry(13, 20, "P(###) ###-####P", kField, 0x0040).needs(kPhoneNeeds),  // 14
    rt::prompt(13, 51, "Pager#:", kPrompt),
    rt::entry(13, 59, "p(###) ###-####p", kField, 0x0040).needs(kPhoneNeeds),  // 15
    rt::button(15, 8, "  &Ok  |", 8, kButton).defaultButton(),  // 16
    rt::button(15, 23, " &Print \"CARD\" ", 15, kButton)        // 17
        .status("Will PRINT this as a ROLODEX card"),
    rt::button(15, 63, "  &Cancel  ", 11, kButton).escKey(),  // 18
    rt::area(16, 3, 1, 5, 0x74),
    rt::text(17, 4, "Enter when finished                              TAB or ↑ ↓ moves cursor"),
};
constexpr const char* kDetailsKeyText = "Press F3 for the details of this company";
// The keys of the form, as F1 shows them.
constexpr rt::KeyHelp kCompanyKeys[] = {
    {"Enter, Tab, Down", "the next field"},
    {"Shift+Tab, Up", "the previous field"},
    {"Left, Right, Home, End", "move in the field"},
    {"Backspace, Delete", "take out a character"},
    {"Insert", "typing inserts or overwrites"},
    {"Enter in Category Type:", "the category lookup; its choice fills the field"},
    {"Enter in CitY:", "the city lookup; its choice fills the field"},
    {"Alt+T, N, 2, Y", "go to Category Type:, Company Name:, 2nd Address:, CitY:"},
    {"Alt+O", "Ok: stores the company"},
    {"Alt+P", "prints the company's card"},
    {"F3", "the details of this company"},
    {"Esc, Alt+C", "Cancel: leaves without storing"},
    {"F1", "this window; Esc or F1 closes it"},
};

constexpr rt::WindowDecl kCompanyScreen{18, 77, 0x70, kCompanyElements, 0, 0, kDetailsKeyText,
                                        kCompanyKeys};
constexpr int kDetailsKey = rt::kF1Key + 2;

// Positions in the numbering above: the action line is 1 and the category 2, then name, contact
// and the two address lines take 3 to 6, which makes the city 7.
constexpr int kActionField = 1;
constexpr int kCategoryField = 2;
constexpr int kCityField = 7;
constexpr int kOkButton = 16;
constexpr int kPrintCardButton = 17;
constexpr int kCancelButton = 18;

// The fields of KEMBATIN in the file's order, then its comments and its
// details, as the status line names them.
constexpr const char* kCompanyLabels[] = {
    "Company Name", "Contact", "Address", "2nd Address", "City",     "State",         "Zipcode",
    "Voice #",      "Fax #",   "Mobile #", "Pager#",     "Category Type", "Extension", "Comments",
    "Details",
};

const forms::UpdateFormDecl kCompanyForm{
    kCompanyScreen,
    KEMBATIN,
    kActionField,
    kOkButton,
    kCancelButton,
    "Adding NEW ..",
    "Change this information",
    "DELETING this...!!!!",
    "The file: Kembatin could not be updated",
    kCompanyLabels,
};

class CompanyForm : public forms::UpdateForm {
  public:
    CompanyForm() : UpdateForm(kCompanyForm) {
        rt::Window& w = window();
        w.bind(actionLine);
        w.bind(KEM.VENDORTYPE);
        w.bind(KEM.COMPANYNAME);
        w.bind(KEM.CONTACT);
        w.bind(KEM.ADDRESS);
        w.bind(KEM.ADDRESS2);
        w.bind(KEM.CITY);
        w.bind(KEM.STATE);
        w.bind(KEM.ZIPCODE);
        w.bind(KEM_COMMENTS);
        w.bind(KEM.VPHONE);
        w.bind(KEM.EXTENSION);
        w.bind(KEM.FPHONE);
        w.bind(KEM.MPHONE);
        w.bind(KEM.PAGER);
        w.addAlertKey(kDetailsKey);
    }

    // The company as the form opened it.
    CompanyRecord opened{};

    // The category and city records follow the company: a name not in its
    // lookup file leaves that record blank.
    static void refreshLookups() {
        rt::Driver& d = FileDriver();
        // The wanted name goes into the lookup record first, because the read by key takes its
        // value from there. The same holds for the city below.
        CAT.CATAGORY = KEM.VENDORTYPE;
        if (!d.get(CATAGORY, CAT_CATAGORYKEY)) rt::clear(CATAGORY);
        CIT.CITY = KEM.CITY;
        if (!d.get(CITYPOP, CIT_CITYKEY)) rt::clear(CITYPOP);
    }

  protected:
    // Every caller clears the record before an insert; the category list
    // then presets the category to its range, which the new company keeps.
    void prepareInsert() override {
        // The category is copied out first because the clear wipes it together with the rest of
        // the record.
        rt::Fixed<20> preset = KEM.VENDORTYPE;
        rt::clear(KEMBATIN);
        // KEM_COMMENTS is a variable of its own, not a member of KEM, so it gets its own clear.
        KEM_COMMENTS.clear();
        KEM.VENDORTYPE = preset;
    }

    void beforeWait() override {
        rt::Window& w = window();
        // The lookups are read again only when a name differs: if the city is retyped, CIT.CITY
        // still holds the old one and both records are refreshed. A name that is in neither lookup
        // stays unequal to the blank record, so it is looked up again on each cycle.
        if (!(CAT.CATAGORY == KEM.VENDORTYPE) || !(CIT.CITY == KEM.CITY)) {
            refreshLookups();
            w.display();
        }
        // Print "CARD" prints when pressed, never when the check-all pass
        // goes by it.
        if (w.selected() == kPrintCardButton && !passRunning()) {
            // This key code tells PrintOneCard to skip its own picker and use the record buffer,
            // so the card shows the fields as they stand, including edits not yet written to the
            // file.
            rt::setKeyCode(rt::kSelectRequest);
            PrintOneCard();
            w.display();
        }
    }

    rt::Status perform() override {
        if (action() == forms::kActionDelete) return FileDriver().remove(KEMBATIN);
        // A category or city the form found in its list must still be there
        // when the company takes it; one the company held already cannot
        // have been deleted meanwhile, and a rename leaves the company on
        // the new name.
        const bool insert = action() == forms::kActionInsert;
        return forms::WriteCompany(
            insert,
            !KEM.VENDORTYPE.blank() && !CAT.CATAGORY.blank() &&
                (insert || !(KEM.VENDORTYPE == opened.VENDORTYPE)),
            !KEM.CITY.blank() && !CIT.CITY.blank() && (insert || !(KEM.CITY == opened.CITY)));
    }

    bool onKey(int field) override {
        if (rt::keyCode() != kDetailsKey) return false;
        UpdateDetails(action() != forms::kActionDelete);
        rt::Window& w = window();
        // Back where the key was pressed; on Print "CARD" that would print.
        w.select(field == kPrintCardButton ? kOkButton : field);
        w.display();
        return true;
    }

    void onField(int field) override {
        rt::Window& w = window();
        // Only Enter opens a lookup list; after another key the accept loop simply goes on.
        if (rt::keyCode() != rt::kEnterKey) return;
        if (field == kCategoryField) {
            CAT.CATAGORY = KEM.VENDORTYPE;
            rt::setKeyCode(rt::kSelectRequest);
            SelectCategory();
            // Esc in the list keeps the category the company had; otherwise the chosen one is
            // copied over. The lookup record may have moved in either case, and the comparison in
            // beforeWait brings it back in step.
            if (rt::keyCode() != rt::kEscKey) KEM.VENDORTYPE = CAT.CATAGORY;
            w.select(kCategoryField);
        } else if (field == kCityField) {
            CIT.CITY = KEM.CITY;
            rt::setKeyCode(rt::kSelectRequest);
            SelectCity();
            if (rt::keyCode() != rt::kEscKey) KEM.CITY = CIT.CITY;
            w.select(kCityField);
        }
    }
};

}  // namespace

void UpdateCompany() {
    CompanyForm form;
    rt::Driver& d = FileDriver();
    CheckOpen(d, KEMBATIN);
    CheckOpen(d, CATAGORY);
    CheckOpen(d, CITYPOP);
    form.takeAction();
    form.opened = KEM;
    // A change or delete reads the company's details with it; an insert
    // starts with none.
    if (form.action() != forms::kActionInsert && !d.readDetails(KEMBATIN).ok()) KEM_DETAILS.clear();
    CompanyForm::refreshLookups();
    form.showScreen();
    form.run();
}
