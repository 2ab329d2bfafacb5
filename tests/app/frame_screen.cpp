/*
 * Reads the message window back from the test screen as trimmed text, and turns a halt into a
 * number that a test can compare.
 */
#include "tests/app/frame_screen.h"

#include "runtime/system/system.h"

namespace kemtest {

namespace {

std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

std::string messageLine(const rt::ScriptedTerminal& t, int n) {
    return trimmed(t.text(kMessageTop + 1 + n, kMessageLeft + 4, 45));
}

std::string messageLines(const rt::ScriptedTerminal& t) {
    return messageLine(t, 1) + " / " + messageLine(t, 2) + " / " + messageLine(t, 3);
}

int haltCode(const std::function<void()>& body) {
    try {
        body();
    } catch (const rt::Halt& h) {
        return h.exitCode;
    }
    return -1;
}

}  // namespace kemtest
