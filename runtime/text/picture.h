// Display pictures: how a value is laid out on a screen, a row or a report,
// and how typed text is taken back. The pictures in use:
//   sNN              a string of NN characters
//   nN               a number in N characters, right-aligned (n3, n6)
//   d1               a date, mm/dd/yy, from a day number
//   t1               a time, hh:mm, from a time value
//   P...P / p...p    a pattern: '#' is a digit, any other character stands as
//                    it is; 'P' and 'p' only delimit. A trailing 'b' after the
//                    closing delimiter shows blanks when the number is empty
//                    or zero. An empty number is blank in every pattern.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rt {

// The width in characters of the text a picture produces.
std::size_t pictureWidth(std::string_view picture);

// Lays out `value` through `picture`. For a pattern, `value` may be bare
// digits or a text already laid out by a pattern (its digits are taken).
// For d1 and t1 and nN, `value` is a decimal number.
std::string formatPicture(std::string_view value, std::string_view picture);

// Takes the value back out of `text` laid out (or typed) through `picture`:
// the digits of a pattern, the number of nN, d1 and t1, the text of sNN.
std::string deformatPicture(std::string_view text, std::string_view picture);

}  // namespace rt
