// The rules of coroutine scheduling and argument lists that need no Windows: stack sizes,
// the walk of NEXT COROUTINE and which lists an OPEN ARGLIST frees.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

namespace Coroutines {

// The stack of a coroutine asked for with `kilobytes` (0: the default of 1024 KB), rounded
// up to a multiple of 64 KB, in bytes; 0 when that does not fit in 32 bits.
inline uint32_t StackBytes(uint32_t kilobytes) {
    const uint64_t k = kilobytes == 0 ? 1024 : kilobytes;
    const uint64_t rounded = k - ((k - 1) % 64) + 63;
    const uint64_t bytes = rounded * 1024;
    return bytes > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(bytes);
}

// NEXT COROUTINE: the first active coroutine numbered above the running one, round from
// the highest to coroutine 0 (always active, and the first of all). A running number that
// is not a coroutine (-1) starts the walk at coroutine 0. `active` holds the numbers of
// the active coroutines, 0 among them, in order.
template <class Numbers> int32_t NextActive(const Numbers& active, int32_t running) {
    if (running < 0) return 0;
    auto it = std::upper_bound(active.begin(), active.end(), running);
    return it == active.end() ? *active.begin() : *it;
}

// How many of the innermost lists a new list beginning at `begin` frees: every list whose
// begin is not above it belongs to a function that has returned, or is an earlier list of
// the same function. `lists` runs from the outermost (highest begin) to the innermost.
template <class Lists> size_t ListsToFree(const Lists& lists, uint32_t begin) {
    size_t n = 0;
    for (auto it = lists.rbegin(); it != lists.rend() && (*it)->begin <= begin; ++it) ++n;
    return n;
}

} // namespace Coroutines
