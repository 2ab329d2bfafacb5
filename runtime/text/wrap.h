// Text broken into lines between words, for messages: the message window,
// the error box and the print failures. Lines are measured in cells, so a
// wide character counts two and is never split.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace rt {

// Breaks `text` into lines of at most `cells` cells, between words; a word
// is cut only when it alone is wider than a line. The blanks at a break are
// dropped. With `maxLines` (0: no limit) the text ends with the last word
// that fits on the last line. The bytes of the text are kept as they are.
std::vector<std::string> wrapWords(std::string_view text, std::size_t cells,
                                   std::size_t maxLines = 0);

// The text when it fits in `cells` cells, otherwise its front up to the last
// word that fits: the one line of wrapWords(text, cells, 1).
std::string fitWords(std::string_view text, std::size_t cells);

}  // namespace rt
