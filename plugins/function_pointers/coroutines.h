// Coroutines and the argument lists they own, as the other parts of the plug-in see them.
#pragma once
#include <cstdint>
#include <vector>

#include "calls.h"

// A cursor over a BASIC function's parameter area. The handle BASIC gets is its address.
struct Arglist {
    uint32_t begin;
    uint32_t cursor;
    bool live;  // false once freed: handles to it are refused
};

namespace Arglists {
// A new list (from a pool of reused objects); throws std::bad_alloc when none can be had.
Arglist* Open(uint32_t begin);
void Free(Arglist* list);
// The live list a handle names, or null for a freed, foreign or garbage handle.
Arglist* Live(uint32_t handle);
} // namespace Arglists

namespace Coroutines {

struct Record {
    void* fiber;
    uint32_t entry;  // 0 for coroutine 0
    uint32_t endState = 0;
    bool active = true;
    CallResult result{};             // the last result of a call made in this coroutine
    std::vector<Arglist*> arglists;  // outermost first; owned
};

// The record of the running coroutine; null when the running fiber is not a coroutine.
Record* Running();

} // namespace Coroutines
