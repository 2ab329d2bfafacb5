// The window of a screen's keys that F1 opens: the keys of the table, each
// with what it does, framed over the middle of the screen, until Esc or F1
// closes it. What lay beneath is put back and the cursor is left where it
// was; nothing else of the screen changes.
#pragma once

#include <span>

#include "runtime/screen/screen_decl.h"

namespace rt {

void showKeyHelp(std::span<const KeyHelp> keys);

}  // namespace rt
