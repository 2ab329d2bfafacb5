/*
 * Turns a clock reading into a day number and a time value, and converts day numbers to and from
 * calendar dates. Each reading goes through now, which asks the replaceable source if one is set,
 * and then through localNow, which splits it into local fields. today passes those fields to
 * dayNumber, so the current date follows the same range rules as any other.
 */
#include "runtime/text/clock.h"

#include <ctime>

namespace rt {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

ClockSource& source() {
    static ClockSource s;
    return s;
}

std::chrono::system_clock::time_point now() {
    return source() ? source()() : std::chrono::system_clock::now();
}

// The broken-down local time of now, with the hundredths of its second.
std::tm localNow(long& hundredths) {
    auto t = now();
    // floor, unlike a plain cast, also rounds down for times before 1970, so the remainder lies
    // between 0 and 999 ms; 987 ms gives 98 hundredths.
    auto secs = std::chrono::floor<std::chrono::seconds>(t);
    hundredths = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(t - secs).count() / 10);
    std::time_t tt = std::chrono::system_clock::to_time_t(secs);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return tm;
}

// Day 0, the day before day 1: January 1, 1801 is day 4.
const sys_days kDayZero =
    sys_days{year_month_day{std::chrono::year{1800}, std::chrono::month{12}, std::chrono::day{28}}};

// Dates run to the end of the year 9999, as four-digit years do.
constexpr int kLastYear = 9999;
const long kLastDay =
    static_cast<long>((sys_days{year_month_day{std::chrono::year{kLastYear}, std::chrono::month{12},
                                               std::chrono::day{31}}} -
                       kDayZero)
                          .count());

}  // namespace

long today() {
    long hundredths;
    std::tm tm = localNow(hundredths);
    return dayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

long clockTime() {
    long hundredths;
    std::tm tm = localNow(hundredths);
    // A leap second (tm_sec 60) stays within the day's last second.
    long sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    // At 23:59:59.99 this is 86399 * 100 + 99 + 1 = 8640000; the added one keeps midnight apart
    // from 0.
    return ((tm.tm_hour * 60L + tm.tm_min) * 60 + sec) * 100 + hundredths + 1;
}

long dayNumber(int year, int month, int day) {
    if (year < 1800 || year > kLastYear || month < 1 || month > 12 || day < 1 || day > 31) return 0;
    year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                       std::chrono::day{static_cast<unsigned>(day)}};
    // The checks above let through dates such as April 31 or February 29, 1900, which ok rejects.
    if (!ymd.ok()) return 0;
    long n = static_cast<long>((sys_days{ymd} - kDayZero).count());
    // December 28, 1800 counts as 0 and earlier days as negative; both become the "no date" value.
    return n >= 1 ? n : 0;
}

void civilDate(long dayNumber, int& year, int& month, int& day) {
    year = month = day = 0;
    if (dayNumber < 1 || dayNumber > kLastDay) return;
    year_month_day ymd{kDayZero + days{dayNumber}};
    if (!ymd.ok()) return;
    year = static_cast<int>(ymd.year());
    month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    day = static_cast<int>(static_cast<unsigned>(ymd.day()));
}

void setClockSource(ClockSource s) {
    source() = std::move(s);
}

}  // namespace rt
