// Guarded command bodies. GCC's catch (...) sees neither processor faults nor exceptions
// raised by code of other compilers, so each guarded body also registers a
// structured-exception frame of its own: the system offers a fault to the innermost frame
// first (ours, or that of any Windows function the body called and that handles its own
// faults), and ours sends execution back to the guard.
// Objects of the faulting body are abandoned, not destroyed: the alternative, unwinding
// from the faulting instruction, cannot pass through frames of code without unwind
// tables (callbacks from Windows, the C runtime) and would end the process.
#include <windows.h>

#include <cstdint>

#include "errors.h"

namespace {

struct GuardFrame {
    EXCEPTION_REGISTRATION_RECORD seh;  // first: the system hands its address back to us
    void* resume[5];                     // __builtin_setjmp buffer
    uint16_t fpuControl;
};

GuardFrame* landing = nullptr;

// The head of the thread's chain of exception frames (the first word of the thread block).
EXCEPTION_REGISTRATION_RECORD* ExceptionChain() {
    EXCEPTION_REGISTRATION_RECORD* head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}
void SetExceptionChain(EXCEPTION_REGISTRATION_RECORD* head) { __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

// Errors (processor faults, foreign C++ exceptions, raised errors) end the body; warnings,
// debugger events and a stack overflow (no stack left to go on with) are not ours.
bool IsTakenByGuard(DWORD code) {
    const bool isError = (code >> 30) == 3;
    return isError && code != EXCEPTION_STACK_OVERFLOW;
}

// Entered in place of the faulting instruction, on the faulting stack.
extern "C" __attribute__((used, noinline)) void FrameGuardLand() {
    GuardFrame* g = landing;
    // Frames that faulting code had registered below ours are gone with it.
    SetExceptionChain(&g->seh);
    __asm__ volatile("fninit\n\tfldcw %0" : : "m"(g->fpuControl));
    __builtin_longjmp(g->resume, 1);
}

EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT* context, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    if (!IsTakenByGuard(record->ExceptionCode)) return ExceptionContinueSearch;
    landing = static_cast<GuardFrame*>(frame);
    context->Esp &= ~3u;
    context->Eip = reinterpret_cast<DWORD>(&FrameGuardLand);
    context->EFlags &= ~0x400u;  // direction flag, as compiled code expects it
    return ExceptionContinueExecution;
}

} // namespace

bool RunGuarded(void (*body)(void*), void* context) {
    GuardFrame g;
    g.seh.Handler = reinterpret_cast<PEXCEPTION_ROUTINE>(&GuardHandler);
    g.seh.Next = ExceptionChain();
    __asm__ volatile("fnstcw %0" : "=m"(g.fpuControl));
    volatile bool completed = false;
    SetExceptionChain(&g.seh);
    if (__builtin_setjmp(g.resume) == 0) {
        try {
            body(context);
            completed = true;
        } catch (...) {
        }
    }
    SetExceptionChain(g.seh.Next);
    if (!completed && !HostErrorPending()) ReportError("Unknown exception occurred");
    return completed;
}
