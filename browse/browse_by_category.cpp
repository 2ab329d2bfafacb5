// BrowseByCategory: the companies of one category (the range value) in the
// order of KEM:VENDORS. The locator sets the range: a category typed into it
// becomes the range when the cursor moves on to the list.
#include <cstdint>

#include "app/data_files.h"
#include "app/frame.h"
#include "browse/browse_list.h"
#include "browse/browses.h"
#include "browse/company_list.h"
#include "browse/find_in_list.h"
#include "forms/forms.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/text/fixed.h"
#include "runtime/text/strings.h"
#include "runtime/text/width.h"

namespace {

constexpr rt::Element kCategoryElements[] = {
    rt::text(1, 1, "┌"),
    rt::area(1, 2, 1, 25, 0x34),
    rt::text(1, 27, "C a t e g o r y   S c r e e n", 0x34),
    rt::area(1, 56, 1, 24, 0x34),
    rt::text(1, 80, "┐"),
    rt::textRows(2, 19, 1, "│"),
    rt::textRows(2, 19, 80, "│"),
    rt::prompt(3, 21, "Find Category Type:", kListPromptColors, 19),
    rt::entry(3, 41, "s20", kLocatorColors, 0x0048).status("Enter part of catagory"),  // 1
    rt::list(5, 4, 12, 72, {0x30, 0x0F, 0x78}, 2).status(kFindHint),                   // 2
    rt::button(18, 11, "  &Insert  |", 12, kListButtonColors),                         // 3
    rt::button(18, 25, "  &Change  |", 12, kListButtonColors),                         // 4
    rt::button(18, 39, "  &Delete  |", 12, kListButtonColors),                         // 5
    rt::button(18, 63, "  E&xit  |", 10, kListButtonColors).escKey(),                  // 6
    rt::line(20, 1, 80, "└", "─", "┘"),
};
// The keys of the list, as F1 shows them.
constexpr rt::KeyHelp kCategoryKeys[] = {
    {"Up, Down", "move the highlight a row"},
    {"PgUp, PgDn", "move it a page"},
    {"Home, End", "the first or the last record"},
    {"Ctrl+Home, Ctrl+End", "the first or the last record"},
    {"Left, Right", "scroll the rows sideways"},
    {"typing", "in Find Category Type: a category; Tab lists its companies"},
    {"Tab, Shift+Tab", "move between the finder, the list and the buttons"},
    {"Enter, double click", "changes the highlighted company"},
    {"Insert, Alt+I", "adds a company of this category"},
    {"Alt+C", "changes the highlighted company"},
    {"Delete, Alt+D", "deletes the highlighted company"},
    {"Ctrl+F", "Find: narrows the list to the companies with every word"},
    {"Esc, Alt+X", "leaves the list; after Find, shows every company again"},
    {"F1", "this window; Esc or F1 closes it"},
};

constexpr rt::WindowDecl kCategoryScreen{20, 80, 0x70, kCategoryElements, 0, 0, nullptr,
                                         kCategoryKeys};

constexpr std::size_t kRowLength = 72;
constexpr const char* kHeading1 = " Company Name                     Category            Voice #";

// The local state of one call.
struct CategoryBrowse {
    BrowseList b{kCategoryScreen, kRowLength, KEMBATIN, KEM_VENDORS};
    rt::Fixed<20> range;
    std::string rangeKey, keyedRange;  // keyedRange: the range rangeKey is of
    bool emptyList = false;
    FindInList find{b};
    std::uint32_t highestRecord = 0;

    void FormRow() {
        b.row = rt::padCut("  " + rt::column(KEM.COMPANYNAME) + " " + rt::column(KEM.VENDORTYPE) +
                               "  " + VoiceNumber(),
                           kRowLength);
    }

    // The form's return step: the list goes on showing the range.
    void CallUpdateForm() {
        {
            FindResting rest;
            UpdateCompany();
        }
        KEM.VENDORTYPE = range;
        b.window.select(2);
    }

    // The range step: a category typed into the locator becomes the range
    // once the cursor moves on to the list.
    void RangeStep() {
        int next = b.window.selected();
        if (next != b.engine.field() && next == 2) range = KEM.VENDORTYPE;
    }

    bool FieldDispatch() {
        RangeStep();
        if (find.handle()) return true;
        switch (b.engine.field()) {
            case 2:
                switch (rt::keyCode()) {
                    case rt::kInsertKey:
                        ClearCompany();
                        KEM.VENDORTYPE = range;
                        CallUpdateForm();
                        break;
                    case rt::kDeleteKey:
                    case rt::kEnterKey:
                    case rt::kMouseDoubleKey:
                        CallUpdateForm();
                        break;
                    default:
                        break;
                }
                break;
            case 3:
                ClearCompany();
                KEM.VENDORTYPE = range;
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
                return false;
            default:
                break;
        }
        return true;
    }

    bool EmptyList() {
        rt::Window& w = b.window;
        ClearCompany();
        KEM.VENDORTYPE = range;
        w.display();
        w.disable(4, 5);
        emptyList = true;
        bool any = false;
        if (ListReadFailed(KEMBATIN, any)) return false;
        if (any) {
            CursorToLocator(b);
            return true;
        }
        KEM.VENDORTYPE = range;
        rt::setKeyCode(rt::kInsertKey);
        CallUpdateForm();
        if (FileDriver().position(KEMBATIN, KEM_VENDORS).empty()) return false;
        w.enable(4, 5);
        emptyList = false;
        return true;
    }

    // The sort key of the range value, formed again when the range changed.
    const std::string& RangeKey() {
        if (keyedRange != range.str()) {
            rt::Fixed<20> held = KEM.VENDORTYPE;
            KEM.VENDORTYPE = range;
            rangeKey = FileDriver().sortKey(KEMBATIN, KEM_VENDORS);
            KEM.VENDORTYPE = held;
            keyedRange = range.str();
        }
        return rangeKey;
    }

    // The range check: a company of another category ends the list; its
    // category compares as the key does (case and trailing blanks ignored,
    // accents kept). Change and Delete come back with the first company the
    // list shows, not with one it refuses.
    void CheckRecord() {
        if (FileDriver().sortKey(KEMBATIN, KEM_VENDORS) == RangeKey()) {
            if (emptyList) {
                b.window.enable(4, 5);
                emptyList = false;
            }
            return;
        }
        b.cursor.endOfRange();
        ClearCompany();
        KEM.VENDORTYPE = range;
    }

    void PositionAtFirst() {
        rt::clear(KEMBATIN, rt::kClearLowest);
        KEM.VENDORTYPE = range;
        (void)FileDriver().setAtValue(KEMBATIN, KEM_VENDORS);
    }

    // After the last company whose category equals the range value.
    void PositionAtLast() {
        rt::clear(KEMBATIN, rt::kClearHighest);
        highestRecord = UINT32_MAX;
        KEM.VENDORTYPE = range;
        (void)FileDriver().setAtValue(KEMBATIN, KEM_VENDORS, highestRecord);
    }

    void Run() {
        b.window.bind(KEM.VENDORTYPE);
        b.window.bind(b.queue);
        b.window.addAlertKey(kFindKey);
        CheckOpen(FileDriver(), KEMBATIN);
        b.queue.clear();
        b.window.show();
        b.window.display();
        range = KEM.VENDORTYPE;
        b.addHeading(kHeading1);
        b.addHeading("");
        b.start(2, 1, {0, 0, 1, 0, 1, 0, 1});
        for (;;) {
            switch (b.step()) {
                case rt::ListEvent::kFormRow:
                    FormRow();
                    break;
                case rt::ListEvent::kFieldEvent:
                    if (!FieldDispatch()) return;
                    break;
                case rt::ListEvent::kListEmpty:
                    if (!find.emptied() && !EmptyList()) return;
                    break;
                case rt::ListEvent::kCheckRecord:
                    CheckRecord();
                    break;
                case rt::ListEvent::kPositionAtFirst:
                    PositionAtFirst();
                    break;
                case rt::ListEvent::kPositionAtLast:
                    PositionAtLast();
                    break;
                case rt::ListEvent::kNothingToDo:
                    find.followed();
                    break;
                case rt::ListEvent::kRedisplayOthers:
                    break;
            }
        }
    }
};

}  // namespace

void BrowseByCategory() {
    CategoryBrowse browse;
    browse.Run();
}
