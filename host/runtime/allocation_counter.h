// Counts the heap allocations a plug-in makes, through its imports of the C runtime's
// malloc, calloc and realloc, for tests and benchmarks of paths that must allocate
// nothing. One counter at a time.
#pragma once
#include <cstddef>

struct HINSTANCE__;

namespace StandIn {

class AllocationCounter {
public:
    // Redirects the module's imports to counting versions; hooked() tells how many were.
    explicit AllocationCounter(HINSTANCE__* module);
    // Puts the C runtime's functions back.
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    int count() const;
    void reset();
    size_t hooked() const { return hooked_; }

private:
    HINSTANCE__* module_;
    size_t hooked_ = 0;
};

} // namespace StandIn
