// BrowseByContact: every company in the order of KEM:CONTACTS, with the
// locator on the contact name.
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

// Fields 1 to 6 must keep the order they have on the company name screen, because
// CompanyFieldDispatch, CompanyListEmpty and CursorToLocator serve both screens and address the
// locator, the list and the buttons by these numbers.
constexpr rt::Element kContactElements[] = {
    rt::text(1, 1, "┌"),
    rt::area(1, 2, 1, 24, 0x2F),
    rt::text(1, 26, "N a m e s   S c r e e n", 0x2F),
    rt::area(1, 49, 1, 31, 0x2F),
    rt::text(1, 80, "┐"),
    rt::textRows(2, 19, 1, "│"),
    rt::textRows(2, 19, 80, "│"),
    rt::area(3, 4, 1, 1, 0x7F),
    rt::text(3, 17, "Find By Contact Name.."),
    rt::entry(3, 43, "s20", kLocatorColors, 0x0060).status(kFindHint),  // 1
    rt::list(5, 4, 12, 72, {0x30, 0x0F, 0x78}, 2).status(kFindHint),    // 2
    rt::button(18, 11, "  &Insert  |", 12, kListButtonColors),          // 3
    rt::button(18, 25, "  &Change  |", 12, kListButtonColors),          // 4
    rt::button(18, 39, "  &Delete  |", 12, kListButtonColors),          // 5
    rt::button(18, 63, "  E&xit  |", 10, kListButtonColors).escKey(),   // 6
    rt::line(20, 1, 80, "└", "─", "┘"),
};
// The keys of the list, as F1 shows them.
constexpr rt::KeyHelp kContactKeys[] = {
    {"Up, Down", "move the highlight a row"},
    {"PgUp, PgDn", "move it a page"},
    {"Home, End", "the first or the last record"},
    {"Ctrl+Home, Ctrl+End", "the first or the last record"},
    {"Left, Right", "scroll the rows sideways"},
    {"typing", "in Find By Contact Name.. finds the first contact from it"},
    {"Tab, Shift+Tab", "move between the finder, the list and the buttons"},
    {"Enter, double click", "changes the highlighted company"},
    {"Insert, Alt+I", "adds a company"},
    {"Alt+C", "changes the highlighted company"},
    {"Delete, Alt+D", "deletes the highlighted company"},
    {"Ctrl+F", "Find: narrows the list to the companies with every word"},
    {"Esc, Alt+X", "leaves the list; after Find, shows every company again"},
    {"F1", "this window; Esc or F1 closes it"},
};

constexpr rt::WindowDecl kContactScreen{20, 80, 0x70, kContactElements, 0, 0, nullptr,
                                        kContactKeys};

// Two more than the width of 72 given to the list above. With a 30-character name and a
// 20-character contact a row holds 2 + 30 + 2 + 20 + 2 + 14 = 70 characters before padCut fills it
// up.
constexpr std::size_t kRowLength = 74;
constexpr const char* kHeading1 = " Company Name                    Contact               Voice #";

void FormRow(BrowseList& b) {
    b.row = rt::padCut(
        "  " + rt::column(KEM.COMPANYNAME) + "  " + rt::column(KEM.CONTACT) + "  " + VoiceNumber(),
        kRowLength);
}

}  // namespace

void BrowseByContact() {
    // KEM_CONTACTS is named here, for CompanyListEmpty and for set, and must be the same key in
    // each place: the cursor's positions, the two ends of the list and the check after the
    // automatic insert all refer to one order.
    BrowseList b(kContactScreen, kRowLength, KEMBATIN, KEM_CONTACTS);
    b.window.bind(KEM.CONTACT);
    b.window.bind(b.queue);
    b.window.addAlertKey(kFindKey);
    FindInList find(b);
    CheckOpen(FileDriver(), KEMBATIN);
    CheckOpen(FileDriver(), CATAGORY);
    b.queue.clear();
    b.window.show();
    b.window.display();
    b.addHeading(kHeading1);
    // An empty text still adds a row, which keeps two heading rows above the companies, as in the
    // list by name.
    b.addHeading("");
    b.start(2, 1, {0, 0, 1, 0, 0, 1, 1});
    for (;;) {
        switch (b.step()) {
            case rt::ListEvent::kFormRow:
                FormRow(b);
                break;
            case rt::ListEvent::kFieldEvent:
                // CompanyFieldDispatch runs only for events the search did not take, so Esc on a
                // narrowed list brings back every company, and only an Esc after that leaves.
                if (!find.handle() && !CompanyFieldDispatch(b)) return;
                break;
            case rt::ListEvent::kListEmpty:
                // While a search is on, an empty list ends the search; the automatic insert is
                // reached only when the list is empty without one.
                if (!find.emptied() && !CompanyListEmpty(b, KEM_CONTACTS)) return;
                break;
            case rt::ListEvent::kPositionAtFirst:
            case rt::ListEvent::kPositionAtLast:
                (void)FileDriver().set(KEMBATIN, KEM_CONTACTS);
                break;
            case rt::ListEvent::kNothingToDo:
                find.followed();
                break;
            // No range limits this list, so a record just read needs no check and none is refused.
            case rt::ListEvent::kCheckRecord:
            case rt::ListEvent::kRedisplayOthers:
                break;
        }
    }
}
