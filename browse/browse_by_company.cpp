// BrowseByCompany: every company in the order of KEM:COMPANY, with the locator
// on the company name, Ctrl+C into the category list and Alt+F to the locator.
#include "app/data_files.h"
#include "app/frame.h"
#include "browse/browse_list.h"
#include "browse/browses.h"
#include "browse/company_list.h"
#include "browse/find_in_list.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/text/strings.h"
#include "runtime/text/width.h"

namespace {

// The trailing numbers are the field numbers used elsewhere: the entry, the list and the buttons
// count in the order they stand here, while texts, areas and prompts do not. FieldDispatch,
// CompanyFieldDispatch, CompanyListEmpty and the start and display calls hold them as plain
// numbers, so a field added or moved here changes what those calls reach.
constexpr rt::Element kCompanyElements[] = {
    rt::text(1, 1, "┌"),
    rt::area(1, 2, 1, 19, 0x1B),
    rt::text(1, 21, "C o m p a n y   N a m e s   S c r e e n", 0x1B),
    rt::area(1, 60, 1, 20, 0x1B),
    rt::text(1, 80, "┐"),
    rt::textRows(2, 22, 1, "│"),
    rt::textRows(2, 22, 80, "│"),
    rt::prompt(3, 11, "Find Company Name:", kListPromptColors, 18),
    rt::entry(3, 31, "s30", kLocatorColors, 0x0060).status(kFindHint),  // 1
    rt::text(5, 20, "Use TAB or ARROWS to move around Screen..", 0x74),
    rt::list(7, 4, 10, 75, {0x30, 0x0F, 0x78}, 2).status(kFindHint),   // 2
    rt::button(18, 11, "  &Insert  |", 12, kListButtonColors),         // 3
    rt::button(18, 25, "  &Change  |", 12, kListButtonColors),         // 4
    rt::button(18, 39, "  &Delete  |", 12, kListButtonColors),         // 5
    rt::button(18, 63, "  E&xit  |", 10, kListButtonColors).escKey(),  // 6
    rt::text(20, 8, "Use <Ctrl C> to toggle into Catagory Screen"),
    rt::area(20, 51, 1, 2, 0x79),
    rt::text(20, 53, "<ALT F> for search", 0x79),
    rt::area(20, 72, 1, 2, 0x79),
    rt::text(23, 1, "└──────"),
    rt::text(23, 73, "───────┘"),
};
// The keys of the list, as F1 shows them.
constexpr rt::KeyHelp kCompanyKeys[] = {
    {"Up, Down", "move the highlight a row"},
    {"PgUp, PgDn", "move it a page"},
    {"Home, End", "the first or the last record"},
    {"Ctrl+Home, Ctrl+End", "the first or the last record"},
    {"Left, Right", "scroll the rows sideways"},
    {"typing", "in Find Company Name: finds the first company from it"},
    {"Alt+F", "goes to Find Company Name:"},
    {"Tab, Shift+Tab", "move between the finder, the list and the buttons"},
    {"Enter, double click", "changes the highlighted company"},
    {"Insert, Alt+I", "adds a company"},
    {"Alt+C", "changes the highlighted company"},
    {"Delete, Alt+D", "deletes the highlighted company"},
    {"Ctrl+C", "the companies of the highlighted company's category"},
    {"Ctrl+F", "Find: narrows the list to the companies with every word"},
    {"Esc, Alt+X", "leaves the list; after Find, shows every company again"},
    {"F1", "this window; Esc or F1 closes it"},
};

constexpr rt::WindowDecl kCompanyScreen{23, 80, 0x70, kCompanyElements, 0, 0, nullptr,
                                        kCompanyKeys};

// The width of the list above. With a 30-character name and a 20-character contact, FormRow's text
// is 2 + 30 + 3 + 20 + 3 + 14 = 72 characters, and padCut fills up the last three.
constexpr std::size_t kRowLength = 75;
constexpr const char* kHeading1 =
    "   Company Name                  │  Contact             │ Voice #";
constexpr const char* kHeading2 = "                                 │                      │";

void FormRow(BrowseList& b) {
    b.row = rt::padCut("  " + rt::column(KEM.COMPANYNAME) + " │ " + rt::column(KEM.CONTACT) +
                           " │ " + VoiceNumber(),
                       kRowLength);
}

// Returns false when the procedure leaves.
bool FieldDispatch(BrowseList& b, FindInList& find) {
    rt::Window& w = b.window;
    // The search gets the event first: Esc on a narrowed list has to end the search here, since
    // the same key is also the Exit button's and would leave the list.
    if (find.handle()) return true;
    if (rt::keyCode() == rt::altKey('F')) {
        w.select(1);
        return true;
    }
    if (rt::keyCode() == rt::kCtrlCKey) {
        // The wait that Ctrl+C ended pressed nothing: what the user did in
        // the category list is no key of this one.
        FindResting rest;
        // The category list takes its range from KEM.VENDORTYPE as the record buffer holds it at
        // this call, so nothing may clear the buffer before it. Returning at once keeps the key
        // code that list left behind from reaching CompanyFieldDispatch, where an Enter or Delete
        // could open the form.
        BrowseByCategory();
        return true;
    }
    return CompanyFieldDispatch(b);
}

}  // namespace

void BrowseByCompany() {
    BrowseList b(kCompanyScreen, kRowLength, KEMBATIN, KEM_COMPANY);
    b.window.bind(KEM.COMPANYNAME);
    b.window.bind(b.queue);
    b.window.addAlertKey(rt::kCtrlCKey);
    b.window.addAlertKey(rt::altKey('F'));
    b.window.addAlertKey(kFindKey);
    // Made after b, to which it keeps a reference; on leaving it therefore ends its search before
    // b ends the engine and empties the queue.
    FindInList find(b);
    CheckOpen(FileDriver(), KEMBATIN);
    b.queue.clear();
    b.window.show();
    b.window.display();
    b.addHeading(kHeading1);
    b.addHeading(kHeading2);
    b.start(2, 1, {0, 1, 1, 0, 0, 1, 0});
    for (;;) {
        switch (b.step()) {
            case rt::ListEvent::kFormRow:
                FormRow(b);
                break;
            case rt::ListEvent::kFieldEvent:
                if (!FieldDispatch(b, find)) return;
                break;
            case rt::ListEvent::kListEmpty:
                // Only a list that is empty without a search reaches CompanyListEmpty. When
                // emptied() has dropped a search, the loop goes on with every company and no
                // insert form opens.
                if (!find.emptied() && !CompanyListEmpty(b, KEM_COMPANY)) return;
                break;
            // The list covers the whole key, so both ends are set by the key alone, without the
            // key value that the category list puts into the buffer first.
            case rt::ListEvent::kPositionAtFirst:
            case rt::ListEvent::kPositionAtLast:
                (void)FileDriver().set(KEMBATIN, KEM_COMPANY);
                break;
            case rt::ListEvent::kRedisplayOthers:
                // Fields 1 and 3 to 6, the locator and the buttons; the list, field 2, is left
                // out.
                b.window.display(1, 1);
                b.window.display(3, 6);
                break;
            case rt::ListEvent::kNothingToDo:
                find.followed();
                break;
            case rt::ListEvent::kCheckRecord:
                break;
        }
    }
}
