// "CALL FUNCTION PTR" of a trivial BASIC function against calling it directly, and
// against a direct call that also copies as many argument words as the export does.
#include <windows.h>

#include <algorithm>
#include <cstdio>

#include "compiled_program.h"
#include "bench_timing.h"
#include "standin.h"

namespace {

struct Words20 {
    uint32_t word[20];
};

} // namespace

int main() {
    StandIn::CompiledProgram program;
    const uint32_t trivial = program.Function(StandIn::X86().MovEax(1));
    program.End();
    StandIn_Core()->programCode = program.start();
    HMODULE plugin = LoadLibraryA("BrenvikUtil_20.dll");
    if (!plugin) return 1;
    auto count = reinterpret_cast<uint32_t (*)()>(GetProcAddress(plugin, "GetFunctionCount"));
    auto callPtr = reinterpret_cast<uint32_t (*)(uint32_t, ...)>(GetProcAddress(plugin, "CallFunctionPtr"));
    if (count() != 1) return 1;

    constexpr int calls = 1000000;
    uint32_t (*volatile direct)() = reinterpret_cast<uint32_t (*)()>(trivial);
    uint32_t (*volatile copying)(Words20) = reinterpret_cast<uint32_t (*)(Words20)>(trivial);
    volatile uint32_t sink = 0;
    Words20 words{};
    const double tDirect = StandIn::BestOf(7, [&] {
        for (int i = 0; i < calls; ++i) sink = sink + direct();
    });
    const double tCopying = StandIn::BestOf(7, [&] {
        for (int i = 0; i < calls; ++i) {
            words.word[0] = i;
            sink = sink + copying(words);
        }
    });
    const double tExport = StandIn::BestOf(7, [&] {
        for (int i = 0; i < calls; ++i) sink = sink + callPtr(trivial, i);
    });
    std::printf("| call (1,000,000 times) | ns per call | ratio to direct | ratio to direct + copy |\n");
    std::printf("|---|---|---|---|\n");
    std::printf("| direct call | %.1f | 1.00 | |\n", tDirect * 1e9 / calls);
    std::printf("| direct call, 20 words copied | %.1f | %.2f | 1.00 |\n", tCopying * 1e9 / calls, tCopying / tDirect);
    std::printf("| CALL FUNCTION PTR (8 buffer, 20 argument words) | %.1f | %.2f | %.2f |\n", tExport * 1e9 / calls,
                tExport / tDirect, tExport / tCopying);
    return sink == 0;
}
