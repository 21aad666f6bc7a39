// BrenvikUtil_19's costs against baselines measured in the same run: the interception on
// top of the host's own creation and deletion, the registry against a bare ordered map,
// the walks against a trivial call, and the passes against a direct loop.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <numeric>
#include <random>
#include <vector>

#include "bench_timing.h"
#include "compiled_program.h"
#include "registry.h"
#include "standin.h"
#include "standin_objects.h"

namespace {

using StandIn::BestOf;

// One count is used for the interception timing, the larger registry round, the walks and the
// passes.
constexpr int Objects = 100000;

// Builds the numbers 1 to count in deletion order: 0 ascending, 1 descending, 2 shuffled with a
// fixed seed, so every run and both rounds see the same order; Numbers(4, 1) gives 4, 3, 2, 1.
std::vector<int32_t> Numbers(int count, int order) {
    std::vector<int32_t> v(static_cast<size_t>(count));
    std::iota(v.begin(), v.end(), 1);
    if (order == 1) std::reverse(v.begin(), v.end());
    if (order == 2) std::shuffle(v.begin(), v.end(), std::mt19937(19));
    return v;
}

// Entry{} zeroes all five fields, so each map node carries a payload besides its key.
struct Entry {
    int32_t group, cloneOf, cloneCount, instanceOf, instanceCount;
};

// Every timed body adds its result here, so its work is not thrown away as unused; main's exit
// code depends on it.
volatile int32_t sink = 0;

// Register, place into 10 groups, walk every group and all objects, delete in `order`.
double RegistryRound(int count, const std::vector<int32_t>& removal) {
    // A fresh registry per run, so no run starts from another's state. Group is 1 + n % 10, so
    // objects 1 to 9 go to groups 2 to 10 and object 10 to group 1.
    return BestOf(9, [&] {
        ObjectGroups::Registry r;
        for (int32_t n = 1; n <= count; ++n) r.Register(n);
        for (int32_t n = 1; n <= count; ++n) r.Place(n, 1 + n % 10);
        int32_t sum = 0;
        for (int32_t g = 1; g <= 10; ++g)
            for (int32_t n = r.FirstInGroup(g); n; n = r.NextInGroup(g)) sum += n;
        for (int32_t n = r.FirstObject(); n; n = r.NextObject()) sum += n;
        for (int32_t n : removal) r.Unregister(n);
        // After every number in removal is unregistered, ObjectCount should add nothing.
        sink = sink + sum + r.ObjectCount();
    });
}

// The baseline only inserts and erases, so the registry's placing and walks are part of the ratio.
double MapRound(int count, const std::vector<int32_t>& removal) {
    return BestOf(9, [&] {
        std::map<int32_t, Entry> m;
        for (int32_t n = 1; n <= count; ++n) m.emplace(n, Entry{});
        for (int32_t n : removal) m.erase(n);
        sink = sink + int32_t(m.size());
    });
}

// Kept out of line, and called at 316 through a volatile pointer, so the baseline pays for a real
// indirect call, as the exports fetched by GetProcAddress do.
__attribute__((noinline)) int32_t ReadArray(const int32_t* array, int32_t i) { return array[i]; }

} // namespace

int main() {
    // The plug-in's installation reads objectModule from the core data, so it must be set before
    // ReceiveCoreDataPtr at 271.
    HMODULE objects = GetModuleHandleA("DBProBasic3DDebug.dll");
    StandIn_Core()->objectModule = objects;

    // ---- Hook overhead ----
    auto makeAndDelete = [&] {
        for (int32_t n = 1; n <= Objects; ++n) MakeObject(n);
        for (int32_t n = 1; n <= Objects; ++n) DestroyObject(n);
    };
    // Timed before the plug-in is loaded, so no creation or deletion is intercepted.
    const double unhooked = BestOf(7, makeAndDelete);

    StandIn::CompiledProgram program;
    // A function that only returns 1; at 338 it must come back as function number 1.
    const uint32_t trivial = program.Function(StandIn::X86().MovEax(1));
    program.End();
    StandIn_Core()->programCode = program.start();
    // BrenvikUtil_20 is loaded first because BrenvikUtil_19 lists it as a dependency.
    HMODULE functionPointers = LoadLibraryA("BrenvikUtil_20.dll");
    HMODULE plugin = LoadLibraryA("BrenvikUtil_19.dll");
    if (!functionPointers || !plugin) return 1;
    auto get = [&](const char* name) { return reinterpret_cast<void*>(GetProcAddress(plugin, name)); };
    reinterpret_cast<void (*)(void*)>(get("?ReceiveCoreDataPtr@@YAXPAX@Z"))(StandIn_Core());
    auto objectCount = reinterpret_cast<int32_t (*)()>(get("GetObjectCount"));
    const double hooked = BestOf(7, makeAndDelete);
    MakeObject(1);
    // Passes only if interception works both ways: the hooked round must have unregistered all its
    // objects, and this creation must register exactly one.
    if (objectCount() != 1 || StandIn_ErrorCode() != 0) return 1;
    DestroyObject(1);

    std::printf("### Interception (make and delete %d objects through the stand-in)\n\n", Objects);
    std::printf("| | ns per object | ratio |\n|---|---|---|\n");
    // Each figure is one make plus one delete; 0.05 s over 100000 objects prints 500 ns.
    std::printf("| before installation | %.0f | 1.00 |\n", unhooked * 1e9 / Objects);
    std::printf("| after installation | %.0f | %.2f |\n\n", hooked * 1e9 / Objects, hooked / unhooked);

    // ---- Registry against a bare ordered map ----
    std::printf("### Registry (register, place into 10 groups, walk, delete) against a bare map (insert, erase)\n\n");
    std::printf("| deletion order | objects | registry (ms) | map (ms) | ratio | 100,000 / 10,000: registry | map |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    const char* orders[] = {"ascending", "descending", "random"};
    for (int order = 0; order < 3; ++order) {
        double smallRegistry = 0, smallMap = 0;
        // The 10,000 round runs first, and its times are kept at 298 to divide the 100,000
        // round's; purely linear growth prints 10.0.
        for (int count : {10000, Objects}) {
            const std::vector<int32_t> removal = Numbers(count, order);
            // Both structures delete in the same order.
            const double tRegistry = RegistryRound(count, removal), tMap = MapRound(count, removal);
            std::printf("| %s | %d | %.2f | %.2f | %.2f |", orders[order], count, tRegistry * 1e3, tMap * 1e3, tRegistry / tMap);
            if (count == Objects)
                std::printf(" %.1f | %.1f |\n", tRegistry / smallRegistry, tMap / smallMap);
            else
                std::printf(" | |\n");
            smallRegistry = tRegistry;
            smallMap = tMap;
        }
    }

    // ---- Walks through the exports, against a trivial call ----
    for (int32_t n = 1; n <= Objects; ++n) MakeObject(n);
    // All 100000 creations must have been registered before the walks are timed.
    if (objectCount() != Objects) return 1;
    auto place = reinterpret_cast<void (*)(int32_t, int32_t)>(get("PlaceObjectInGroup"));
    // The same grouping as RegistryRound, placed through the export.
    for (int32_t n = 1; n <= Objects; ++n) place(n, 1 + n % 10);
    auto firstInGroup = reinterpret_cast<int32_t (*)(int32_t)>(get("FirstObjectInGroup"));
    auto nextInGroup = reinterpret_cast<int32_t (*)(int32_t)>(get("NextObjectInGroup"));
    auto firstObject = reinterpret_cast<int32_t (*)()>(get("FirstObject"));
    auto nextObject = reinterpret_cast<int32_t (*)()>(get("NextObject"));
    const std::vector<int32_t> array = Numbers(Objects, 0);
    int32_t (*volatile read)(const int32_t*, int32_t) = &ReadArray;
    const double tRead = BestOf(7, [&] {
        int32_t sum = 0;
        for (int32_t i = 0; i < Objects; ++i) sum += read(array.data(), i);
        sink = sink + sum;
    });
    // Ten first calls plus one next call per object make 100010 calls, so dividing by Objects
    // gives the cost per call.
    const double tNextInGroup = BestOf(7, [&] {
        int32_t sum = 0;
        for (int32_t g = 1; g <= 10; ++g)
            for (int32_t n = firstInGroup(g); n; n = nextInGroup(g)) sum += n;
        sink = sink + sum;
    });
    const double tNextObject = BestOf(7, [&] {
        int32_t sum = 0;
        for (int32_t n = firstObject(); n; n = nextObject()) sum += n;
        sink = sink + sum;
    });
    std::printf("\n### Walks through the exports (%d objects in 10 groups), per call\n\n", Objects);
    std::printf("| call | ns per call | ratio |\n|---|---|---|\n");
    std::printf("| direct call reading an array | %.1f | 1.00 |\n", tRead * 1e9 / Objects);
    std::printf("| NEXT OBJECT IN GROUP | %.1f | %.2f |\n", tNextInGroup * 1e9 / Objects, tNextInGroup / tRead);
    std::printf("| NEXT OBJECT | %.1f | %.2f |\n", tNextObject * 1e9 / Objects, tNextObject / tRead);

    // ---- Passes over all objects, against a direct loop making the same calls ----
    auto byNumber = reinterpret_cast<uint32_t (*)(uint32_t)>(GetProcAddress(functionPointers, "GetFunctionPtrByNumber"));
    if (byNumber(1) != trivial) return 1;
    auto forAll = reinterpret_cast<void (*)(uint32_t)>(get("CallFunctionForAllObjects"));
    auto excludeAllOn = reinterpret_cast<void (*)()>(get("ExcludeAllObjectsOn"));
    using Ten = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    // Read through volatile, so every call is made indirectly and none is folded away.
    Ten volatile function = reinterpret_cast<Ten>(trivial);
    void (*volatile excludeOn)(int) = reinterpret_cast<void (*)(int)>(GetProcAddress(objects, "?ExcludeOn@@YAXH@Z"));
    const double tDirectCalls = BestOf(7, [&] {
        for (int32_t n : array) function(n, n, n, n, n, n, n, n, n, n);
    });
    const double tForAll = BestOf(7, [&] { forAll(trivial); });
    const double tDirectExclude = BestOf(7, [&] {
        StandIn_ClearExclusionLog();
        for (int32_t n : array) excludeOn(n);
    });
    const double tExcludeAll = BestOf(7, [&] {
        // Both exclusion timings clear the log inside the timed body, so both ratios include that
        // cost alike.
        StandIn_ClearExclusionLog();
        excludeAllOn();
    });
    // A host error in any pass fails the run, even though the times were taken.
    if (StandIn_ErrorCode() != 0) return 1;
    std::printf("\n### Passes over %d objects\n\n", Objects);
    std::printf("| pass | command (ms) | direct loop (ms) | ratio |\n|---|---|---|---|\n");
    std::printf("| CALL FUNCTION FOR ALL OBJECTS | %.2f | %.2f | %.2f |\n", tForAll * 1e3, tDirectCalls * 1e3,
                tForAll / tDirectCalls);
    std::printf("| EXCLUDE ALL OBJECTS ON | %.2f | %.2f | %.2f |\n", tExcludeAll * 1e3, tDirectExclude * 1e3,
                tExcludeAll / tDirectExclude);

    // Removes the hooks and releases BrenvikUtil_20 before the process ends.
    reinterpret_cast<void (*)()>(get("?PreDestructor@@YAXXZ"))();
    // Exits with 1 if sink stayed zero.
    return sink == 0;
}
