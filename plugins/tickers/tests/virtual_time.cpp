/*
 * Simulates Windows timing for tests by replacing the performance counter, Sleep and multimedia
 * timer functions with fakes that share the module-level state below. Install points a module's
 * imports at the fakes, and Reset restores the state, which otherwise carries over between tests.
 * Time moves only through Advance, a fixed step on each counter read, or a Sleep. Each
 * timeBeginPeriod and timeEndPeriod call is logged and counted by period, and the smallest
 * outstanding period sets how long a Sleep lasts.
 */
#include "virtual_time.h"

#include <mmsystem.h>

#include <cmath>

#include "host_runtime.h"

namespace VirtualTime {
namespace {

constexpr double DefaultPeriodMs = 15.625;

// The counter runs at 10,000,000 counts per second until Reset sets another frequency.
int64_t frequency = 10000000;
int64_t counter = StartCount;
int64_t step = 0;
int reads = 0;
std::vector<DWORD> sleeps;
bool limitsFail = false;
UINT limitMin = 1, limitMax = 65535;
int limitQueries = 0;
std::vector<std::string> periodLog;
std::map<UINT, int> outstanding;

BOOL WINAPI FakeQueryPerformanceFrequency(LARGE_INTEGER* f) {
    f->QuadPart = frequency;
    return TRUE;
}

BOOL WINAPI FakeQueryPerformanceCounter(LARGE_INTEGER* c) {
    ++reads;
    c->QuadPart = counter;
    // The caller gets the value from before the step, so the first read after Reset returns
    // exactly StartCount.
    counter += step;
    return TRUE;
}

// A sleep ends at the next tick of the system timer that is at least ms away.
void WINAPI FakeSleep(DWORD ms) {
    sleeps.push_back(ms);
    const double period = SystemPeriodMs();
    // With no outstanding request, Sleep(1) gives ceil(1 / 15.625) * 15.625 = 15.625 ms, which
    // adds 156,250 counts at 10,000,000 counts per second. With period 5 outstanding, Sleep(12)
    // gives ceil(2.4) * 5 = 15 ms.
    const double slept = std::ceil(ms / period) * period;
    counter += std::llround(slept * frequency / 1000.0);
}

MMRESULT WINAPI FakeTimeGetDevCaps(TIMECAPS* caps, UINT size) {
    ++limitQueries;
    // A null pointer or a buffer smaller than TIMECAPS is refused the same way as a forced
    // failure, and the query still counts.
    if (limitsFail || !caps || size < sizeof *caps) return TIMERR_NOCANDO;
    caps->wPeriodMin = limitMin;
    caps->wPeriodMax = limitMax;
    return TIMERR_NOERROR;
}

// winmm refuses a period of 0, and an end without a matching begin.
MMRESULT WINAPI FakeTimeBeginPeriod(UINT period) {
    if (period == 0) {
        periodLog.push_back("begin 0 refused");
        return TIMERR_NOCANDO;
    }
    periodLog.push_back("begin " + std::to_string(period));
    ++outstanding[period];
    return TIMERR_NOERROR;
}

MMRESULT WINAPI FakeTimeEndPeriod(UINT period) {
    auto it = outstanding.find(period);
    if (it == outstanding.end()) {
        periodLog.push_back("end " + std::to_string(period) + " refused");
        return TIMERR_NOCANDO;
    }
    periodLog.push_back("end " + std::to_string(period));
    // The entry is erased when its count reaches zero, so SystemPeriodMs only sees periods that
    // still have an open begin.
    if (--it->second == 0) outstanding.erase(it);
    return TIMERR_NOERROR;
}

template <class F> void* Address(F function) { return reinterpret_cast<void*>(function); }

} // namespace

bool Install(HMODULE module) {
    const bool kernel = StandIn::RedirectImports(module, "kernel32.dll",
                                                 {{"QueryPerformanceFrequency", Address(&FakeQueryPerformanceFrequency)},
                                                  {"QueryPerformanceCounter", Address(&FakeQueryPerformanceCounter)},
                                                  {"Sleep", Address(&FakeSleep)}});
    const bool winmm = StandIn::RedirectImports(module, "winmm.dll",
                                                {{"timeGetDevCaps", Address(&FakeTimeGetDevCaps)},
                                                 {"timeBeginPeriod", Address(&FakeTimeBeginPeriod)},
                                                 {"timeEndPeriod", Address(&FakeTimeEndPeriod)}});
    // Both redirections have already run before this line, so a failure in the first does not skip
    // the second.
    return kernel && winmm;
}

void Reset(int64_t f) {
    frequency = f;
    counter = StartCount;
    step = 0;
    reads = 0;
    sleeps.clear();
    limitsFail = false;
    limitMin = 1;
    limitMax = 65535;
    limitQueries = 0;
    periodLog.clear();
    outstanding.clear();
}

void Advance(int64_t counts) { counter += counts; }
void StepOnEveryRead(int64_t counts) { step = counts; }
int64_t Counter() { return counter; }
int64_t Frequency() { return frequency; }
int CounterReads() { return reads; }
const std::vector<DWORD>& Sleeps() { return sleeps; }

void SetTimerLimits(UINT minimum, UINT maximum) {
    limitsFail = false;
    limitMin = minimum;
    limitMax = maximum;
}
void FailTimerLimits() { limitsFail = true; }
int TimerLimitQueries() { return limitQueries; }

const std::vector<std::string>& PeriodLog() { return periodLog; }
// This returns a copy, so later begin and end calls do not change a map the caller already holds.
std::map<UINT, int> OutstandingRequests() { return outstanding; }

// std::map keeps its keys in ascending order, so begin() is the smallest outstanding period.
double SystemPeriodMs() { return outstanding.empty() ? DefaultPeriodMs : double(outstanding.begin()->first); }

} // namespace VirtualTime
