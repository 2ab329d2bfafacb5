// SelectCategory: the category lookup of the company form. Entered with the
// select request, it begins at the caller's category; Enter, a double click
// or the Select button hands back the highlighted category with the key code
// 257, Exit hands back nothing (256). F2 on a row renames it (key code 280).
#include "app/data_files.h"
#include "app/frame.h"
#include "browse/browse_list.h"
#include "browse/browses.h"
#include "forms/forms.h"
#include "runtime/files/driver.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/text/strings.h"

namespace {

// Shows the categories in a list with buttons and leaves the outcome in the CATAGORY record and
// the key code, since no method hands back a value. Run opens the file and the window, then
// answers one event of the list engine per turn: it forms rows, sets the file position and passes
// field events to FieldDispatch. FieldDispatch and EmptyList return true to go on and false to end
// the lookup. Adding, changing and deleting go through UpdateCategory. The field numbers used in
// the methods are those noted beside the elements, so a field added here must be matched there.
constexpr rt::Element kSelectCategoryElements[] = {
    rt::line(1, 1, 54, "┌", "─", "┐", 0x7B),
    rt::text(2, 8, "Choose a CATEGORY From:"),
    rt::textRows(2, 21, 1, "│", 0x7B),
    rt::textRows(2, 21, 54, "│", 0x7B),
    rt::list(4, 4, 17, 35, {0x30, 0x1B, 0x78})
        .status("Enter chooses  F2 changes the highlighted category"),  // 1
    rt::button(4, 41, "  &Insert  |", 12, kListButtonColors),           // 2
    rt::button(6, 41, "  &Change  |", 12, kListButtonColors),           // 3
    rt::button(8, 41, "  &Delete  |", 12, kListButtonColors),           // 4
    rt::button(14, 41, "  &Select  ", 11, kListButtonColors),           // 5
    rt::button(18, 42, "  E&xit  |", 10, kListButtonColors).escKey(),   // 6
    rt::line(22, 1, 54, "└", "─", "┘", 0x7B),
};
// The keys of the lookup, as F1 shows them.
constexpr rt::KeyHelp kSelectCategoryKeys[] = {
    {"Up, Down", "move the highlight a row"},
    {"PgUp, PgDn", "move it a page"},
    {"Home, End", "the first or the last record"},
    {"Ctrl+Home, Ctrl+End", "the first or the last record"},
    {"Left, Right", "scroll the rows sideways"},
    {"typing", "finds the first category from it"},
    {"Enter, double click", "chooses the highlighted category"},
    {"Alt+S", "chooses the highlighted category"},
    {"F2, Alt+C", "changes (renames) the highlighted category"},
    {"Insert, Alt+I", "adds a category"},
    {"Delete, Alt+D", "deletes the highlighted category"},
    {"Tab, Shift+Tab", "move between the list and the buttons"},
    {"Esc, Alt+X", "leaves without choosing"},
    {"F1", "this window; Esc or F1 closes it"},
};

constexpr rt::WindowDecl kSelectCategoryScreen{22, 54, 0x70, kSelectCategoryElements, 0, 0, nullptr,
                                                kSelectCategoryKeys};

// Equals the width of the list element above (35); the two must change together, or the rows no
// longer fit the list.
constexpr std::size_t kRowLength = 35;

struct CategoryLookup {
    BrowseList b{kSelectCategoryScreen, kRowLength, CATAGORY, CAT_CATAGORYKEY};
    bool selectMode = false;
    // True from a select request until PositionAtFirst has used it once.
    bool startAtValue = false;

    // The key code must be set before this call: each caller leaves it at kInsertKey, kEnterKey
    // (for a change) or kDeleteKey. Selecting field 1 afterwards brings the user back to the list,
    // even when a button opened the form.
    void CallUpdateForm() {
        UpdateCategory();
        b.window.select(1);
    }

    // Handles one event of the current field. A false result ends Run at once, so the key code and
    // the record must by then be what the caller is to find.
    bool FieldDispatch() {
        switch (b.engine.field()) {
            case 1:
                switch (rt::keyCode()) {
                    case rt::kInsertKey:
                        // An insert starts from a blank record; change and delete leave the record
                        // as it is, because they work on the highlighted category.
                        rt::clear(CATAGORY);
                        CallUpdateForm();
                        break;
                    case rt::kDeleteKey:
                        CallUpdateForm();
                        break;
                    case rt::kEnterKey:
                    case rt::kMouseDoubleKey:
                        // A double click has a key code of its own; it is rewritten so that the
                        // caller sees the same code for each way of choosing.
                        rt::setKeyCode(rt::kEnterKey);
                        return false;
                    // Enter on a row already means choosing, so a change arrives as a separate
                    // request and becomes kEnterKey only here, after the switch has told the two
                    // apart.
                    case rt::kChangeRequest:
                        rt::setKeyCode(rt::kEnterKey);
                        CallUpdateForm();
                        break;
                    default:
                        break;
                }
                break;
            case 2:
                rt::clear(CATAGORY);
                rt::setKeyCode(rt::kInsertKey);
                CallUpdateForm();
                break;
            case 3:
                rt::setKeyCode(rt::kEnterKey);
                CallUpdateForm();
                break;
            case 4:
                rt::setKeyCode(rt::kDeleteKey);
                CallUpdateForm();
                break;
            case 5:  // Select: the highlighted category, as Enter on its row
                rt::setKeyCode(rt::kEnterKey);
                return false;
            case 6:
                rt::setKeyCode(rt::kEscKey);
                (void)FileDriver().getByPointer(CATAGORY, 0);
                // Cleared after the read by pointer, so that the caller finds a blank record
                // whatever that read left there.
                rt::clear(CATAGORY);
                return false;
            default:
                break;
        }
        return true;
    }

    // Answers an empty list: either the lookup ends with kEscKey and a blank record, or the user
    // is offered the form to add a first category. Change and Delete (fields 3 and 4) are disabled
    // meanwhile, as there is no row for them to work on.
    bool EmptyList() {
        rt::Window& w = b.window;
        rt::clear(CATAGORY);
        w.display();
        w.disable(3, 4);
        bool any = false;
        if (ListReadFailed(CATAGORY, any)) {
            rt::setKeyCode(rt::kEscKey);  // nothing chosen
            return false;
        }
        // Here the form is not forced on the user: the Insert button gets the focus and the loop
        // goes on.
        if (any) {
            w.select(2);
            return true;
        }
        rt::setKeyCode(rt::kInsertKey);
        CallUpdateForm();
        // If the form was left without adding a category, there is still nothing to choose from,
        // so the lookup ends as if by Exit instead of offering the form again.
        if (FileDriver().position(CATAGORY, CAT_CATAGORYKEY).empty()) {
            rt::setKeyCode(rt::kEscKey);
            return false;
        }
        w.enable(3, 4);
        return true;
    }

    // The first page begins at the caller's value, or at the next record in
    // key order. A value after the last record reads nothing there, and the
    // engine then reads the list from its top before it calls the list empty.
    void PositionAtFirst() {
        rt::Driver& d = FileDriver();
        (void)d.set(CATAGORY, CAT_CATAGORYKEY);
        if (!startAtValue) return;
        // Dropped so that later moves to the top show the real first record. With Bank, Hotel and
        // Shop on file and a caller's value of Car, the first page begins at Hotel; the next call
        // of this method goes to Bank.
        startAtValue = false;
        (void)d.setAtValue(CATAGORY, CAT_CATAGORYKEY);
    }

    void Run() {
        b.window.bind(b.queue);
        // Read before anything else can change the key code, which the loop below does all the
        // time.
        if (rt::keyCode() == rt::kSelectRequest) selectMode = startAtValue = true;
        CheckOpen(FileDriver(), CATAGORY);
        b.queue.clear();
        b.window.show();
        b.window.enable(5);
        b.window.display();
        b.start(1, 0, {1, 1, 1, 0, 1, 0, 0});
        for (;;) {
            switch (b.step()) {
                case rt::ListEvent::kFormRow:
                    // Five leading blanks leave 30 of the 35 characters for the category.
                    b.row = rt::padCut("     " + CAT.CATAGORY.str(), kRowLength);
                    break;
                case rt::ListEvent::kFieldEvent:
                    // Must come before FieldDispatch, which knows the change of a row only as
                    // kChangeRequest.
                    if (rt::keyCode() == kLookupChangeKey) rt::setKeyCode(rt::kChangeRequest);
                    if (!FieldDispatch()) return;
                    break;
                case rt::ListEvent::kListEmpty:
                    if (!EmptyList()) return;
                    break;
                case rt::ListEvent::kPositionAtFirst:
                    PositionAtFirst();
                    break;
                case rt::ListEvent::kPositionAtLast:
                    (void)FileDriver().set(CATAGORY, CAT_CATAGORYKEY);
                    break;
                case rt::ListEvent::kRedisplayOthers:
                    // Fields 2 to 6 are the buttons; the list itself is left out.
                    b.window.display(2, 6);
                    break;
                case rt::ListEvent::kCheckRecord:
                case rt::ListEvent::kNothingToDo:
                    break;
            }
        }
    }
};

}  // namespace

// The lookup object lives for one call, so startAtValue begins as false each time and no position
// is carried over from an earlier visit.
void SelectCategory() {
    CategoryLookup lookup;
    lookup.Run();
}
