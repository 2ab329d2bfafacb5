// The spine of the program: Main prepares the screen and runs MainMenu, the
// title screen with its menu bar from which every function is reached.
#pragma once

void Main();
void MainMenu();
void AboutBox();
