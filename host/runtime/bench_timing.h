// Timing for the benchmark programs: the best of several rounds, in seconds.
#pragma once
#include <windows.h>

#include <algorithm>

namespace StandIn {

inline double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

template <class F> double BestOf(int rounds, F&& round) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const double start = Now();
        round();
        best = std::min(best, Now() - start);
    }
    return best;
}

} // namespace StandIn
