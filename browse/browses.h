// The five lists: the three company browses and the two lookups.
#pragma once

void BrowseByCompany();
void BrowseByContact();
void BrowseByCategory();
void SelectCategory();
void SelectCity();
