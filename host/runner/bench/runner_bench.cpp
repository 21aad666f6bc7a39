// The interpreter's cost per statement: a 1,000,000-iteration FOR loop calling one
// plug-in function ("FAST LEN" of the strings plug-in), against the same 1,000,000 calls
// of the export made directly from C++, in the same run. The script is parsed and
// compiled once, before the timing.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "compiled_script.h"
#include "host_runtime.h"
#include "plugins.h"

using namespace Runner;

namespace {

constexpr int Iterations = 1000000;

struct Case {
    const char* title;
    const char* script;
};

const Case Cases[] = {
    {"`n = FAST LEN(\"hello\")` in the loop", "FOR i = 1 TO 1000000\n  n = FAST LEN(\"hello\")\nNEXT i\n"},
    {"`n = FAST LEN(a$)` in the loop", "a$ = \"hello\"\nFOR i = 1 TO 1000000\n  n = FAST LEN(a$)\nNEXT i\n"},
    {"`n = SPLIT COUNT()` in the loop", "FOR i = 1 TO 1000000\n  n = SPLIT COUNT()\nNEXT i\n"},
    {"the empty loop", "FOR i = 1 TO 1000000\nNEXT i\n"},
};

// Processor time of this thread, in seconds: the machine may be shared, and time spent
// waiting for a processor is no part of either side. Its tick is coarse, so each
// measurement runs for about a second.
double ThreadSeconds() {
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto ticks = [](const FILETIME& t) { return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime; };
    return double(ticks(kernel) + ticks(user)) * 1e-7;
}

// Seconds per run of `round`, over runs that take at least a second together; the best
// of three such.
template <class F> double PerRun(F&& round) {
    double best = 1e30;
    for (int i = 0; i < 3; ++i) {
        const double start = ThreadSeconds();
        int runs = 0;
        double used;
        do {
            round();
            ++runs;
        } while ((used = ThreadSeconds() - start) < 1.0);
        best = std::min(best, used / runs);
    }
    return best;
}

} // namespace

int main() {
    StandIn::InstallMessageBoxRecorder(stderr);
    Plugins plugins;
    plugins.load({"BrenvikUtil_16.dll"});
    AddBuiltins(plugins.catalogue());
    auto fastLen = reinterpret_cast<int (*)(const char*)>(GetProcAddress(GetModuleHandleA("BrenvikUtil_16.dll"), "FastLen"));
    if (!fastLen) {
        std::fprintf(stderr, "BrenvikUtil_16.dll or its FastLen not found\n");
        return 1;
    }
    plugins.start();
    volatile int sink = 0;
    const double direct = PerRun([&] {
        int (*volatile call)(const char*) = fastLen;  // a real call each time
        for (int i = 1; i <= Iterations; ++i) sink = call("hello");
    });
    std::printf("| 1,000,000 iterations | ns per iteration | ratio to the direct calls |\n|---|---|---|\n");
    std::printf("| `FastLen(\"hello\")` called directly from C++ | %.1f | 1.00 |\n", direct * 1e9 / Iterations);
    for (const Case& c : Cases) {
        PreparedScript script;
        SourceError error;
        if (!script.prepare(c.script, plugins.catalogue(), error)) {
            std::fprintf(stderr, "%s: %s\n", Where(script.source(), error.position).c_str(), error.message.c_str());
            return 1;
        }
        const double seconds = PerRun([&] { script.interpreter().runMain(); });
        std::printf("| %s | %.1f | %.2f |\n", c.title, seconds * 1e9 / Iterations, seconds / direct);
    }
    plugins.stop();
    return sink == 5 ? 0 : 1;
}
