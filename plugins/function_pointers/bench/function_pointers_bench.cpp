// BrenvikUtil_20's hot paths against what they cost at the least, measured in the same run:
// "CALL FUNCTION PTR" of a trivial BASIC function against calling it directly (and with
// as many argument words copied as the export copies); coroutine switches against bare
// fiber switches; argument-list reads against a plain read through a cursor; and OPEN
// ARGLIST against one heap allocation.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench_timing.h"
#include "compiled_program.h"
#include "standin.h"

namespace {

struct Words20 {
    uint32_t word[20];
};

HMODULE plugin;
template <class F> F Export(const char* name) { return reinterpret_cast<F>(GetProcAddress(plugin, name)); }

void (*hookBody)() = nullptr;
extern "C" void __cdecl Hook(uint32_t) { hookBody(); }

void* mainFiber;
void* rawFiber;
void WINAPI RawPartner(void*) {
    for (;;) SwitchToFiber(mainFiber);
}

void (*switchTo)(int32_t);
void (*nextCoroutine)();
uint32_t (*openArglist)();
uint32_t (*arglistDword)(uint32_t);

__attribute__((noinline)) uint32_t ReadThroughCursor(uint32_t*& cursor) { return *cursor++; }

// Opens a list on its own arguments and reads one, as a BASIC function does: it keeps a
// frame pointer, which OPEN ARGLIST follows.
__attribute__((noinline, optimize("no-omit-frame-pointer"))) uint32_t OpenAndRead(uint32_t value) {
    __asm__ volatile("" : : "r"(value) : "memory");
    return arglistDword(openArglist());
}

__attribute__((noinline)) uint32_t AllocateAndFree() {
    void* volatile p = std::malloc(8);
    std::free(p);
    return 1;
}

void Row(const char* what, double t, double baseline, int n) {
    std::printf("| %s | %.1f | %.1f | %.2f |\n", what, t * 1e9 / n, baseline * 1e9 / n, t / baseline);
}

} // namespace

int main() {
    StandIn::CompiledProgram program;
    const uint32_t trivial = program.Function(StandIn::X86().MovEax(1));
    const uint32_t worker = program.Function(StandIn::X86().CallWithArgument(reinterpret_cast<void*>(&Hook), 0));
    program.End();
    StandIn_Core()->programCode = program.start();
    plugin = LoadLibraryA("BrenvikUtil_20.dll");
    if (!plugin) return 1;
    Export<void (*)(void*)>("?ReceiveCoreDataPtr@@YAXPAX@Z")(StandIn_Core());
    auto count = Export<uint32_t (*)()>("GetFunctionCount");
    auto callPtr = Export<uint32_t (*)(uint32_t, ...)>("CallFunctionPtr");
    auto create = Export<void (*)(int32_t, uint32_t, uint32_t)>("CreateCoroutine");
    auto remove = Export<void (*)(int32_t)>("DeleteCoroutine");
    switchTo = Export<void (*)(int32_t)>("SwitchToCoroutine");
    nextCoroutine = Export<void (*)()>("NextCoroutine");
    openArglist = Export<uint32_t (*)()>("OpenArglist");
    arglistDword = Export<uint32_t (*)(uint32_t)>("Arglist_dword");
    if (count() != 2) return 1;

    volatile uint32_t sink = 0;
    constexpr int calls = 1000000;
    std::printf("| operation (1,000,000 times) | ns each | baseline ns | ratio |\n|---|---|---|---|\n");

    // Calls, with 100 coroutines present.
    hookBody = [] { switchTo(0); };
    for (int32_t n = 1; n <= 100; ++n) create(n, worker, 64);
    uint32_t (*volatile direct)() = reinterpret_cast<uint32_t (*)()>(trivial);
    uint32_t (*volatile copying)(Words20) = reinterpret_cast<uint32_t (*)(Words20)>(trivial);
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
    const double tCall = StandIn::BestOf(7, [&] {
        for (int i = 0; i < calls; ++i) sink = sink + callPtr(trivial, i);
    });
    Row("CALL FUNCTION PTR (20 words, 100 coroutines) / direct call", tCall, tDirect, calls);
    Row("CALL FUNCTION PTR (20 words, 100 coroutines) / direct call + 20 words copied", tCall, tCopying, calls);

    // Switches: SWITCH TO 1 and back, against two raw fibers.
    mainFiber = GetCurrentFiber();
    rawFiber = CreateFiber(64 * 1024, &RawPartner, nullptr);
    const double tRaw = StandIn::BestOf(7, [&] {
        for (int i = 0; i < calls; ++i) SwitchToFiber(rawFiber);
    });
    const double tSwitch = StandIn::BestOf(7, [&] {
        for (int i = 0; i < calls; ++i) switchTo(1);
    });
    Row("SWITCH TO COROUTINE round trip / SwitchToFiber round trip", tSwitch, tRaw, calls);
    // NEXT COROUTINE round trips: 100 coroutines, every one active; then 2 active.
    hookBody = [] {
        for (;;) nextCoroutine();
    };
    for (int32_t n = 1; n <= 100; ++n) remove(n);
    create(1, worker, 64);
    const double tNextTwo = StandIn::BestOf(7, [&] {
        for (int i = 0; i < calls; ++i) nextCoroutine();
    });
    Row("NEXT COROUTINE round trip, 2 coroutines / SwitchToFiber round trip", tNextTwo, tRaw, calls);
    hookBody = [] {};  // these finish at once: created, then inactive
    for (int32_t n = 2; n <= 100; ++n) {
        create(n, worker, 64);
        switchTo(n);
    }
    hookBody = [] {
        for (;;) nextCoroutine();
    };
    const double tNextHundred = StandIn::BestOf(7, [&] {
        for (int i = 0; i < calls; ++i) nextCoroutine();
    });
    Row("NEXT COROUTINE round trip, 100 coroutines of which 2 active / SwitchToFiber round trip", tNextHundred, tRaw,
        calls);

    // Argument lists.
    uint32_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const double tCursor = StandIn::BestOf(7, [&] {
        for (int i = 0; i < calls; ++i) {
            uint32_t* cursor = buffer;
            sink = sink + ReadThroughCursor(cursor);
        }
    });
    const uint32_t list = openArglist();
    auto reset = Export<void (*)(uint32_t)>("ResetArglist");
    const double tRead = StandIn::BestOf(7, [&] {
        for (int i = 0; i < calls; ++i) {
            sink = sink + arglistDword(list);
            if ((i & 7) == 7) reset(list);
        }
    });
    const double tReset = StandIn::BestOf(7, [&] {
        for (int i = 0; i < calls / 8; ++i) reset(list);
    });
    Row("ARGLIST INTEGER / read through a cursor", tRead - tReset, tCursor, calls);
    const double tHeap = StandIn::BestOf(7, [&] {
        for (int i = 0; i < calls; ++i) sink = sink + AllocateAndFree();
    });
    const double tOpen = StandIn::BestOf(7, [&] {
        for (int i = 0; i < calls; ++i) sink = sink + OpenAndRead(i);
    });
    Row("OPEN ARGLIST and one read / malloc and free", tOpen, tHeap, calls);
    return sink == 0;
}
