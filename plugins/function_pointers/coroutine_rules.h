// The rules of coroutine scheduling and argument lists that need no Windows: stack sizes,
// the walk of NEXT COROUTINE and which lists an OPEN ARGLIST frees.
#pragma once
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

// NEXT COROUTINE: from the entry after `running` (the first entry when running is not in
// the table), upwards and round from the last entry to the first, the first active one.
// `table` is ordered by number and holds entry 0, which is always active.
template <class Table> typename Table::const_iterator NextActive(const Table& table, int32_t running) {
    auto it = table.find(running);
    it = it == table.end() ? table.begin() : std::next(it);
    for (size_t steps = 0; steps < table.size(); ++steps, ++it) {
        if (it == table.end()) it = table.begin();
        if (it->second.active) return it;
    }
    return table.find(0);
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
