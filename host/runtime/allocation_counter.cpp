/*
 * Counts heap allocations by pointing a module's msvcrt.dll imports of malloc, calloc and realloc
 * at wrappers that bump one file-wide counter before calling the C runtime. The constructor
 * installs the wrappers; the destructor writes the C runtime's own functions back into the same
 * slots.
 */
#include "allocation_counter.h"

#include <windows.h>

#include <cstdlib>

#include "import_hook.h"

namespace StandIn {
namespace {

int allocations = 0;
// Every call adds one, including every realloc whatever its size; frees are not counted, so this
// tallies calls, not live blocks.
void* CountedMalloc(size_t n) { return ++allocations, std::malloc(n); }
void* CountedCalloc(size_t n, size_t m) { return ++allocations, std::calloc(n, m); }
void* CountedRealloc(void* p, size_t n) { return ++allocations, std::realloc(p, n); }

} // namespace

AllocationCounter::AllocationCounter(HINSTANCE__* module) : module_(module) {
    const ImportHookEntry counters[] = {{"malloc", reinterpret_cast<void*>(&CountedMalloc)},
                                        {"calloc", reinterpret_cast<void*>(&CountedCalloc)},
                                        {"realloc", reinterpret_cast<void*>(&CountedRealloc)}};
    HookImportByName(module_, "msvcrt.dll", counters, 3, nullptr, &hooked_);
    // Zeroed after hooking, so a new counter starts at 0 whatever an earlier one left.
    allocations = 0;
}

AllocationCounter::~AllocationCounter() {
    const ImportHookEntry originals[] = {{"malloc", reinterpret_cast<void*>(&std::malloc)},
                                         {"calloc", reinterpret_cast<void*>(&std::calloc)},
                                         {"realloc", reinterpret_cast<void*>(&std::realloc)}};
    HookImportByName(module_, "msvcrt.dll", originals, 3, nullptr, nullptr);
}

int AllocationCounter::count() const { return allocations; }
void AllocationCounter::reset() { allocations = 0; }

} // namespace StandIn
