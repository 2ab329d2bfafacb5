// Display pictures: how a value is laid out on a screen, a row or a report,
// and how typed text is taken back. The pictures in use:
//   sNN              a string of NN characters
//   nN               a whole number in N characters, right-aligned (n3, n6);
//                    a number too wide for N shows as N '#' characters
//   d1               a date, mm/dd/yy, from a day number (clock.h); day 0
//                    (no date) shows as blanks
//   t1               a time, hh:mm, from a time value (clock.h); 0 (no time)
//                    shows as blanks
//   P...P / p...p    a pattern: '#' is a digit, any other character stands as
//                    it is; 'P' and 'p' only delimit. A trailing 'b' after the
//                    closing delimiter shows blanks when the number is zero.
//
// The digits of a pattern are one number, so they are right-aligned:
// "5551234" through "P(###) ###-####P" is "(000) 555-1234". A value with more
// digits than the pattern holds keeps its rightmost ones (a leading country
// prefix "1" drops off a phone number). An empty number, a value without a
// single digit, is blank in every pattern: a phone nobody typed never shows
// as "(000) 000-0000". Characters other than digits in a value are ignored,
// so a text already laid out by any pattern gives its digits; one laid out by
// the very same pattern gives the digits of its '#' cells only.
//
// A picture that is none of these (or empty) leaves text as it is and has
// width 0.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace rt {

// The width in characters of the text a picture produces.
std::size_t pictureWidth(std::string_view picture);

// Lays out `value` through `picture`: always exactly pictureWidth characters
// for a known picture. For a pattern, `value` may be bare digits or a text
// laid out by a pattern. For nN, d1 and t1, `value` is a decimal number.
std::string formatPicture(std::string_view value, std::string_view picture);

// Takes the value back out of `text` laid out (or typed) through `picture`:
// the digits of a pattern as they stand, leading zeros included ("" when
// there are none); the decimal number of nN; the day number of d1 and the
// time value of t1 ("" when the text is blank or not a real date or time;
// a two-digit year 00 to 49 is 2000 to 2049, 50 to 99 is 1950 to 1999, and a
// four-digit year is taken as it is); the text itself for sNN.
std::string deformatPicture(std::string_view text, std::string_view picture);

// What an entry field may type into each cell of a picture's text: "" when
// any character goes anywhere (sNN and unknown pictures), otherwise
// pictureWidth characters in which '#' marks a cell that takes only a digit
// and every other character is a literal that stands fixed in its cell.
// "P(###) ###-####P" gives "(###) ###-####", d1 "##/##/##", n3 "###".
// An entry field shows the literals as soon as one digit is typed, lets the
// cursor skip them, and on leaving stores formatPicture(deformatPicture(...)).
std::string pictureMask(std::string_view picture);

}  // namespace rt
