// Today's date and the time of day, behind a seam so that a test can set the
// clock (and pass midnight).
//   A day number counts days with day 4 being January 1, 1801 (day 1 is
//   December 28, 1800); a time value is hundredths of a second since
//   midnight plus one.
#pragma once

#include <chrono>
#include <functional>

namespace rt {

long today();
long clockTime();

long dayNumber(int year, int month, int day);
void civilDate(long dayNumber, int& year, int& month, int& day);

using ClockSource = std::function<std::chrono::system_clock::time_point()>;
// Replaces the clock (nullptr restores the system clock). Local time is used.
void setClockSource(ClockSource source);

}  // namespace rt
