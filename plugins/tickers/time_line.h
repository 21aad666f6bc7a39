// The plug-in's time line: counter readings turned into whole units of any size, and the
// arithmetic on tick times. Portable, so the schedule can run on a scripted counter.
#pragma once
#include <cstdint>

namespace Tickers {

// Tick times stay at the 64-bit limits instead of wrapping round to a time long past.
int64_t SaturatingAdd(int64_t a, int64_t b);
int64_t SaturatingSub(int64_t a, int64_t b);

// Counts turned into whole units: counts / (counts per unit), each step in double
// precision, truncated toward zero; quotients beyond the 64-bit range give its limits,
// an undefined one (no time at an infinite rate) 0. The counts per unit are the same for
// every reading, so they are worked out once per counter frequency.
class UnitScale {
public:
    // Units of 1/unitsPerSecond seconds: frequency / unitsPerSecond counts each.
    static UnitScale PerSecond(double unitsPerSecond) { return UnitScale(unitsPerSecond, false); }
    // Milliseconds of frequency * 0.001 counts each.
    static UnitScale Milliseconds() { return UnitScale(1000.0, true); }

    // 0 when the units per second are not greater than 0 or there is no frequency yet.
    int64_t Units(int64_t counts, int64_t frequency);
    double unitsPerSecond() const { return unitsPerSecond_; }
    // Another unit size, for callers that ask in a different one each time.
    void Resize(double unitsPerSecond);

private:
    UnitScale(double unitsPerSecond, bool milliseconds) : unitsPerSecond_(unitsPerSecond), milliseconds_(milliseconds) {}

    double unitsPerSecond_;
    bool milliseconds_;
    int64_t frequency_ = 0;  // the frequency countsPerUnit_ belongs to; 0 for none yet
    double countsPerUnit_ = 0;
};

inline int64_t ScaleCounts(int64_t counts, int64_t frequency, double unitsPerSecond) {
    return UnitScale::PerSecond(unitsPerSecond).Units(counts, frequency);
}
inline int64_t CountsToMilliseconds(int64_t counts, int64_t frequency) {
    return UnitScale::Milliseconds().Units(counts, frequency);
}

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
    // Whole units since the start.
    int64_t Now(UnitScale& scale) const { return scale.Units(Elapsed(), frequency); }
};

} // namespace Tickers
