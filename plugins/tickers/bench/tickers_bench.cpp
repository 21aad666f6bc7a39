// Cost of a TICKER poll and of the HITIMER forms through the exports, against a bare
// QueryPerformanceCounter in the same run; and, for information, how late NICE WAIT FOR
// TICKER returns for a 10 ms ticker with the default system timer period and with 1 ms.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "bench_timing.h"
#include "standin.h"

namespace {

// Short rounds, each subject in turn, many times over: on a shared machine the best
// round of each is the one least disturbed, and all of them had the same chances.
constexpr int Calls = 100000;
constexpr int Rounds = 40;


volatile int64_t sink;

struct Subject {
    const char* what;
    std::function<int64_t()> call;
    double best = 1e30;  // ns per call
};

// Times `Calls` calls of each subject per round, the subjects interleaved.
void Measure(std::vector<Subject>& subjects) {
    for (int round = 0; round < Rounds; ++round)
        for (Subject& s : subjects) {
            // The call is a plain function pointer call, as in the compiled program.
            const double seconds = StandIn::BestOf(1, [&] {
                int64_t sum = 0;
                for (int i = 0; i < Calls; ++i) sum += s.call();
                sink = sum;
            });
            s.best = std::min(s.best, seconds * 1e9 / Calls);
        }
}

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * values.size()))];
}

} // namespace

int main() {
    HMODULE plugin = LoadLibraryA("BrenvikUtil_02.dll");
    if (!plugin) {
        std::fprintf(stderr, "BrenvikUtil_02.dll not found\n");
        return 1;
    }
    StandIn::RequiredExport<void (*)(void*)>(plugin, "?ReceiveCoreDataPtr@@YAXPAX@Z")(StandIn_Core());
    const auto makeInfinite = StandIn::RequiredExport<void (*)(int32_t, int32_t)>(plugin, "MakeTickerInfinite");
    const auto makeFrequency = StandIn::RequiredExport<void (*)(int32_t, float)>(plugin, "MakeFrequencyTickerInfinite");
    const auto deleteTicker = StandIn::RequiredExport<void (*)(int32_t)>(plugin, "DeleteTicker");
    const auto ticker = StandIn::RequiredExport<int32_t (*)(int32_t)>(plugin, "Ticker");
    const auto niceWait = StandIn::RequiredExport<int32_t (*)(int32_t)>(plugin, "NiceWaitForTicker");
    const auto setResolution = StandIn::RequiredExport<void (*)(int32_t)>(plugin, "SetResolution");
    const auto hiTimer = StandIn::RequiredExport<int64_t (*)(uint32_t)>(plugin, "HiTimer");
    const auto hiTimerFloat = StandIn::RequiredExport<int64_t (*)(double)>(plugin, "HiTimerFloat");
    const auto hiTimerMS = StandIn::RequiredExport<uint32_t (*)()>(plugin, "HiTimerMS");

    // A ticker an hour away is never due; one at 1 GHz always is (a poll takes longer
    // than a tick, and each poll gives one).
    makeInfinite(1, 3600000);
    makeFrequency(2, 1e9f);
    // A few tickers besides, as a game would have.
    for (int32_t n = 3; n <= 10; ++n) makeInfinite(n, 1000 * n);

    std::vector<Subject> subjects = {
        {"QueryPerformanceCounter",
         [] {
             LARGE_INTEGER c;
             QueryPerformanceCounter(&c);
             return c.QuadPart;
         }},
        {"TICKER, not due", [&] { return ticker(1); }},
        {"TICKER, due", [&] { return ticker(2); }},
        {"HITIMER(1000) (dword)", [&] { return hiTimer(1000); }},
        {"HITIMER(1000.0) (double float)", [&] { return hiTimerFloat(1000.0); }},
        {"HITIMER()", [&] { return int64_t(hiTimerMS()); }},
    };
    Measure(subjects);
    const double bare = subjects[0].best;
    std::printf("| call (best of %d rounds of %d, interleaved) | ns per call | ratio to QueryPerformanceCounter |\n",
                Rounds, Calls);
    std::printf("|---|---|---|\n");
    for (const Subject& s : subjects) std::printf("| %s | %.1f | %.2f |\n", s.what, s.best, s.best / bare);
    if (ticker(2) != 1) std::printf("\nthe 1 GHz ticker was not due\n");

    // How late NICE WAIT FOR TICKER returns after each tick's due time.
    std::printf("\n| NICE WAIT FOR TICKER, 10 ms ticker, 200 ticks | median late (ms) | 99th percentile (ms) |\n");
    std::printf("|---|---|---|\n");
    for (int32_t resolution : {0, 1}) {
        setResolution(resolution);
        int64_t made;
        do {  // made within one millisecond, so the due times are known exactly
            deleteTicker(20);
            made = hiTimer(1000);
            makeInfinite(20, 10);
        } while (hiTimer(1000) != made);
        std::vector<double> late;
        for (int k = 1; k <= 200; ++k) {
            niceWait(20);
            late.push_back(double(hiTimerFloat(1e6)) / 1000.0 - double(made + 10 * k));
        }
        std::printf("| %s | %.2f | %.2f |\n", resolution ? "SET TIMER RESOLUTION 1" : "default period",
                    Percentile(late, 0.5), Percentile(late, 0.99));
    }
    setResolution(0);
    return 0;
}
