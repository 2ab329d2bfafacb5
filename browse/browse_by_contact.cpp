// BrowseByContact: every company in the order of KEM:CONTACTS, with the
// locator on the contact name.
#include "app/data_files.h"
#include "app/frame.h"
#include "browse/browse_list.h"
#include "browse/browses.h"
#include "forms/forms.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"
#include "runtime/text/strings.h"

namespace {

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
    rt::entry(3, 43, "s20", kLocatorColors, 0x0060),                     // 1
    rt::list(5, 4, 12, 72, {0x30, 0x0F, 0x78}, 2),                       // 2
    rt::button(18, 11, "  &Insert  |", 12, kListButtonColors),           // 3
    rt::button(18, 25, "  &Change  |", 12, kListButtonColors),           // 4
    rt::button(18, 39, "  &Delete  |", 12, kListButtonColors),           // 5
    rt::button(18, 63, "  E&xit  |", 10, kListButtonColors).escKey(),    // 6
    rt::line(20, 1, 80, "└", "─", "┘"),
};
constexpr rt::WindowDecl kContactScreen{20, 80, 0x70, kContactElements};

constexpr std::size_t kRowLength = 74;
constexpr const char* kHeading1 =
    " Company Name                    Contact               Voice #";

void FormRow(BrowseList& b) {
    b.row = rt::padCut("  " + KEM.COMPANYNAME.str() + "  " + KEM.CONTACT.str() + "  " +
                           VoiceNumber(),
                       kRowLength);
}

void CallUpdateForm(BrowseList& b) {
    UpdateCompany();
    b.window.select(2);
}

void ClearCompany() {
    rt::clear(KEMBATIN);
    KEM_COMMENTS.clear();
}

bool FieldDispatch(BrowseList& b) {
    switch (b.engine.field()) {
        case 2:
            switch (rt::keyCode()) {
                case rt::kInsertKey:
                    ClearCompany();
                    CallUpdateForm(b);
                    break;
                case rt::kDeleteKey:
                case rt::kEnterKey:
                case rt::kMouseDoubleKey:
                    CallUpdateForm(b);
                    break;
                default:
                    break;
            }
            break;
        case 3:
            ClearCompany();
            rt::setKeyCode(rt::kInsertKey);
            CallUpdateForm(b);
            break;
        case 4:
            rt::setKeyCode(rt::kEnterKey);
            CallUpdateForm(b);
            break;
        case 5:
            rt::setKeyCode(rt::kDeleteKey);
            CallUpdateForm(b);
            break;
        case 6:
            return false;
        default:  // the locator among them: the engine positions the list
            break;
    }
    return true;
}

bool EmptyList(BrowseList& b) {
    rt::Window& w = b.window;
    ClearCompany();
    w.display();
    w.disable(4, 5);
    if (FileDriver().records(KEMBATIN) > 0) {
        w.select(1);
        return true;
    }
    rt::setKeyCode(rt::kInsertKey);
    CallUpdateForm(b);
    if (FileDriver().position(KEMBATIN, KEM_CONTACTS).empty()) return false;
    w.enable(4, 5);
    return true;
}

}  // namespace

void BrowseByContact() {
    BrowseList b(kContactScreen, kRowLength, KEMBATIN, KEM_CONTACTS);
    b.window.bind(KEM.CONTACT);
    b.window.bind(b.queue);
    CheckOpen(FileDriver(), KEMBATIN);
    CheckOpen(FileDriver(), CATAGORY);
    b.queue.clear();
    b.window.show();
    b.window.display();
    b.addHeading(kHeading1);
    b.addHeading("");
    b.start(2, 1, {0, 0, 1, 0, 0, 1, 1});
    for (;;) {
        switch (b.step()) {
            case rt::ListEvent::kFormRow:
                FormRow(b);
                break;
            case rt::ListEvent::kFieldEvent:
                if (!FieldDispatch(b)) return;
                break;
            case rt::ListEvent::kListEmpty:
                if (!EmptyList(b)) return;
                break;
            case rt::ListEvent::kPositionAtFirst:
            case rt::ListEvent::kPositionAtLast:
                (void)FileDriver().set(KEMBATIN, KEM_CONTACTS);
                break;
            case rt::ListEvent::kCheckRecord:
            case rt::ListEvent::kRedisplayOthers:
            case rt::ListEvent::kNothingToDo:
                break;
        }
    }
}
