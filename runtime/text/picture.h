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
// A text laid out by the very same pattern (its literals in place, a digit
// or a blank in each '#' cell) shows as it stands, so a number typed in part
// shows as typed. Other values give their digits (other characters are
// ignored), and no digit is ever made up: digits that exactly fill the
// pattern's first groups fill them from the left ("44308" through
// "P#####-####P" is "44308-    "), any other count stands right-aligned like
// a number ("5551234" through "P(###) ###-####P" is "(   ) 555-1234"). A
// value with more digits than the pattern holds keeps its rightmost ones (a
// leading country prefix "1" drops off a phone number). An empty number, a
// value without a single digit, is blank in every pattern: a phone nobody
// typed never shows as "(000) 000-0000".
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

// Whether a pattern's text is complete: empty, filled in every digit cell,
// or, where the pattern has a short form of `shortDigits` digits (a zip code
// of five), filled in exactly its first `shortDigits` digit cells with the
// rest blank. Every text is complete for a picture that is not a pattern.
bool patternComplete(std::string_view text, std::string_view picture,
                     std::size_t shortDigits = 0);

// A stored pattern text as reports and cards print it: without the digit
// cells left blank at its end and the literals among them ("44308-    " is
// "44308"). A text not laid out by the pattern prints as it is stored,
// trailing blanks removed.
std::string patternPrinted(std::string_view text, std::string_view picture);

// What an entry field may type into each cell of a picture's text: "" when
// any character goes anywhere (sNN and unknown pictures), otherwise
// pictureWidth characters in which '#' marks a cell that takes only a digit
// and every other character is a literal that stands fixed in its cell.
// "P(###) ###-####P" gives "(###) ###-####", d1 "##/##/##", n3 "###".
// An entry field shows the literals as soon as one digit is typed, lets the
// cursor skip them, and on leaving stores formatPicture(deformatPicture(...)).
std::string pictureMask(std::string_view picture);

}  // namespace rt
