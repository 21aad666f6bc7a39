// Guarded command bodies. GCC's catch (...) sees neither processor faults nor exceptions
// raised by code of other compilers, so each guarded body also registers a
// structured-exception frame of its own. The system offers an exception to the innermost
// frame first (ours, or that of any Windows function the body called and that handles its
// own faults). When ours takes it, it does what a compiler's __except does: it unwinds
// the frames registered above it, so their termination handlers run and they leave the
// thread's chain, and then resumes at the guard. It never answers "continue execution":
// for an exception raised as non-continuable that answer only makes the system raise
// another one, and so on until the stack is gone.
// C++ objects of the abandoned body are not destroyed: their unwind tables cannot be
// walked from a fault through frames of code that has none (callbacks from Windows, the
// C runtime), and trying would end the process instead.
#include <windows.h>

#include <malloc.h>

#include <cstdint>

#include "errors.h"

namespace {

struct GuardFrame {
    EXCEPTION_REGISTRATION_RECORD seh;  // first: the system hands its address back to us
    void* resume[5];                     // __builtin_setjmp buffer
    DWORD code;                          // the exception taken
};

// The head of the thread's chain of exception frames (the first word of the thread block).
EXCEPTION_REGISTRATION_RECORD* ExceptionChain() {
    EXCEPTION_REGISTRATION_RECORD* head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}
void SetExceptionChain(EXCEPTION_REGISTRATION_RECORD* head) { __asm__ volatile("movl %0, %%fs:0" : : "r"(head) : "memory"); }

// Errors (processor faults, foreign C++ exceptions, raised errors, a stack overflow) end
// the body; warnings and debugger events are not ours.
bool IsTakenByGuard(DWORD code) { return (code >> 30) == 3; }

EXCEPTION_DISPOSITION __cdecl GuardHandler(EXCEPTION_RECORD* record, void* frame, CONTEXT*, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    if (!IsTakenByGuard(record->ExceptionCode)) return ExceptionContinueSearch;
    auto* g = static_cast<GuardFrame*>(frame);
    g->code = record->ExceptionCode;
    // Returns here once every frame above ours has been unwound and unlinked.
    RtlUnwind(frame, nullptr, record, nullptr);
    __builtin_longjmp(g->resume, 1);
}

} // namespace

bool RunGuarded(void (*body)(void*), void* context) {
    GuardFrame g;
    g.seh.Handler = reinterpret_cast<PEXCEPTION_ROUTINE>(&GuardHandler);
    g.seh.Next = ExceptionChain();
    uint16_t fpuControl;
    __asm__ volatile("fnstcw %0" : "=m"(fpuControl));
    volatile bool completed = false;
    SetExceptionChain(&g.seh);
    if (__builtin_setjmp(g.resume) == 0) {
        try {
            body(context);
            completed = true;
        } catch (...) {
        }
    }
    else {
        // Back from the handler: the body's floating-point state and direction flag are
        // whatever the fault left.
        __asm__ volatile("cld\n\tfninit\n\tfldcw %0" : : "m"(fpuControl));
        // The overflow used up the stack's guard page; without a new one the next
        // overflow would end the process.
        if (g.code == EXCEPTION_STACK_OVERFLOW) _resetstkoflw();
    }
    SetExceptionChain(g.seh.Next);
    if (!completed && !HostErrorPending()) ReportError("Unknown exception occurred");
    return completed;
}
