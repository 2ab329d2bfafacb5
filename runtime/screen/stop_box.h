// The stop box: a framed window that shows a text of up to a few lines (each
// ended by a line feed and a carriage return, "\n\r"; either alone also ends
// a line) until the user dismisses it with Enter, Esc or a click. The text is
// CP437.
#pragma once

#include <string_view>

namespace rt {

void stopBox(std::string_view text);

}  // namespace rt
