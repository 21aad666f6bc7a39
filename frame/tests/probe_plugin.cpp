// A plug-in built with the frame and nothing else, whose commands exercise each frame
// service the way a real plug-in's commands do.
#include <windows.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>

#include "entry.h"
#include "errors.h"
#include "host_link.h"
#include "import_hook.h"
#include "intercept.h"
#include "pool_commands.h"

namespace {

const char* const dependencyNames[] = {"DBProCore.dll", "FrameProbeModule.dll"};
ModuleRecord probeModule("FrameProbeModule.dll");
ModuleRecord missingModule("NoSuchModule.dll");
BoundFunction<int(int)> twice(probeModule, "?Twice@@YAHH@Z");
BoundFunction<int(int)> missingFunction(probeModule, "?Thrice@@YAHH@Z");

// The probe resource: numbers 1 ... 4096 that CreateProbe / DeleteProbe use.
NumberPool probePool(4096);
std::set<uint32_t> probes;
bool ProbeExists(uint32_t n) { return probes.count(n) != 0; }

int startups = 0, preDestructors = 0, destructors = 0;

// Interception as the intercepting plug-ins install it: every step must succeed.
void* framePointer = nullptr;
bool hooksInstalled = false;
int FramePointerReplacement(int a, int b) { return reinterpret_cast<int (*)(int, int)>(framePointer)(a, b) * 10; }
volatile int* volatile nowhere = nullptr;
volatile int zero = 0;

// A frame with a termination handler, as a compiler's __try/__finally registers one: its
// handler runs when the frame is unwound.
int terminationHandlerRuns = 0;
EXCEPTION_DISPOSITION __cdecl TerminationHandler(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) ++terminationHandlerRuns;
    return ExceptionContinueSearch;
}
void RaiseInsideTerminationFrame() {
    EXCEPTION_REGISTRATION_RECORD frame;
    frame.Handler = reinterpret_cast<PEXCEPTION_ROUTINE>(&TerminationHandler);
    __asm__ volatile("movl %%fs:0, %0" : "=r"(frame.Next));
    __asm__ volatile("movl %0, %%fs:0" : : "r"(&frame) : "memory");
    RaiseException(0xE0535045, 0, 0, nullptr);
    __asm__ volatile("movl %0, %%fs:0" : : "r"(frame.Next) : "memory");
}

// Recurses until the stack is gone (the limit is never reached).
volatile int recursionLimit = 0x7fffffff;
__attribute__((noinline)) int Bottomless(int depth) {
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    return depth < recursionLimit ? Bottomless(depth + 1) + pad[0] : 0;
}

} // namespace

const DependencyList PluginDependencies{dependencyNames, 2};

DEFINE_NUMBER_POOL_COMMANDS(Probe, probePool, ProbeExists)

extern "C" {

void ReceiveCoreDataPtr(void*) { ++startups; }
void PreDestructor() { ++preDestructors; }
void Destructor() { ++destructors; }
int EntryCalls(int which) { return which == 0 ? startups : which == 1 ? preDestructors : destructors; }

// String-return protocol: the old string goes first, also when the command then fails.
char* EchoString(char* old, const char* text) {
    FreeHostString(old);
    return MakeHostString(ArgText(text));
}
char* FailString(char* old) {
    FreeHostString(old);
    return nullptr;
}
char* LastMessage(char* old) {
    FreeHostString(old);
    return MakeHostString(LastErrorMessage());
}
int TextLength(const char* text) { return static_cast<int>(std::strlen(ArgText(text))); }

unsigned CoreDataAddress() { return reinterpret_cast<unsigned>(GetCoreData()); }

int CallProbeModule(int x) { return twice(x); }
int ProbeModuleLoadedHere() { return probeModule.loadedHere() ? 1 : 0; }
void RequireMissingModule() { LoadRequiredModule(missingModule); }
int CallMissingFunction(int x) { return missingFunction(x); }

// Report and return.
int Report(const char* text) { return ReportError("%s", ArgText(text)); }
int ReportRepeated(int count) {
    std::string text(count > 0 ? count : 0, 'x');
    return ReportError("%s", text.c_str());
}
int ReportNumbered(const char* format, int n) { return ReportError(ArgText(format), n); }
void RaiseHostError(int n) { SetHostErrorCode(n); }
int ErrorPending() { return HostErrorPending() ? 1 : 0; }

// Report, throw and catch at the outer level.
int ThrowAfterReport(const char* text) {
    return Guarded(0, [&]() -> int { throw Except::Exception(ReportError("%s", ArgText(text))); });
}

// Guarded bodies that go wrong in the ways a command can: 1 = completed.
int GuardedBody(int kind) {
    return Guarded(0, [&]() -> int {
        switch (kind) {
        case 0: return 1;
        case 1: *nowhere = 5; break;                     // null write in our own code
        case 2: return 10 / zero;                        // integer division by zero
        case 3: {                                        // fault inside the C runtime
            char target[8];
            std::memcpy(target, const_cast<int*>(nowhere), sizeof target);
            return target[0];
        }
        case 4: throw std::runtime_error("not ours");     // a foreign C++ exception
        case 5: return IsBadReadPtr(nullptr, 4) ? 1 : 0;  // Windows handles this fault itself
        case 6: return GuardedBody(1) == 0 ? 1 : 0;       // inner guard takes the fault
        case 7: RaiseException(0xE0424242, EXCEPTION_NONCONTINUABLE, 0, nullptr); break;
        case 8: RaiseException(0xE06D7363, EXCEPTION_NONCONTINUABLE, 0, nullptr); break;  // as MSVC throws
        case 9: RaiseInsideTerminationFrame(); break;
        case 10: return Bottomless(0);
        }
        return 0;
    });
}

int TerminationHandlerRuns() { return terminationHandlerRuns; }

double GuardedDouble(int fault) {
    return Guarded(0.0, [&]() -> double {
        if (fault) *nowhere = 1;
        return 2.5;
    });
}

int TestHookImportByName(HMODULE module, const char* imported, const ImportHookEntry* entries, unsigned count,
                         void** saved, size_t* hooked, unsigned* lastError) {
    SetLastError(0xBEEF);
    const bool ok = HookImportByName(module, imported, entries, count, saved, hooked);
    *lastError = GetLastError();
    return ok ? 1 : 0;
}

// A resource's own create and delete commands, as the pool expects them to behave.
int CreateProbe(uint32_t n) {
    if (n < 1 || n > probePool.bound()) return ReportError("Probe %d is illegal", n);
    if (ProbeExists(n)) return ReportError("Probe %d already exists", n);
    probePool.TakeNumber(n);
    probes.insert(n);
    return 1;
}
int DeleteProbe(uint32_t n) {
    if (!probes.erase(n)) return ReportError("Probe %d does not exist", n);
    probePool.ReleaseNumber(n);
    return 1;
}

int InstallProbeHooks(int withoutAddress) {
    if (hooksInstalled) return 1;
    framePointer = withoutAddress ? nullptr
                                  : reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("HookTargets.dll"), "FramePointer"));
    if (Intercept::Begin() != 0) return 0;
    const bool ok = Intercept::EnlistThread(GetCurrentThread()) == 0 &&
                    Intercept::Attach(&framePointer, reinterpret_cast<void*>(&FramePointerReplacement)) == 0;
    if (ok) {
        Intercept::Commit();
        hooksInstalled = true;
    } else {
        Intercept::Abort();
    }
    return hooksInstalled ? 1 : 0;
}

void RemoveProbeHooks() {
    if (!hooksInstalled) return;
    hooksInstalled = false;
    Intercept::Begin();
    Intercept::EnlistThread(GetCurrentThread());
    Intercept::Detach(&framePointer, reinterpret_cast<void*>(&FramePointerReplacement));
    Intercept::Commit();
}

int ProbeHooksInstalled() { return hooksInstalled ? 1 : 0; }

} // extern "C"
