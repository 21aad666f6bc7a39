// HITIMER, the system timer period, and giving the period back at the end of the run.
#include <windows.h>

#include <mmsystem.h>

#include <cstdint>

#include "clock.h"

namespace Tickers {
namespace {

struct Capabilities {
    bool read = false;
    uint32_t minimum = 0, maximum = 0;
};
Capabilities capabilities;
// The period we asked the system for and have not given back; 0 for none.
uint32_t activePeriod = 0;

// A program asks for the time in the same unit frame after frame; each form of HITIMER
// keeps the last one it was asked for.
UnitScale floatScale = UnitScale::PerSecond(0), dwordScale = UnitScale::PerSecond(0),
          millisecondScale = UnitScale::Milliseconds();

// Read once; a failed query leaves both limits at 0 for the rest of the run.
const Capabilities& Limits() {
    if (!capabilities.read) {
        capabilities.read = true;
        TIMECAPS caps;
        if (timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR) {
            capabilities.minimum = caps.wPeriodMin;
            capabilities.maximum = caps.wPeriodMax;
        }
    }
    return capabilities;
}

} // namespace
} // namespace Tickers

using namespace Tickers;

extern "C" {

// Holds at most one request: the last one is given back before a new one is made, and 0
// only gives it back. Requests must pair, so the value recorded is the one asked for.
void SetResolution(int32_t resolution) {
    if (activePeriod != 0) {
        timeEndPeriod(activePeriod);
        activePeriod = 0;
    }
    if (resolution == 0) return;
    const Capabilities& limits = Limits();
    uint32_t period = static_cast<uint32_t>(resolution);
    if (period < limits.minimum) period = limits.minimum;
    if (period > limits.maximum) period = limits.maximum;
    activePeriod = period;
    timeBeginPeriod(period);  // a refusal changes nothing, and its give-back is refused in turn
}

int32_t GetMinResolution() { return static_cast<int32_t>(Limits().minimum); }
int32_t GetMaxResolution() { return static_cast<int32_t>(Limits().maximum); }

int64_t HiTimerFloat(double unitsPerSecond) {
    floatScale.Resize(unitsPerSecond);
    return timeBase.Now(floatScale);
}

// The dword is taken as signed: 2147483648 and above are negative rates, and give 0.
int64_t HiTimer(uint32_t unitsPerSecond) {
    const auto rate = static_cast<int32_t>(unitsPerSecond);
    if (rate <= 0) return 0;
    dwordScale.Resize(rate);
    return timeBase.Now(dwordScale);
}

// Milliseconds, wrapping to 0 after 4294967295.
uint32_t HiTimerMS() { return static_cast<uint32_t>(timeBase.Now(millisecondScale)); }

// The end of the BASIC program: no period request of ours may outlive it.
void Destructor() { SetResolution(0); }

} // extern "C"
