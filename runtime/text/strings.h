// String services on UTF-8 text: cutting and padding to a width in cells,
// centring, justifying, upper case, numeric tests and decimal text. The
// caller assigns the result into its Fixed<N>.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/text/fixed.h"

namespace rt {

// Cuts or pads `s` with blanks to exactly `width` cells (see width.h: a wide
// character is never split).
std::string padCut(std::string_view s, std::size_t width);

// Centres the text of `s` (leading and trailing blanks removed) in `width`
// cells; an odd blank goes to the right. Text wider than `width` is cut.
std::string centre(std::string_view s, std::size_t width);

// The text in upper case, character by character (é -> É, ß stays).
std::string upperCase(std::string_view s);

// Moves the text of `s` to the left: leading blanks go to the end.
std::string leftJustify(std::string_view s);

// True when `s`, leading and trailing blanks removed, is a decimal number
// (optional sign, digits, optional fraction).
bool isNumeric(std::string_view s);

// An integer as decimal text, with a leading '-' when negative.
std::string decimal(long long n);

}  // namespace rt
