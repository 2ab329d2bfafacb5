/*
 * Serves events from one in-memory queue and reads the terminal only when it is empty. pressKey
 * appends and pushBackEvent prepends, so an event put back is the next one out. nextEvent leaves
 * the key code alone; takeKey and setKeyCode change it.
 */
#include "runtime/screen/accept.h"

#include <deque>

#include "runtime/screen/input_queue.h"
#include "runtime/screen/keys.h"

namespace rt {
namespace {

int gKeyCode = 0;
unsigned long gTerminalReads = 0;

struct Queued {
    InputEvent event;
    Replay replay;
};

std::deque<Queued>& queued() {
    static std::deque<Queued> q;
    return q;
}

}  // namespace

int keyCode() {
    return gKeyCode;
}
void setKeyCode(int code) {
    gKeyCode = code;
}

void pressKey(int code) {
    InputEvent e;
    e.kind = InputEvent::kKey;
    e.key = code;
    queued().push_back({e, {}});
}

InputEvent nextEvent(Replay* replay, int timeoutMs) {
    // Cleared first, so that a terminal event never carries the caller's old replay.
    if (replay) *replay = {};
    if (!queued().empty()) {
        Queued q = queued().front();
        queued().pop_front();
        if (replay) *replay = q.replay;
        return q.event;
    }
    ++gTerminalReads;
    return terminal().next(timeoutMs);
}

unsigned long terminalReads() {
    return gTerminalReads;
}

void pushBackEvent(const InputEvent& e, Replay replay) {
    queued().push_front({e, replay});
}
bool eventQueued() {
    return !queued().empty();
}
void clearQueuedEvents() {
    queued().clear();
}

bool keyWaiting() {
    return !queued().empty() || terminal().keyWaiting();
}

// Events other than keys and mouse codes are dropped on the way; when 0 is returned, the key code
// keeps its old value.
int takeKey() {
    while (keyWaiting()) {
        if (queued().empty()) ++gTerminalReads;
        InputEvent e = queued().empty() ? terminal().next(0) : nextEvent();
        if (e.kind == InputEvent::kKey || e.kind == InputEvent::kMouse) {
            gKeyCode = translateKey(e.key);
            return gKeyCode;
        }
        if (e.kind == InputEvent::kNone) break;
    }
    return 0;
}

int translateKey(int key) {
    return key == kF1Key + 11 ? kDosShellKey : key;
}

}  // namespace rt
