// Coroutines: Windows fibers on the host's thread, numbered 1 ... 4096, with the host's
// own flow as coroutine 0. Control moves only at explicit switches.
// A suspended coroutine may be deleted, which drops its stack without unwinding, so no
// plug-in frame keeps an owning object alive across a switch.
#include <windows.h>

#include <algorithm>
#include <map>
#include <vector>

#include "coroutine_rules.h"
#include "coroutines.h"
#include "errors.h"
#include "functions.h"
#include "host_link.h"
#include "pool_commands.h"

extern "C" void CallCoroutineEntry(uint32_t entry);  // call.S

namespace Coroutines {

void Add(int32_t number, void* fiber, uint32_t entry);

namespace {

constexpr int32_t HighestNumber = 4096;

std::map<int32_t, Record> table;
std::map<void*, int32_t> fiberIndex;
// For the commands' lookups by number, and for NEXT COROUTINE's walk, which skips the
// inactive ones at once: the records by number, and the active numbers in order (room
// for all of them is made at load, so keeping them never allocates).
Record* byNumber[HighestNumber + 1];
std::vector<int32_t> activeNumbers = [] {
    std::vector<int32_t> v;
    v.reserve(HighestNumber + 1);
    return v;
}();
void* mainFiber = nullptr;
bool started = false;
bool convertedHere = false;  // start-up made the thread a fiber, unload makes it a thread again
NumberPool pool(HighestNumber);

// The call path asks for the running coroutine's record on every call: the answer for
// the last fiber asked about is kept until the table changes.
struct {
    bool valid = false;
    void* fiber = nullptr;
    Record* record = nullptr;
} cache;

// The fiber running on this thread (the fiber field of the thread block).
void* CurrentFiber() {
    void* fiber;
    __asm__ volatile("movl %%fs:0x10, %0" : "=r"(fiber));
    return fiber;
}

void Forget() { cache.valid = false; }

// The thread becomes a fiber, coroutine 0. A thread that is a fiber already (made so by
// the host, a test, or an earlier load of this library) keeps its fiber as coroutine 0.
void StartUp() {
    if (started) return;
    void* fiber = ConvertThreadToFiber(nullptr);
    if (fiber)
        convertedHere = true;
    else if (GetLastError() == ERROR_ALREADY_FIBER)
        fiber = CurrentFiber();
    if (!fiber) return;
    started = true;
    mainFiber = fiber;
    Add(0, fiber, 0);
}

Record* Find(int32_t number) { return number >= 0 && number <= HighestNumber ? byNumber[number] : nullptr; }

void SetActive(int32_t number, Record& r, bool active) {
    r.active = active;
    auto at = std::lower_bound(activeNumbers.begin(), activeNumbers.end(), number);
    const bool listed = at != activeNumbers.end() && *at == number;
    if (active && !listed) activeNumbers.insert(at, number);
    if (!active && listed) activeNumbers.erase(at);
}

int32_t RunningNumber() {
    if (!started) return -1;
    auto it = fiberIndex.find(CurrentFiber());
    return it == fiberIndex.end() ? -1 : it->second;
}

// The error switch: the report, then control to coroutine 0 (the host's own flow). In
// coroutine 0 itself, or before start-up, execution simply goes on.
template <class... Args> void Fail(const char* format, Args... args) {
    ReportError(format, args...);
    if (started && CurrentFiber() != mainFiber) SwitchToFiber(mainFiber);
}

void SwitchTo(void* fiber) {
    // Switching to the running fiber itself is left undefined by Windows: just go on.
    if (fiber != CurrentFiber()) SwitchToFiber(fiber);
}

void FreeLists(Record& r) {
    for (Arglist* list : r.arglists) Arglists::Free(list);
    r.arglists.clear();
}

// Every created coroutine's fiber runs this; it never returns (a returning fiber would
// end the thread).
void WINAPI FiberStart(void* parameter) {
    const uint32_t entry = reinterpret_cast<uint32_t>(parameter);
    const int32_t number = RunningNumber();
    for (;;) {
        CallCoroutineEntry(entry);
        Record* r = Find(number);  // a deleted coroutine never runs again, so it is there
        FreeLists(*r);
        if (r->endState == 1) continue;
        SetActive(number, *r, false);
        do SwitchToFiber(mainFiber);
        while (!Find(number)->active);
    }
}

void Create(int32_t number, uint32_t address, uint32_t kilobytes) {
    StartUp();
    if (!Functions::IsValid(address)) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"  // "%08p": eight upper-case digits in the C runtime's printf
        return Fail("Attempting to call unvalidated function address: %08p", reinterpret_cast<void*>(address));
#pragma GCC diagnostic pop
    }
    // 0 is in the table as the host's flow; asking to create it is an illegal number.
    if (number == 0) return Fail("Illegal Coroutine ID %d", number);
    if (Find(number)) return Fail("Coroutine %d already exists", number);
    if (number < 1 || number > HighestNumber) return Fail("Illegal Coroutine ID %d", number);
    if (!started) {
        ReportError("Coroutines cannot run: the thread could not be made a fiber");
        return;
    }
    const uint32_t bytes = StackBytes(kilobytes);
    // The size is what the stack may grow to; only a little of it is committed at once.
    void* fiber = bytes ? CreateFiberEx(16 * 1024, bytes, 0, &FiberStart, reinterpret_cast<void*>(address)) : nullptr;
    if (fiber) {
        try {
            Add(number, fiber, address);
            return;
        } catch (...) {  // no memory for its record
            DeleteFiber(fiber);
        }
    }
    Fail("Failed to reserve enough stack memory for coroutine %d", number);
}

void CreateNamed(int32_t number, const char* name, uint32_t kilobytes) {
    Functions::DiscoverOnce();
    const uint32_t address = Functions::AddressOfName(name);
    if (!address) {
        ReportError("Attempting to call unknown function name: %s", ArgText(name));
        return;
    }
    Create(number, address, kilobytes);
}

// Deletes the coroutines' fibers and stacks when the library is unloaded, so that a
// process that loads the plug-in again and again does not run out of address space. The
// running fiber cannot be deleted (that would end the thread), and coroutine 0 is the
// thread's own. The lists go with the pool that holds them.
struct Unload {
    ~Unload() {
        void* running = started ? CurrentFiber() : nullptr;
        for (auto& entry : table)
            if (entry.first != 0 && entry.second.fiber != running) DeleteFiber(entry.second.fiber);
        if (convertedHere && running == mainFiber) ConvertFiberToThread();
    }
} unload;

// RELEASE RESERVED COROUTINE asks through the export, bound by the library's own file
// name, as every numbered resource asks its existence test.
ModuleRecord self("BrenvikUtil_20.dll");
BoundFunction<int32_t(int32_t)> coroutineExists(self, "CoroutineExists");
bool ExistsThroughExport(uint32_t number) { return coroutineExists(static_cast<int32_t>(number)) != 0; }

} // namespace

void Add(int32_t number, void* fiber, uint32_t entry) {
    Record& r = table[number];
    try {
        fiberIndex[fiber] = number;
    } catch (...) {
        table.erase(number);
        throw;
    }
    r.fiber = fiber;
    r.entry = entry;
    byNumber[number] = &r;
    SetActive(number, r, true);
    pool.TakeNumber(static_cast<uint32_t>(number));
    Forget();
}

Record* Running() {
    void* fiber = CurrentFiber();
    if (cache.valid && cache.fiber == fiber) return cache.record;
    Record* record = nullptr;
    if (started) {
        auto it = fiberIndex.find(fiber);
        if (it != fiberIndex.end()) record = Find(it->second);
    }
    cache = {true, fiber, record};
    return record;
}

} // namespace Coroutines

using namespace Coroutines;

DEFINE_NUMBER_POOL_COMMANDS(Coroutine, pool, ExistsThroughExport)

extern "C" {

void ReceiveCoreDataPtr(void*) { StartUp(); }

CallResult* RunningCoroutineResult() {
    Record* r = Running();
    return r ? &r->result : nullptr;
}

void CreateCoroutine(int32_t number, uint32_t address, uint32_t kilobytes) { Create(number, address, kilobytes); }
void CreateCoroutineDefaultStack(int32_t number, uint32_t address) { Create(number, address, 0); }
void CreateNamedCoroutine(int32_t number, const char* name, uint32_t kilobytes) { CreateNamed(number, name, kilobytes); }
void CreateNamedCoroutineDefaultStack(int32_t number, const char* name) { CreateNamed(number, name, 0); }

void SwitchToCoroutine(int32_t number) {
    StartUp();
    Record* r = Find(number);
    if (!r) return Fail("Coroutine %d does not exist", number);
    SwitchTo(r->fiber);
}

void NextCoroutine() {
    StartUp();
    if (!started) return;
    SwitchTo(Find(NextActive(activeNumbers, RunningNumber()))->fiber);
}

void RestartCoroutine(int32_t number) {
    StartUp();
    if (number == 0) return Fail("Illegal attempt to restart coroutine 0");
    Record* r = Find(number);
    if (!r) return Fail("Coroutine %d does not exist", number);
    if (r->active) return Fail("Cannot restart active Coroutine %d", number);
    SetActive(number, *r, true);
}

void DeleteCoroutine(int32_t number) {
    StartUp();
    if (number == 0) return Fail("Illegal attempt to delete coroutine 0");
    Record* r = Find(number);
    if (!r) return Fail("Coroutine %d does not exist", number);
    if (number == RunningNumber()) return Fail("Attempted to delete active coroutine %d", number);
    DeleteFiber(r->fiber);
    fiberIndex.erase(r->fiber);
    FreeLists(*r);
    SetActive(number, *r, false);
    byNumber[number] = nullptr;
    table.erase(number);
    pool.ReleaseNumber(static_cast<uint32_t>(number));
    Forget();
}

void CoroutineEndState(int32_t number, uint32_t flag) {
    StartUp();
    Record* r = Find(number);
    if (!r) return Fail("Coroutine %d does not exist", number);
    if (number == 0) return Fail("Cannot set state for Coroutine 0");
    if (flag > 1) return Fail("Coroutine state must be in the range 0 to %d", 1);
    r->endState = flag;
}

int32_t CoroutineExists(int32_t number) { return Find(number) ? 1 : 0; }

int32_t CoroutineActive(int32_t number) {
    Record* r = Find(number);
    return r && r->active ? 1 : 0;
}

int32_t CurrentCoroutine() { return RunningNumber(); }

} // extern "C"
