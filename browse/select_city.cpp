// SelectCity: the city lookup of the company form. Entered with the select
// request, it begins at the caller's city; the locator positions the list at
// the city typed; Enter, a double click or the Select button hands back the
// highlighted city with the key code 257, Exit hands back nothing (256). F2
// on a row renames it (key code 280).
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

// Shows the cities in a list with a search entry and buttons, and leaves the outcome in the
// CITYPOP record and the key code. Run binds the entry and the list, opens the files and then
// answers the list engine's events one by one, forming rows, positioning the file and handing
// field events to FieldDispatch. A false result from FieldDispatch or EmptyList ends the lookup.
// UpdateCity does the adding, changing and deleting. The entry is field 1 and the list field 2,
// although the list stands first among the elements, so the numbers used in the methods follow
// number() and the notes beside the buttons.
constexpr rt::Element kSelectCityElements[] = {
    rt::text(1, 1, "┌────", 0x73),
    rt::area(1, 6, 1, 2, 0x0C),
    rt::text(1, 8, "C I T I E S   S C R E E N", 0x0C),
    rt::area(1, 33, 1, 3, 0x0C),
    rt::text(1, 36, "──────┐", 0x73),
    rt::textRows(2, 19, 1, "│", 0x73),
    rt::textRows(2, 19, 42, "│", 0x73),
    rt::list(3, 6, 8, 30, {0x30, 0x0F, 0x78})
        .number(2)
        .status("Enter chooses  F2 changes the highlighted city"),
    rt::prompt(12, 6, "Ci&Ty:", kListPromptColors, 6),
    rt::entry(12, 12, "s25", kLocatorColors, 0x0060)
        .number(1)
        .status("Enter a Catagory for Search"),
    rt::text(13, 13, "Search for City..", 0x79),
    rt::text(14, 6, "Press TAB or arrows for search", 0x74),
    rt::button(16, 3, "  &Insert  |", 12, kListButtonColors),          // 3
    rt::button(16, 17, "  &Change  |", 12, kListButtonColors),         // 4
    rt::button(16, 31, "  &Delete  |", 12, kListButtonColors),         // 5
    rt::button(18, 6, "  &Select  ", 11, kListButtonColors),           // 6
    rt::button(18, 29, "  E&xit  |", 10, kListButtonColors).escKey(),  // 7
    rt::line(20, 1, 42, "└", "─", "┘", 0x73),
};
// The keys of the lookup, as F1 shows them.
constexpr rt::KeyHelp kSelectCityKeys[] = {
    {"Up, Down", "move the highlight a row"},
    {"PgUp, PgDn", "move it a page"},
    {"Home, End", "the first or the last record"},
    {"Ctrl+Home, Ctrl+End", "the first or the last record"},
    {"Left, Right", "scroll the rows sideways"},
    {"typing", "in CiTy: finds the first city from it"},
    {"Alt+T", "goes to CiTy:"},
    {"Enter, double click", "chooses the highlighted city"},
    {"Alt+S", "chooses the highlighted city"},
    {"F2, Alt+C", "changes (renames) the highlighted city"},
    {"Insert, Alt+I", "adds a city"},
    {"Delete, Alt+D", "deletes the highlighted city"},
    {"Tab, Shift+Tab", "move between the finder, the list and the buttons"},
    {"Esc, Alt+X", "leaves without choosing"},
    {"F1", "this window; Esc or F1 closes it"},
};

constexpr rt::WindowDecl kSelectCityScreen{20, 42, 0x70, kSelectCityElements, 0, 0, nullptr,
                                           kSelectCityKeys};

// The same 30 as the width of the list element; a change to one needs the other.
constexpr std::size_t kRowLength = 30;

struct CityLookup {
    BrowseList b{kSelectCityScreen, kRowLength, CITYPOP, CIT_CITYKEY};
    bool selectMode = false;
    // Lets the caller's city set the first page only; PositionAtFirst turns it off.
    bool startAtValue = false;

    // Expects the key code to name the task already: kInsertKey, kEnterKey for a change, or
    // kDeleteKey. The focus then goes to the list, field 2, and not to the search entry, so the
    // user is back on the rows.
    void CallUpdateForm() {
        UpdateCity();
        b.window.select(2);
    }

    // Turns a key on the list or a pressed button into an action. The cases that return false are
    // the ways out: a choice keeps the record and sets kEnterKey, while Exit blanks the record and
    // sets kEscKey.
    bool FieldDispatch() {
        switch (b.engine.field()) {
            case 2:
                switch (rt::keyCode()) {
                    case rt::kInsertKey:
                        // Without this the form for a new city would start with the values of the
                        // highlighted one.
                        rt::clear(CITYPOP);
                        CallUpdateForm();
                        break;
                    case rt::kDeleteKey:
                        CallUpdateForm();
                        break;
                    case rt::kEnterKey:
                    case rt::kMouseDoubleKey:
                        // Makes a double click look like Enter to the caller, which then has one
                        // key code to test for a choice.
                        rt::setKeyCode(rt::kEnterKey);
                        return false;
                    case rt::kChangeRequest:
                        // The form is called with kEnterKey for a change. Setting it is harmless
                        // to the choice above, since the switch has already read kChangeRequest.
                        rt::setKeyCode(rt::kEnterKey);
                        CallUpdateForm();
                        break;
                    default:
                        break;
                }
                break;
            case 3:
                // The button does what the Insert key does on the list, but the key code still has
                // to be set here because the button was not pressed by that key.
                rt::clear(CITYPOP);
                rt::setKeyCode(rt::kInsertKey);
                CallUpdateForm();
                break;
            case 4:
                rt::setKeyCode(rt::kEnterKey);
                CallUpdateForm();
                break;
            case 5:
                rt::setKeyCode(rt::kDeleteKey);
                CallUpdateForm();
                break;
            case 6:
                rt::setKeyCode(rt::kEnterKey);
                return false;
            case 7:
                rt::setKeyCode(rt::kEscKey);
                (void)FileDriver().getByPointer(CITYPOP, 0);
                // The record is what the caller reads, so it must be blank when nothing was
                // chosen; the clear is therefore the last step before leaving.
                rt::clear(CITYPOP);
                return false;
            default:  // the locator: the engine positions the list
                break;
        }
        return true;
    }

    // Called when the engine finds no rows to show. The record is blanked first, so the early
    // exits below hand back no city. Change and Delete (fields 4 and 5) stay disabled until a city
    // has been added.
    bool EmptyList() {
        rt::Window& w = b.window;
        rt::clear(CITYPOP);
        w.display();
        w.disable(4, 5);
        bool any = false;
        if (ListReadFailed(CITYPOP, any)) {
            rt::setKeyCode(rt::kEscKey);  // nothing chosen
            return false;
        }
        // The focus goes to the search entry, field 1, and the loop goes on without opening the
        // form.
        if (any) {
            w.select(1);
            return true;
        }
        rt::setKeyCode(rt::kInsertKey);
        CallUpdateForm();
        // Checks whether the form really added a city. If not, the lookup ends with nothing
        // chosen; otherwise the two buttons come back and the engine carries on.
        if (FileDriver().position(CITYPOP, CIT_CITYKEY).empty()) {
            rt::setKeyCode(rt::kEscKey);
            return false;
        }
        w.enable(4, 5);
        return true;
    }

    // The first page begins at the caller's value, or at the next record in
    // key order. A value after the last record reads nothing there, and the
    // engine then reads the list from its top before it calls the list empty.
    void PositionAtFirst() {
        rt::Driver& d = FileDriver();
        (void)d.set(CITYPOP, CIT_CITYKEY);
        if (!startAtValue) return;
        // Used once. With Bonn, Lyon and Rome on file and a caller's value of Kiel, the first page
        // begins at Lyon; a later return to the top begins at Bonn.
        startAtValue = false;
        (void)d.setAtValue(CITYPOP, CIT_CITYKEY);
    }

    void Run() {
        // Bound in the order of the field numbers, the entry before the list, and not in the order
        // of the elements. The entry writes into the same CIT.CITY that the rows are formed from
        // and the caller reads.
        b.window.bind(CIT.CITY);
        b.window.bind(b.queue);
        // The key code still holds the caller's request at this point; the events handled below
        // overwrite it.
        if (rt::keyCode() == rt::kSelectRequest) selectMode = startAtValue = true;
        CheckOpen(FileDriver(), CITYPOP);
        CheckOpen(FileDriver(), KEMBATIN);
        b.queue.clear();
        b.window.show();
        b.window.enable(6);
        b.window.display();
        b.start(2, 1, {0, 1, 1, 0, 0, 1, 0});
        for (;;) {
            switch (b.step()) {
                case rt::ListEvent::kFormRow:
                    // Three leading blanks leave 27 of the 30 characters for the city.
                    b.row = rt::padCut("   " + CIT.CITY.str(), kRowLength);
                    break;
                case rt::ListEvent::kFieldEvent:
                    // The lookup's change key is translated first, since FieldDispatch tests for
                    // kChangeRequest alone.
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
                    (void)FileDriver().set(CITYPOP, CIT_CITYKEY);
                    break;
                case rt::ListEvent::kRedisplayOthers:
                    // Two calls, because the list is field 2 and lies between the entry and the
                    // buttons, fields 3 to 7.
                    b.window.display(1, 1);
                    b.window.display(3, 7);
                    break;
                case rt::ListEvent::kCheckRecord:
                case rt::ListEvent::kNothingToDo:
                    break;
            }
        }
    }
};

}  // namespace

// A new CityLookup for each call keeps the flags and the list of one visit out of the next.
void SelectCity() {
    CityLookup lookup;
    lookup.Run();
}
