#include <stdexcept>

#include "runtime/screen/terminal.h"

namespace rt {

// The ncurses back end follows; until then the program cannot open a real
// terminal, while tests install the scripted one.
std::unique_ptr<Terminal> makeNcursesTerminal() {
    throw std::logic_error("the ncurses terminal is not available yet");
}

}  // namespace rt
