// Main and MainMenu: the spine of the program. Main clears the screen and
// runs the menu; the menu opens the company file, shows the main screen and
// runs every function from its loop until "Exit".
#include <string>

#include "app/data_files.h"
#include "app/frame.h"
#include "app/main_menu.h"
#include "app/main_screen.h"
#include "browse/browses.h"
#include "reports/reports.h"
#include "runtime/screen/screen.h"
#include "runtime/screen/window.h"
#include "runtime/system/system.h"
#include "runtime/text/clock.h"

namespace {

// The shell the user works in: their own, else the system's.
void DosShell() {
    std::string shell = rt::getEnv("SHELL").value_or("");
    if (shell.empty()) shell = "/bin/sh";
    (void)rt::runCommand({shell});
}

}  // namespace

void Main() {
    rt::clearScreen(0x07);
    rt::refresh();
    MainMenu();
}

void MainMenu() {
    long date = 0;
    rt::Window screen(kMainScreen);
    screen.bind(date);

    CheckOpen(FileDriver(), KEMBATIN);

    screen.show();
    screen.display();
    screen.attachMenu(kMainMenuBar);
    screen.display();

    for (;;) {
        // Refreshed on every pass, so a function that ran past midnight
        // comes back to the new date.
        date = rt::today();
        screen.display();
        switch (screen.accept()) {
            case kMenuByName:
                BrowseByCompany();
                break;
            case kMenuByCategory:
                BrowseByCategory();
                break;
            case kMenuByContacts:
                BrowseByContact();
                break;
            case kMenuDosShell:
                DosShell();
                break;
            case kMenuOneCard:
                PrintOneCard();
                break;
            case kMenuAllCards:
                PrintAllCards();
                break;
            case kMenuPrintReports:
                PrintCompanyList();
                break;
            case kMenuAbout:
                AboutBox();
                break;
            case kMenuExit:
                screen.close();
                return;
            default:  // headings, the separator, a wait ended on the date
                break;
        }
    }
}
