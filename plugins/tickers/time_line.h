// The plug-in's time line: counter readings turned into whole units of any size, and the
// arithmetic on tick times. Portable, so the schedule can run on a scripted counter.
#pragma once
#include <cstdint>

namespace Tickers {

// Tick times stay at the 64-bit limits instead of wrapping round to a time long past.
int64_t SaturatingAdd(int64_t a, int64_t b);
int64_t SaturatingSub(int64_t a, int64_t b);

// counts / (frequency / unitsPerSecond), each division in double precision, truncated
// toward zero; quotients beyond the 64-bit range give its limits, an undefined one 0.
// 0 when unitsPerSecond is not greater than 0 or there is no frequency yet.
int64_t ScaleCounts(int64_t counts, int64_t frequency, double unitsPerSecond);
// counts / (frequency * 0.001) the same way: whole milliseconds.
int64_t CountsToMilliseconds(int64_t counts, int64_t frequency);

// The performance counter's frequency and its value at the start, and where readings
// come from.
struct TimeBase {
    int64_t (*readCounter)();
    int64_t frequency;
    int64_t start;

    // Counts since the start (a counter that wraps gives the wrapped difference).
    int64_t Elapsed() const {
        return static_cast<int64_t>(static_cast<uint64_t>(readCounter()) - static_cast<uint64_t>(start));
    }
    // Whole units of 1/unitsPerSecond seconds since the start.
    int64_t Now(double unitsPerSecond) const { return ScaleCounts(Elapsed(), frequency, unitsPerSecond); }
};

} // namespace Tickers
