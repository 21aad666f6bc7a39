// One ticker's schedule: tick times on an absolute time line in the ticker's own units, so
// a late poll never shifts the ticks after it.
#pragma once
#include <cstdint>

#include "time_line.h"

namespace Tickers {

// What a poll gives.
enum PollResult : int32_t {
    NotDue = 0,           // no tick is due yet
    Tick = 1,             // a tick was due and is given; more follow
    LastTick = 2,         // the ticker's last tick is given; it is finished now
    AlreadyFinished = 3,  // no tick: the ticker had finished before
};

enum class AlarmState : int32_t { Endless = 0, Counting = 1, Finished = 2 };

class Alarm {
public:
    // The first tick comes one full period after now. A tick count of 0 makes the ticker
    // endless; any other count, negative ones included, makes it count down.
    Alarm(const TimeBase& clock, int32_t period, int32_t tickCount, double unitsPerSecond);

    // Gives at most one tick; the schedule moves on by exactly one period, however late.
    PollResult Poll(const TimeBase& clock);
    // Gives every tick that is due, from one reading of the clock, as one result: Tick, or
    // LastTick when the ticker's last tick was among them.
    PollResult TakeDueTicks(const TimeBase& clock);
    // Drops the ticks that are due and starts the period afresh from now. The number of
    // whole periods the ticker was behind (counted off a counting ticker), 0 when no tick
    // was due.
    int64_t Rephase(const TimeBase& clock);
    // The next tick moves by the change, so it comes period units after the last one.
    void SetPeriod(int32_t period);

    int64_t due() const { return due_; }
    int32_t period() const { return period_; }
    int32_t ticksLeft() const { return ticksLeft_; }
    double unitsPerSecond() const { return scale_.unitsPerSecond(); }
    AlarmState state() const { return state_; }

private:
    // Counts `given` ticks off a counting ticker; true when that finished it.
    bool CountOff(int64_t given);

    int64_t due_;
    int32_t period_;
    int32_t ticksLeft_;
    UnitScale scale_;
    AlarmState state_;
};

} // namespace Tickers
