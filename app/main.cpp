// Kembatin: start-up. The module's globals get their values, then Main runs;
// when it returns the program ends with exit code 0.
#include "app/data_files.h"
#include "app/main_menu.h"
#include "runtime/system/system.h"

int main() {
    InitGlobals();
    Main();
    rt::halt(0);
}
