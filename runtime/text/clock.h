// Today's date and the time of day, behind a seam so that a test can set the
// clock (and pass midnight). Both are read in local time.
//   A day number counts days with day 4 being January 1, 1801 (day 1 is
//   December 29, 1800); 0 means no date. A time value is hundredths of a
//   second since midnight plus one (1 is midnight, 8640000 the last
//   hundredth of the day); 0 means no time.
#pragma once

#include <chrono>
#include <functional>

namespace rt {

// Today's day number and the time value of now, from the clock source.
long today();
long clockTime();

// The day number of a calendar date; 0 when the date is not a real one or
// lies before day 1.
long dayNumber(int year, int month, int day);
// The calendar date of a day number; all three 0 when the number is below 1.
void civilDate(long dayNumber, int& year, int& month, int& day);

using ClockSource = std::function<std::chrono::system_clock::time_point()>;
// Replaces the clock (nullptr restores the system clock).
void setClockSource(ClockSource source);

}  // namespace rt
