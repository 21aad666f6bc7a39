// The free numbers of one numbered resource (1 ... bound), kept as disjoint ranges.
#pragma once
#include <cstdint>
#include <map>

class NumberPool {
public:
    explicit NumberPool(uint32_t bound);

    uint32_t bound() const { return bound_; }
    // The lowest free number; 0 when none is free.
    uint32_t FindFreeNumber() const;
    // The lowest free number in start ... start + size - 1 (32-bit arithmetic); 0 when
    // start is 0, the span is empty or wraps, or nothing in it is free.
    uint32_t FindFreeNumberIn(uint32_t start, uint32_t size) const;
    // Takes x out of the pool; x, or 0 when x was not free (or, rarely, when splitting
    // its range found no memory).
    uint32_t TakeNumber(uint32_t x);
    // Takes the lowest free number; 0 when none is free.
    uint32_t TakeLowest();
    // Puts x (1 ... bound) back; x, or 0 when it was free already or out of range (or,
    // rarely, when a range of its own found no memory: x then stays taken).
    uint32_t ReleaseNumber(uint32_t x);
    bool IsFreeNumber(uint32_t x) const;

private:
    bool AddRange(uint32_t high, uint32_t low);
    void MoveHigh(std::map<uint32_t, uint32_t>::iterator range, uint32_t high);
    uint32_t bound_;
    std::map<uint32_t, uint32_t> ranges_;  // high -> low, ordered by high
};
