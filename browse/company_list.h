// What the company lists by name and by contact do alike, and the one step
// the category list shares with them: clearing the company for an insert,
// calling the company form, the field dispatch of the list and its buttons,
// and the empty list steps.
#pragma once

#include "browse/browse_list.h"
#include "runtime/files/file_decl.h"

// Clears the record buffer and the comments memo to blanks.
void ClearCompany();

// Calls UpdateCompany with the key code as it stands, then puts the cursor
// on the list (field 2).
void CallUpdateCompany(BrowseList& b);

// The field dispatch of fields 2 to 6 (the list, Insert, Change, Delete,
// Exit); the locator's wait asks nothing, the engine positions the list.
// Returns false when the procedure leaves.
bool CompanyFieldDispatch(BrowseList& b);

// After the list was found empty the cursor goes to the locator (field 1),
// unless the user was on the way to an enabled button (Insert, Exit) when
// the list was read: the next wait then presses it.
void CursorToLocator(BrowseList& b);

// The empty list steps; `key` is the list's key, whose position after the
// automatic insert tells whether the form added a company. Returns false
// when the automatic insert added nothing and the procedure leaves.
bool CompanyListEmpty(BrowseList& b, const rt::KeyDecl& key);
