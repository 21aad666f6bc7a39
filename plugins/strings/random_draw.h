// An index drawn evenly from lo ... hi with a 32-bit generator: the generator's range is
// cut into equal buckets, one per index, and a draw that lands past the last whole
// bucket is drawn again.
#pragma once
#include <cstdint>

template <class Engine> uint32_t DrawIndex(Engine& engine, uint32_t lo, uint32_t hi) {
    const uint32_t range = hi - lo;
    if (range == 0) return lo;
    if (range == 0xFFFFFFFFu) return lo + static_cast<uint32_t>(engine());
    uint32_t bucket = 0xFFFFFFFFu / (range + 1);
    if (0xFFFFFFFFu % (range + 1) == range) ++bucket;
    for (;;) {
        const uint32_t quotient = static_cast<uint32_t>(engine()) / bucket;
        if (quotient <= range) return lo + quotient;
    }
}
