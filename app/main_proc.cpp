// Main: prepares the screen and runs the main menu.
#include "app/main_menu.h"

void Main() { MainMenu(); }

// Until the frame lands the menu has nothing to show.
void MainMenu() {}
