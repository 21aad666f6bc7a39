// The six reservation commands of a numbered resource, generated once for all of them.
// Noun is the word in the export names (Coroutine, File, Object, Bank, Ticker), pool a
// NumberPool, exists a callable telling whether the resource with a number exists.
#pragma once
#include <cstdint>

#include "number_pool.h"

#define DEFINE_NUMBER_POOL_COMMANDS(Noun, pool, exists)                                   \
    extern "C" uint32_t FindFree##Noun() { return (pool).FindFreeNumber(); }              \
    extern "C" uint32_t FindFree##Noun##Range(uint32_t start, uint32_t size) {            \
        return (pool).FindFreeNumberIn(start, size);                                      \
    }                                                                                     \
    extern "C" uint32_t ReserveFree##Noun() { return (pool).TakeLowest(); }               \
    extern "C" uint32_t ReserveFree##Noun##Range(uint32_t start, uint32_t size) {         \
        const uint32_t x = (pool).FindFreeNumberIn(start, size);                          \
        return x ? (pool).TakeNumber(x) : 0;                                              \
    }                                                                                     \
    extern "C" void ReleaseReserved##Noun(uint32_t number) {                              \
        if (!(exists)(number)) (pool).ReleaseNumber(number);                              \
    }                                                                                     \
    extern "C" int Noun##Reserved(uint32_t number) { return (pool).IsFreeNumber(number) ? 0 : 1; }
