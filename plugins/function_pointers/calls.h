// What the call path written in assembly shares with the C++ side.
#pragma once
#include <cstdint>

extern "C" {

// The three result registers of the last call.
struct CallResult {
    uint32_t low;   // EAX
    uint32_t high;  // EDX
    double value;   // ST0
};

extern CallResult sharedResult;
extern uint32_t bufferWords;    // zero words above the copied arguments
extern uint32_t argumentWords;  // stack words copied from the caller

// The target of "CALL FUNCTION PTR" / "CALL FUNCTION NAME", or 0 for a zero result (after
// the report, where one is due).
uint32_t ResolveAddressTarget(uint32_t address);
uint32_t ResolveNameTarget(const char* name);
// The stored result of the coroutine that is running, or null when none is.
CallResult* RunningCoroutineResult();
}

static_assert(sizeof(CallResult) == 16, "the assembly relies on this layout");
