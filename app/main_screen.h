// The main screen and its menu bar: the full-screen title window that
// MainMenu keeps open while the program runs, and the menu from which every
// function is reached. Both are constant tables; main_screen.cpp mirrors the
// screen row by row.
#pragma once

#include "runtime/screen/menu.h"
#include "runtime/screen/screen_decl.h"

// Field 1 is the date at row 1, column 5 (a day number through "d1").
extern const rt::WindowDecl kMainScreen;

// Entries -1 to -13, headings included, in the order the menu loop tests them.
extern const rt::MenuDecl kMainMenuBar;

enum MainMenuEntry : int {
    kMenuMainMenu = -1,
    kMenuByName = -2,
    kMenuByCategory = -3,
    kMenuByContacts = -4,
    kMenuSeparator = -5,
    kMenuDosShell = -6,
    kMenuReports = -7,
    kMenuCards = -8,
    kMenuOneCard = -9,
    kMenuAllCards = -10,
    kMenuPrintReports = -11,
    kMenuAbout = -12,
    kMenuExit = -13,
};
