// The schedule and the time arithmetic natively, on a scripted counter, under the
// undefined-behaviour sanitizer: the 64-bit limits, late polls, resets and counts that
// run out, and ticks that come faster than the clock is read.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "alarm.h"
#include "time_line.h"

namespace {

using namespace Tickers;

// A counter the test sets; it can also move on by a step at every reading.
struct ScriptedCounter {
    static inline int64_t value = 0, step = 0;
    static inline int reads = 0;
    static int64_t Read() {
        ++reads;
        const int64_t v = value;
        value += step;
        return v;
    }
};

// 1000 counts a second, starting far from 0: a millisecond is one count.
class Schedule : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedCounter::value = Start;
        ScriptedCounter::step = 0;
        ScriptedCounter::reads = 0;
    }
    static void At(int64_t ms) { ScriptedCounter::value = Start + ms; }

    static constexpr int64_t Start = int64_t(1) << 40;
    const TimeBase clock{&ScriptedCounter::Read, 1000, Start};
};

constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(TimeLine, ScaledCounts) {
    struct Case {
        int64_t counts, frequency;
        double unitsPerSecond;
        int64_t expected;
    } cases[] = {
        {25000000, 10000000, 1000, 2500},
        {25000000, 10000000, 1, 2},
        {25000000, 10000000, 0.5, 1},
        {-25000000, 10000000, 1, -2},  // toward zero
        {12886363790, 3579545, 1000, 3600000},
        {12886360210, 3579545, 1000, 3599999},
        {25000000, 10000000, 0, 0},
        {25000000, 10000000, -1, 0},
        {25000000, 10000000, NaN, 0},
        {25000000, 0, 1000, 0},  // no time base yet
        {25000000, -5, 1000, 0},
        {100000000, 10000000, 1e18, INT64_MAX},
        {-100000000, 10000000, 1e18, INT64_MIN},
        {1, 10000000, Inf, INT64_MAX},
        {-1, 10000000, Inf, INT64_MIN},
        {0, 10000000, Inf, 0},
        {INT64_MAX, 1, 1, INT64_MAX},  // 2^63 as a double
        {INT64_MIN, 1, 1, INT64_MIN},  // exactly representable
        {INT64_MAX, 1, 1e300, INT64_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScaleCounts(c.counts, c.frequency, c.unitsPerSecond), c.expected)
            << c.counts << " counts at " << c.frequency << " Hz in units of 1/" << c.unitsPerSecond << " s";
    }
    EXPECT_EQ(CountsToMilliseconds(25000000, 10000000), 2500);
    EXPECT_EQ(CountsToMilliseconds((int64_t(1) << 32) * 10000, 10000000), int64_t(1) << 32);
    EXPECT_EQ(CountsToMilliseconds(12886363790, 3579545), 3600000);
    EXPECT_EQ(CountsToMilliseconds(INT64_MAX, 1), INT64_MAX);
    EXPECT_EQ(CountsToMilliseconds(5, 0), 0);
}

TEST(TimeLine, SaturatingArithmetic) {
    struct Case {
        int64_t a, b, sum, difference;
    } cases[] = {
        {1, 2, 3, -1},
        {INT64_MAX, 1, INT64_MAX, INT64_MAX - 1},
        {INT64_MAX, INT64_MAX, INT64_MAX, 0},
        {INT64_MIN, -1, INT64_MIN, INT64_MIN + 1},
        {INT64_MAX, INT64_MIN, -1, INT64_MAX},
        {INT64_MIN, INT64_MAX, -1, INT64_MIN},
        {0, INT64_MIN, INT64_MIN, INT64_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(SaturatingSub(c.a, c.b), c.difference) << c.a << " - " << c.b;
    }
}

TEST_F(Schedule, LatePollsGiveTheMissedTicksOnTheOldSchedule) {
    At(20);
    Alarm alarm(clock, 100, 0, 1000.0);
    EXPECT_EQ(alarm.due(), 120) << "one full period after the make";
    At(119);
    EXPECT_EQ(alarm.Poll(clock), NotDue);
    At(20 + 350);
    EXPECT_EQ(alarm.Poll(clock), Tick);
    EXPECT_EQ(alarm.Poll(clock), Tick);
    EXPECT_EQ(alarm.Poll(clock), Tick);
    EXPECT_EQ(alarm.Poll(clock), NotDue);
    EXPECT_EQ(alarm.due(), 420);
}

TEST_F(Schedule, CountingTickersFinish) {
    struct Case {
        int32_t count;
        int ticks;          // Tick results before the last
        int32_t leftAfter;  // once finished
    } cases[] = {{3, 2, 0}, {1, 0, 0}, {-1, 0, -2}, {INT32_MIN, 0, INT32_MIN}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        At(0);
        Alarm alarm(clock, 100, c.count, 1000.0);
        EXPECT_EQ(alarm.state(), AlarmState::Counting);
        for (int i = 0; i < c.ticks; ++i) {
            At(100 * (i + 1));
            EXPECT_EQ(alarm.Poll(clock), Tick);
        }
        At(100 * (c.ticks + 1));
        EXPECT_EQ(alarm.Poll(clock), LastTick);
        EXPECT_EQ(alarm.ticksLeft(), c.leftAfter);
        EXPECT_EQ(alarm.state(), AlarmState::Finished);
        const int reads = ScriptedCounter::reads;
        EXPECT_EQ(alarm.Poll(clock), AlreadyFinished);
        EXPECT_EQ(alarm.TakeDueTicks(clock), AlreadyFinished);
        EXPECT_EQ(alarm.Rephase(clock), 0);
        EXPECT_EQ(ScriptedCounter::reads, reads);
    }
}

TEST_F(Schedule, TakingTheDueTicksAtOnce) {
    struct Case {
        int32_t count;
        int64_t late;  // past the first due time
        PollResult result;
        int32_t leftAfter;
        int64_t dueAfter;
    } cases[] = {
        {0, 0, Tick, 0, 200},    // only the first
        {0, 250, Tick, 0, 400},  // 350 ms after the make: three
        {5, 250, Tick, 2, 400},
        {3, 250, LastTick, 0, 400},
        {2, 250, LastTick, 0, 300},  // only as many as were left
        {-7, 250, LastTick, -8, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        SCOPED_TRACE(c.late);
        At(0);
        Alarm alarm(clock, 100, c.count, 1000.0);
        At(100 + c.late);
        EXPECT_EQ(alarm.TakeDueTicks(clock), c.result);
        EXPECT_EQ(alarm.ticksLeft(), c.leftAfter);
        EXPECT_EQ(alarm.due(), c.dueAfter);
    }
}

TEST_F(Schedule, Rephase) {
    struct Case {
        int32_t count;
        int64_t now;
        int64_t dropped;
        int32_t leftAfter;
        AlarmState state;
        int64_t dueAfter;
    } cases[] = {
        {0, 50, 0, 0, AlarmState::Endless, 100},  // not due: nothing changes
        {0, 100, 0, 0, AlarmState::Endless, 200},
        {0, 450, 3, 0, AlarmState::Endless, 550},
        {5, 450, 3, 2, AlarmState::Counting, 550},
        {3, 450, 3, 0, AlarmState::Finished, 550},
        {2, 450, 2, 0, AlarmState::Finished, 550},
        {-4, 450, 0, -4, AlarmState::Finished, 550},  // never a negative count of ticks
        {1, 150, 0, 1, AlarmState::Counting, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        SCOPED_TRACE(c.now);
        At(0);
        Alarm alarm(clock, 100, c.count, 1000.0);
        At(c.now);
        EXPECT_EQ(alarm.Rephase(clock), c.dropped);
        EXPECT_EQ(alarm.ticksLeft(), c.leftAfter);
        EXPECT_EQ(alarm.state(), c.state);
        EXPECT_EQ(alarm.due(), c.dueAfter);
    }
}

TEST_F(Schedule, RateChangesMoveTheNextTick) {
    At(0);
    Alarm alarm(clock, 100, 0, 1000.0);
    alarm.SetPeriod(30);
    EXPECT_EQ(alarm.due(), 30);
    alarm.SetPeriod(INT32_MAX);
    EXPECT_EQ(alarm.due(), 30 - 30 + int64_t(INT32_MAX));
    alarm.SetPeriod(1);
    EXPECT_EQ(alarm.due(), 1);
}

// Ticks every count, and every reading of the clock moves it on by two: the result of
// one reading ends the call.
TEST_F(Schedule, TicksFasterThanReadingsStillEnd) {
    At(0);
    Alarm endless(clock, 1, 0, 1000.0);
    Alarm counting(clock, 1, 1000, 1000.0);
    ScriptedCounter::step = 2;
    At(10);
    ScriptedCounter::reads = 0;
    EXPECT_EQ(endless.TakeDueTicks(clock), Tick);
    EXPECT_EQ(counting.TakeDueTicks(clock), Tick);
    EXPECT_EQ(ScriptedCounter::reads, 2);
    EXPECT_EQ(endless.due(), 11);
    EXPECT_EQ(counting.ticksLeft(), 1000 - 12);
}

// A time line at the top of the 64-bit range: tick times stay there instead of
// wrapping round to a time long past.
TEST_F(Schedule, TimesAtTheLimits) {
    const TimeBase fast{&ScriptedCounter::Read, 1, Start};  // 1 count a second
    At(0);
    Alarm alarm(fast, INT32_MAX, 0, 1e300);
    At(1);  // the top of the range in these units
    EXPECT_EQ(alarm.Poll(fast), Tick);
    EXPECT_EQ(alarm.Rephase(fast), 4294967296) << "(2^63 - 1 - 2 periods) / period";
    EXPECT_EQ(alarm.due(), INT64_MAX);
    EXPECT_EQ(alarm.Poll(fast), Tick);
    EXPECT_EQ(alarm.due(), INT64_MAX);
    EXPECT_EQ(alarm.TakeDueTicks(fast), Tick);
    EXPECT_EQ(alarm.due(), INT64_MAX);
    alarm.SetPeriod(1);
    EXPECT_EQ(alarm.due(), INT64_MAX - INT32_MAX + 1);
    // The clock running backwards, say after a restart of the time base.
    At(-5);
    Alarm behind(fast, 10, 3, 1e300);
    EXPECT_EQ(behind.due(), INT64_MIN + 10);
    At(5);
    EXPECT_EQ(behind.Rephase(fast), 3);
    EXPECT_EQ(behind.state(), AlarmState::Finished);
    At(0);
    Alarm counting(fast, INT32_MAX, INT32_MAX, 1e300);
    At(1);
    EXPECT_EQ(counting.TakeDueTicks(fast), LastTick);
    EXPECT_EQ(counting.ticksLeft(), 0);
    EXPECT_EQ(counting.due(), 4611686016279904256) << "every period counted off, no overflow on the way";
}

} // namespace
