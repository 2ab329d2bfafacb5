/*
 * Owns the process's one Terminal, made on first use; setTerminal() destroys the old one, ending
 * references to it.
 */
#include "runtime/screen/terminal.h"

namespace rt {
namespace {

std::unique_ptr<Terminal>& current() {
    static std::unique_ptr<Terminal> t;
    return t;
}

}  // namespace

Terminal& terminal() {
    if (!current()) current() = makeNcursesTerminal();
    return *current();
}

void setTerminal(std::unique_ptr<Terminal> t) { current() = std::move(t); }

}  // namespace rt
