// Whether the real terminal can carry the screen program, asked of terminfo
// without starting ncurses, so that nothing is drawn and no file is opened
// before the answer.
#include <unistd.h>

#include <cstdio>
#include <string>

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <ncurses.h>
#include <term.h>

#include "runtime/screen/terminal.h"
#include "runtime/system/system.h"

namespace rt {
namespace {

// What is wrong, or nothing.
std::string terminalProblem() {
    if (!isatty(STDIN_FILENO)) return "standard input is not a terminal";
    if (!isatty(STDOUT_FILENO)) return "standard output is not a terminal";
    std::string type = getEnv("TERM").value_or("");
    if (type.empty()) return "TERM is not set; set it to the terminal's type";
    int err = 0;
    if (setupterm(type.c_str(), STDOUT_FILENO, &err) != OK)
        return "unknown terminal type '" + type + "'; set TERM";
    const char* move = tigetstr(const_cast<char*>("cup"));
    bool canMove = move && move != reinterpret_cast<const char*>(-1);
    del_curterm(cur_term);
    if (!canMove) return "terminal type '" + type + "' cannot move the cursor; set TERM";
    return {};
}

}  // namespace

void requireUsableTerminal(const char* program) {
    std::string problem = terminalProblem();
    if (problem.empty()) return;
    std::fprintf(stderr, "%s: %s\n", program, problem.c_str());
    halt(1);
}

}  // namespace rt
