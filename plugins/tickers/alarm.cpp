#include "alarm.h"

#include <algorithm>

namespace Tickers {

Alarm::Alarm(const TimeBase& clock, int32_t period, int32_t tickCount, double unitsPerSecond)
    : due_(0),
      period_(period),
      ticksLeft_(tickCount),
      scale_(UnitScale::PerSecond(unitsPerSecond)),
      state_(tickCount != 0 ? AlarmState::Counting : AlarmState::Endless) {
    due_ = SaturatingAdd(clock.Now(scale_), period);
}

bool Alarm::CountOff(int64_t given) {
    // A count made negative finishes at its first tick; it must not wrap round to a
    // large positive one on the way.
    ticksLeft_ = static_cast<int32_t>(std::max<int64_t>(int64_t(ticksLeft_) - given, INT32_MIN));
    if (ticksLeft_ > 0) return false;
    state_ = AlarmState::Finished;
    return true;
}

PollResult Alarm::Poll(const TimeBase& clock) {
    if (state_ == AlarmState::Finished) return AlreadyFinished;
    if (clock.Now(scale_) < due_) return NotDue;
    due_ = SaturatingAdd(due_, period_);
    if (state_ == AlarmState::Counting && CountOff(1)) return LastTick;
    return Tick;
}

PollResult Alarm::TakeDueTicks(const TimeBase& clock) {
    if (state_ == AlarmState::Finished) return AlreadyFinished;
    const int64_t now = clock.Now(scale_);
    if (now < due_) return NotDue;
    // Polling once per tick would read the clock again each time, and ticks that come
    // faster than a poll takes would never let that end.
    const int64_t behind = SaturatingSub(now, due_) / period_;
    int64_t given = SaturatingAdd(behind, 1);
    if (state_ == AlarmState::Counting) given = std::max<int64_t>(1, std::min<int64_t>(given, ticksLeft_));
    int64_t advance;
    if (__builtin_mul_overflow(given, int64_t(period_), &advance)) advance = INT64_MAX;
    due_ = SaturatingAdd(due_, advance);
    if (state_ == AlarmState::Counting && CountOff(given)) return LastTick;
    return Tick;
}

int64_t Alarm::Rephase(const TimeBase& clock) {
    if (state_ == AlarmState::Finished) return 0;
    const int64_t now = clock.Now(scale_);
    const int64_t late = SaturatingSub(now, due_);
    if (late < 0) return 0;
    int64_t dropped = late / period_;
    if (state_ == AlarmState::Counting) {
        if (dropped >= ticksLeft_) {
            state_ = AlarmState::Finished;
            // A ticker made with a negative count has no ticks left to drop.
            dropped = std::max<int32_t>(ticksLeft_, 0);
        }
        ticksLeft_ -= static_cast<int32_t>(dropped);
    }
    due_ = SaturatingAdd(now, period_);
    return dropped;
}

void Alarm::SetPeriod(int32_t period) {
    due_ = SaturatingAdd(due_, int64_t(period) - period_);
    period_ = period;
}

} // namespace Tickers
