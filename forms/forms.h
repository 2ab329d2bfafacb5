// The three update forms. Each takes its action from the key code on entry:
// 271 insert, 257 or 4002 change, 272 delete.
#pragma once

void UpdateCompany();
void UpdateCategory();
void UpdateCity();
