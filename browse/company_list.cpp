/*
 * Turns the events of a company list into calls of the company form. The buttons set the key code
 * that the matching key on the list would give, so the form is called the same way from both. An
 * insert clears the record first, while change and delete go on with the record in the buffer. An
 * empty list opens the form by itself, but only after the file was read without failure and holds
 * no record.
 */
#include "browse/company_list.h"

#include "app/data_files.h"
#include "app/frame.h"
#include "browse/browse_list.h"
#include "browse/find_in_list.h"
#include "forms/forms.h"
#include "runtime/files/driver.h"
#include "runtime/screen/accept.h"
#include "runtime/screen/keys.h"

void ClearCompany() {
    rt::clear(KEMBATIN);
    KEM_COMMENTS.clear();
}

void CallUpdateCompany(BrowseList& b) {
    {
        // The inner block ends the rest before the cursor returns to the list, so the search is
        // back when the list is next read.
        FindResting rest;
        UpdateCompany();
    }
    b.window.select(2);
}

bool CompanyFieldDispatch(BrowseList& b) {
    switch (b.engine.field()) {
        case 2:
            switch (rt::keyCode()) {
                case rt::kInsertKey:
                    ClearCompany();
                    CallUpdateCompany(b);
                    break;
                case rt::kDeleteKey:
                case rt::kEnterKey:
                case rt::kMouseDoubleKey:
                    CallUpdateCompany(b);
                    break;
                default:
                    break;
            }
            break;
        case 3:
            ClearCompany();
            rt::setKeyCode(rt::kInsertKey);
            CallUpdateCompany(b);
            break;
        case 4:
            rt::setKeyCode(rt::kEnterKey);
            CallUpdateCompany(b);
            break;
        case 5:
            rt::setKeyCode(rt::kDeleteKey);
            CallUpdateCompany(b);
            break;
        case 6:
            return false;
        default:  // the locator among them: the engine positions the list
            break;
    }
    return true;
}

void CursorToLocator(BrowseList& b) {
    rt::Window& w = b.window;
    int n = w.selected();
    if (n < 1 || w.kind(n) != rt::ElementKind::kButton || !w.enabled(n)) w.select(1);
}

bool CompanyListEmpty(BrowseList& b, const rt::KeyDecl& key) {
    rt::Window& w = b.window;
    ClearCompany();
    w.display();
    w.disable(4, 5);
    bool any = false;
    if (ListReadFailed(KEMBATIN, any)) return false;
    // The file has records although the list shows none, so no insert is forced on the user.
    if (any) {
        CursorToLocator(b);
        return true;
    }
    rt::setKeyCode(rt::kInsertKey);
    CallUpdateCompany(b);
    if (FileDriver().position(KEMBATIN, key).empty()) return false;
    w.enable(4, 5);
    return true;
}
