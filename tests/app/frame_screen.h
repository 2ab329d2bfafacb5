// Where the frame's windows stand on the 80 x 25 test screen, for reading
// them back from the scripted terminal (0-based rows and columns), and a
// helper that runs a procedure to its halt.
#pragma once

#include <functional>
#include <string>

#include "runtime/screen/scripted_terminal.h"

namespace kemtest {

// The message window, 9 x 53, centred: its top-left cell.
inline constexpr int kMessageTop = 8;
inline constexpr int kMessageLeft = 13;

// Message line n (1 to 3) as the window shows it: its 45 characters from
// window column 5, leading and trailing blanks removed.
std::string messageLine(const rt::ScriptedTerminal& t, int n);
// The three lines at once, for comparing with a table.
std::string messageLines(const rt::ScriptedTerminal& t);

// Runs `body`; returns the exit code it halted with, or -1 when it returned.
int haltCode(const std::function<void()>& body);

}  // namespace kemtest
