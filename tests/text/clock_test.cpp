/*
 * Checks day numbers against calendar dates, and today's date and time against instants the tests
 * choose. Day 1 is 1800-12-29, and the time of day counts hundredths of a second from 1 at
 * midnight. setNow() replaces the clock source and the fixture replaces TZ; TearDown() puts both
 * back, so later tests see the real ones.
 */
#include "runtime/text/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// The clock reads local time; pin the zone so that a test's instant is the
// same wall-clock time on every machine.
class Clock : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // Copied, because setenv may invalidate the pointer; the flag tells an unset TZ from an
        // empty one.
        if (tz) savedTz_ = tz, hadTz_ = true;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        rt::setClockSource(nullptr);
        if (hadTz_)
            setenv("TZ", savedTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    static void setNow(int y, int mo, int d, int h, int mi, int s, int ms) {
        std::tm tm{};
        tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d;
        tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
        // timegm reads the fields as UTC whatever TZ says, so a test may change the zone and keep
        // the instant.
        auto t =
            std::chrono::system_clock::from_time_t(timegm(&tm)) + std::chrono::milliseconds(ms);
        rt::setClockSource([t] { return t; });
    }

  private:
    std::string savedTz_;
    bool hadTz_ = false;
};

TEST_F(Clock, DayNumbersAndCalendarDates) {
    struct Case {
        int y, m, d;
        long n;
    } cases[] = {
        {1800, 12, 29, 1},     {1801, 1, 1, 4},     {1900, 2, 28, 36221}, {1900, 3, 1, 36222},
        {1999, 12, 31, 72686}, {2000, 1, 1, 72687}, {2000, 2, 29, 72746}, {2024, 7, 4, 81638},
    };
    // 1900 has no February 29, so March 1 follows the 28th directly (36221, 36222); 2000 has one,
    // 72687 + 31 + 28 = 72746.
    for (const auto& c : cases) {
        EXPECT_EQ(rt::dayNumber(c.y, c.m, c.d), c.n) << c.y << '-' << c.m << '-' << c.d;
        int y, m, d;
        rt::civilDate(c.n, y, m, d);
        EXPECT_EQ((y * 100 + m) * 100 + d, (c.y * 100 + c.m) * 100 + c.d) << c.n;
    }
}

TEST_F(Clock, DatesThatAreNoneGiveZero) {
    EXPECT_EQ(rt::dayNumber(1900, 2, 29), 0);
    EXPECT_EQ(rt::dayNumber(2001, 13, 1), 0);
    EXPECT_EQ(rt::dayNumber(2001, 4, 31), 0);
    EXPECT_EQ(rt::dayNumber(1800, 12, 28), 0);  // before day 1
    EXPECT_EQ(rt::dayNumber(100000, 1, 1), 0);
    // Started at 1 so that outputs left untouched would fail.
    int y = 1, m = 1, d = 1;
    rt::civilDate(0, y, m, d);
    EXPECT_EQ(y + m + d, 0);
    rt::civilDate(1L << 40, y, m, d);
    EXPECT_EQ(y + m + d, 0);
}

TEST_F(Clock, SeamSetsTodayAndTimeAcrossMidnight) {
    setNow(2000, 2, 28, 23, 59, 59, 990);
    EXPECT_EQ(rt::today(), 72745);
    // 8639999 hundredths have passed since midnight, plus 1.
    EXPECT_EQ(rt::clockTime(), 8640000);  // the day's last hundredth
    setNow(2000, 2, 29, 0, 0, 0, 0);
    EXPECT_EQ(rt::today(), 72746);
    EXPECT_EQ(rt::clockTime(), 1);
    setNow(2024, 7, 4, 12, 30, 15, 250);
    // 45015 seconds and 25 hundredths, plus 1: 4501526.
    EXPECT_EQ(rt::clockTime(), ((12 * 60 + 30) * 60 + 15) * 100L + 25 + 1);
}

TEST_F(Clock, LocalTimeIsUsed) {
    setenv("TZ", "EST5", 1);  // five hours behind, no summer time
    tzset();
    setNow(2000, 3, 1, 3, 0, 0, 0);  // 03:00 UTC is 22:00 the evening before
    // Still February 29 in that zone, though March 1 in UTC.
    EXPECT_EQ(rt::today(), 72746);
    EXPECT_EQ(rt::clockTime(), 22 * 360000L + 1);
}

TEST_F(Clock, NullSourceRestoresTheSystemClock) {
    setNow(1999, 12, 31, 0, 0, 0, 0);
    rt::setClockSource(nullptr);
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    long expected = rt::dayNumber(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    long got = rt::today();
    EXPECT_TRUE(got == expected || got == expected + 1) << got;  // midnight may pass
}

}  // namespace
