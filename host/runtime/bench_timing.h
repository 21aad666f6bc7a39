// Timing for the benchmark programs: the best of several rounds, in seconds.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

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

// An export the benchmark cannot do without: a missing one ends the run.
template <class F> F RequiredExport(HMODULE module, const char* name) {
    auto f = reinterpret_cast<F>(GetProcAddress(module, name));
    if (!f) {
        std::fprintf(stderr, "missing export %s\n", name);
        std::exit(1);
    }
    return f;
}

// One row of a table of ratios: the export's time and the baseline's, per call.
struct RatioRow {
    const char* what;
    double exported, baseline;
    int calls;
};
inline void PrintRatioRow(const RatioRow& r) {
    std::printf("| %s | %.1f | %.1f | %.2f |\n", r.what, r.exported * 1e9 / r.calls, r.baseline * 1e9 / r.calls,
                r.exported / r.baseline);
}

} // namespace StandIn
