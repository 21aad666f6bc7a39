// The time base and the host's start-up call.
#include "clock.h"

#include <windows.h>

namespace Tickers {

namespace {

int64_t ReadCounter() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

TimeBase Started() {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency)) frequency.QuadPart = 0;
    return TimeBase{&ReadCounter, frequency.QuadPart, ReadCounter()};
}

} // namespace

TimeBase timeBase = Started();

void StartClock() { timeBase = Started(); }

} // namespace Tickers

// All times are measured from the start of the BASIC program; the core record itself is
// not needed here.
extern "C" void ReceiveCoreDataPtr(void*) { Tickers::StartClock(); }
