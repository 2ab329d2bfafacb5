// The input the accept loop reads: events queued by pressKey() or pushed back
// by the loop itself come first, then the terminal's. Inside the screen
// services only.
#pragma once

#include "runtime/screen/terminal.h"

namespace rt {

// An event a wait pushed back for the next wait of the same window, to be
// acted on at the control the wait left for. `owner` is that window's
// inside; a plain event has none.
struct Replay {
    const void* owner = nullptr;
    int target = 0;
};

// The next event; `replay` (when given) says whether it was pushed back.
// A wait with a timeout gives kNone when nothing came in `timeoutMs`.
InputEvent nextEvent(Replay* replay = nullptr, int timeoutMs = -1);
// Puts an event at the front, to be read by the next wait.
void pushBackEvent(const InputEvent& e, Replay replay = {});
bool eventQueued();
void clearQueuedEvents();
// How many times the terminal has been read: a wait that did not change it
// ended on queued events alone.
unsigned long terminalReads();

}  // namespace rt
