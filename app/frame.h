// The procedures every other procedure leans on: opening a data file with
// creation and key repair, the message window, and the error report.
#pragma once

#include <string>

#include "runtime/files/driver.h"
#include "runtime/files/file_decl.h"

// Makes sure a data file is open: creates a missing file, rebuilds a damaged
// key file, and reports any other failure and ends the program.
void CheckOpen(rt::Driver& driver, const rt::FileDecl& file);

// Shows MessageLine1 to MessageLine3 centred in the message window with an Ok
// button, waits for the user, then clears the three lines.
void ShowMessage();

// Shows the pending file error (with an optional cause) in the stop box.
// Returns true when an error was pending and has been shown.
bool ReportError(const std::string& cause = {});
