// A virtual clock for BrenvikUtil_02: stand-ins for the counter, Sleep and the multimedia
// timer functions it imports, so tests decide what time it is and see every sleep and
// every timer period request. Nothing waits for real.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VirtualTime {

constexpr int64_t StartCount = int64_t(1) << 40;  // far from 0, so a reading used without
                                                  // subtracting the start shows

// Points the module's imports of QueryPerformanceFrequency, QueryPerformanceCounter,
// Sleep, timeGetDevCaps, timeBeginPeriod and timeEndPeriod at the stand-ins. False when
// one of them was not redirected.
bool Install(HMODULE module);

// A fresh clock: the frequency given, the counter at StartCount and still, the default
// system period, timer limits (1, 65535), no requests, nothing counted.
void Reset(int64_t frequency);

// Time moves only when told: by a number of counts, on every counter reading by a fixed
// step, and on every Sleep by the system period.
void Advance(int64_t counts);
void StepOnEveryRead(int64_t counts);
int64_t Counter();
int64_t Frequency();
int CounterReads();

// The arguments of every Sleep call, in order.
const std::vector<DWORD>& Sleeps();

// timeGetDevCaps answers with these limits, or fails; how often it was asked.
void SetTimerLimits(UINT minimum, UINT maximum);
void FailTimerLimits();
int TimerLimitQueries();

// Every timeBeginPeriod and timeEndPeriod call in order, as "begin 5" or "end 5", with
// " refused" when the stand-in answered TIMERR_NOCANDO; and the requests still
// outstanding, by period.
const std::vector<std::string>& PeriodLog();
std::map<UINT, int> OutstandingRequests();

// The length of a sleep: the smallest outstanding period, or 15.625 ms without one.
double SystemPeriodMs();

} // namespace VirtualTime
