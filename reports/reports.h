// The print destination dialog, the company list report, the text viewer and
// the rotary-file cards.
#pragma once

void SelectDestination();
void PrintCompanyList();
void ViewTextFile();

// The cards: one company (the record in the buffer when the key code is the
// select request, else picked from a list), and every company in name order.
void PrintOneCard();
void PrintAllCards();
