// The three update forms. Each takes its action from the key code on entry:
// 271 insert, 257 or 4002 change, 272 delete.
#pragma once

void UpdateCompany();
void UpdateCategory();
void UpdateCity();

// The window of the company's details (KEM_DETAILS), opened from the company
// form: Ok keeps the lines as edited in the buffer, Cancel leaves it as it
// was. Not editable, it only shows them.
void UpdateDetails(bool editable = true);
