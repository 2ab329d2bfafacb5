// The input the accept loop reads: events queued by pressKey() or pushed back
// by the loop itself come first, then the terminal's. Inside the screen
// services only.
#pragma once

#include "runtime/screen/terminal.h"

namespace rt {

InputEvent nextEvent();
// Puts an event at the front, to be read by the next wait.
void pushBackEvent(const InputEvent& e);
bool eventQueued();
void clearQueuedEvents();

}  // namespace rt
