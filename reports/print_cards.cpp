// The rotary-file cards: "Print One Card" (the company in the record buffer
// when the caller set the select request, as the company form does, else the
// one the user picks from a list in company-name order) and "Print All
// Cards" (every company in company-name order). Cards go where the user says
// in SelectDestination; a file or the screen is shown in the viewer after.
//
// A card is a page of 13 lines by 40 columns (a 4 x 2 1/4 inch card at ten
// characters to the inch and six lines to the inch), ended by a form feed:
//    1  the company name
//    2  a rule
//    3  "Attn: " and the contact
//    4-6  the address, its second line, city, state and zip code
//    8-11 the phones that are given: voice with extension, fax, mobile, pager
//   12  the category
//   13  left free for the slots of the card
#include <string>
#include <utility>

#include "app/data_files.h"
#include "app/frame.h"
#include "reports/report_output.h"
#include "reports/reports.h"
#include "runtime/files/driver.h"
#include "runtime/print/report.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/screen/list_cursor.h"
#include "runtime/screen/list_engine.h"
#include "runtime/screen/screen_decl.h"
#include "runtime/screen/window.h"
#include "runtime/text/fixed.h"
#include "runtime/text/picture.h"

namespace {

// --- The card layout.

enum CardVar {
    kName = 1,
    kAttention,
    kAddress,
    kAddress2,
    kCity,
    kPhone1,
    kPhone2,
    kPhone3,
    kPhone4,
    kCategory
};

constexpr rt::ReportItem kCardItems[] = {
    rt::varAt(1, 1, kName, 40),
    rt::textAt(2, 1,
               "────────────────────────────────────────"),
    rt::varAt(3, 1, kAttention, 40),
    rt::varAt(4, 1, kAddress, 40),
    rt::varAt(5, 1, kAddress2, 40),
    rt::varAt(6, 1, kCity, 40),
    rt::varAt(8, 1, kPhone1, 40),
    rt::varAt(9, 1, kPhone2, 40),
    rt::varAt(10, 1, kPhone3, 40),
    rt::varAt(11, 1, kPhone4, 40),
    rt::varAt(12, 1, kCategory, 40),
};
constexpr rt::ReportBand kCardBands[] = {{rt::ReportBand::kDetail, 12, kCardItems}};
constexpr rt::ReportLayout kCardLayout{13, 40, kCardBands};

constexpr const char* kPhonePicture = "p(###) ###-####pb";

// A label and a field's text, or nothing when the field is blank.
template <std::size_t N>
std::string labelled(std::string label, const rt::Fixed<N>& field) {
    if (field.blank()) return {};
    return label.append(field.trimmed());
}

// The lines of one card, formed from the record buffer.
struct Card {
    rt::Fixed<40> name, attention, address, address2, city, phones[4], category;

    void form() {
        name = KEM.COMPANYNAME;
        attention = labelled("Attn: ", KEM.CONTACT);
        address = KEM.ADDRESS;
        address2 = KEM.ADDRESS2;
        city = KEM.CITY.trimmed() + ", " + KEM.STATE.str() + " " +
               rt::patternPrinted(KEM.ZIPCODE.str(), kZipPicture);
        if (KEM.CITY.blank() && KEM.STATE.blank() && KEM.ZIPCODE.blank()) city.clear();
        // Only the numbers given, one under the other, so no line is empty.
        struct Phone {
            const char* label;
            std::string value;
            bool voice;
        } all[] = {{"Voice:  ", KEM.VPHONE.str(), true},
                   {"Fax:    ", KEM.FPHONE.str(), false},
                   {"Mobile: ", KEM.MPHONE.str(), false},
                   {"Pager:  ", KEM.PAGER.str(), false}};
        for (auto& p : phones) p.clear();
        int n = 0;
        for (const Phone& p : all) {
            std::string number = rt::formatPicture(p.value, kPhonePicture);
            if (rt::trimRight(number).empty()) continue;
            std::string line = p.label + number;
            if (p.voice && !KEM.EXTENSION.blank())
                line += "  Ext. " + KEM.EXTENSION.trimmed();
            phones[n++] = line;
        }
        category = labelled("Category: ", KEM.VENDORTYPE);
    }
};

// Prints the cards of the companies `nextCompany` brings into the record
// buffer, to the destination the user picks; Esc between two cards stops.
template <typename Next>
void printCards(Next nextCompany) {
    Card card;
    ReportOutput output;
    rt::Report report(kCardLayout, {card.name, card.attention, card.address, card.address2,
                                    card.city, card.phones[0], card.phones[1], card.phones[2],
                                    card.phones[3], card.category});

    bool stopped = false;
    report.setWaitHook(StopOnEsc(stopped));
    auto failed = [&](const rt::Status& s) {
        if (stopped) return output.cancelled();
        output.failed(s);
    };

    SelectDestination();
    if (!output.choose()) return;
    if (!output.open(report)) return;
    while (nextCompany()) {
        card.form();
        if (rt::Status s = report.print(1); !s) return failed(s);
        while (rt::keyWaiting()) {
            if (rt::takeKey() == rt::kEscKey) return output.cancelled();
        }
    }
    if (rt::Status s = report.close(); !s) return failed(s);
    output.view();
}

// --- The company picker: a list over KEM:COMPANY with a locator.

class CompanyCursor : public rt::ListCursor {
  public:
    bool next() override { return FileDriver().next(KEMBATIN).ok(); }
    bool previous() override { return FileDriver().previous(KEMBATIN).ok(); }
    bool rejected() const override { return false; }
    std::string position() const override { return FileDriver().position(KEMBATIN, KEM_COMPANY); }
    bool reset(const std::string& p) override {
        return FileDriver().reset(KEMBATIN, KEM_COMPANY, p).ok();
    }
    bool locate() override { return FileDriver().setAtValue(KEMBATIN, KEM_COMPANY).ok(); }
    std::string keyValue() const override { return KEM.COMPANYNAME.str(); }
    void setKeyValue(std::string_view v) override { KEM.COMPANYNAME = v; }
    void positionAtStart() { (void)FileDriver().set(KEMBATIN, KEM_COMPANY); }
};

constexpr rt::Colors5 kPromptColors{0x71, 0x74, 0x78, 0x7F, 0x7F};
constexpr rt::Colors5 kButtonColors{0x17, 0x47, 0x18, 0x1F, 0x4F};

enum PickerField { kLocator = 1, kCompanyList, kPrintButton, kCancelButton };

constexpr rt::Element kPickerElements[] = {
    rt::box(1, 1, 17, 40),
    rt::text(1, 12, " Print One Card "),
    rt::prompt(3, 3, "&Company:", kPromptColors),
    rt::entry(3, 12, "s26", {0x7E, 0x07, 0x78}, 0x0060)
        .status("Type a name to find it, Enter prints its card"),
    rt::list(5, 3, 10, 36, {0x30, 0x0F, 0x78}),
    rt::button(16, 7, "  &Print  |", 11, kButtonColors).defaultButton(),
    rt::button(16, 22, "  &Cancel  |", 12, kButtonColors).escKey(),
};
// The keys of the picker, as F1 shows them.
constexpr rt::KeyHelp kPickerKeys[] = {
    {"Up, Down", "move the highlight a row"},
    {"PgUp, PgDn", "move it a page"},
    {"Home, End", "the first or the last record"},
    {"Ctrl+Home, Ctrl+End", "the first or the last record"},
    {"Left, Right", "scroll the rows sideways"},
    {"typing", "in Company: finds the first company from it"},
    {"Enter", "prints the card of the highlighted company"},
    {"Alt+P", "Print: the card of the highlighted company"},
    {"Tab, Shift+Tab", "move between the finder, the list and the buttons"},
    {"Esc, Alt+C", "Cancel: prints nothing"},
    {"F1", "this window; Esc or F1 closes it"},
};

constexpr rt::WindowDecl kPickerScreen{17, 40, 0x70, kPickerElements, 0, 0, nullptr, kPickerKeys};

// An empty file has no card to print: the user is told so.
bool anyCompany() {
    if (FileDriver().hasRecords(KEMBATIN)) return true;
    MessageLine1 = "There are no Companies to Print.";
    ShowMessage();
    return false;
}

// Lets the user pick a company; true with it in the record buffer.
bool pickCompany() {
    if (!anyCompany()) return false;
    CompanyCursor cursor;
    rt::RowQueue rows(36);
    std::string row;
    rt::Window window(kPickerScreen);
    window.bind(KEM.COMPANYNAME);
    window.bind(rows);
    window.show();
    KEM.COMPANYNAME.clear();

    rt::ListEngine engine(window, cursor, row);
    engine.start(kCompanyList, kLocator, {0, 0, 1, 0, 0, 1, 0});
    for (;;) {
        switch (engine.step()) {
            case rt::ListEvent::kFormRow:
                row = " " + KEM.COMPANYNAME.str();
                break;
            case rt::ListEvent::kPositionAtFirst:
            case rt::ListEvent::kPositionAtLast:
                cursor.positionAtStart();
                break;
            case rt::ListEvent::kListEmpty:
                engine.end();
                return false;
            case rt::ListEvent::kFieldEvent: {
                const int key = rt::keyCode();
                // Enter in the locator moves to the list, which the engine
                // positions at the typed name; pressing Enter again for the
                // user prints that company, as the locator's status line says.
                if (engine.field() == kLocator && key == rt::kEnterKey) {
                    rt::pressKey(rt::kEnterKey);
                    break;
                }
                const bool chosen = engine.field() == kPrintButton ||
                                    (engine.field() == kCompanyList &&
                                     (key == rt::kEnterKey || key == rt::kMouseDoubleKey));
                if (chosen || engine.field() == kCancelButton) {
                    engine.end();
                    return chosen && FileDriver().pointer(KEMBATIN) != 0;
                }
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace

void PrintOneCard() {
    const bool fromForm = rt::keyCode() == rt::kSelectRequest;
    CheckOpen(FileDriver(), KEMBATIN);
    if (!fromForm && !pickCompany()) return;
    bool printed = false;
    printCards([&] { return !std::exchange(printed, true); });
}

void PrintAllCards() {
    CheckOpen(FileDriver(), KEMBATIN);
    if (!anyCompany()) return;
    (void)FileDriver().set(KEMBATIN, KEM_COMPANY);
    // The card layout reads the record buffer: the first company is read only
    // after the destination is chosen, as is every other.
    printCards([] { return FileDriver().next(KEMBATIN).ok(); });
}
