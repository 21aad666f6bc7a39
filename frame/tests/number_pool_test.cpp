// The number pool natively: the cases that matter, then random operations checked
// against a plain set of free numbers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <random>
#include <set>

#include "number_pool.h"

// Allocations of this test program fail while this is set.
bool refuseMemory = false;

// Replaces the global new for the whole program so that refuseMemory can make any allocation
// throw; size 0 is raised to 1 so that malloc still returns a distinct pointer.
void* operator new(std::size_t size) {
    if (refuseMemory) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Both forms of delete pair with the malloc in new.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

// Valid numbers run from 1 to the bound. 0 and bound + 1 are refused with 0, as is releasing a
// number that is already free.
TEST(NumberPool, FreshPool) {
    NumberPool pool(4096);
    EXPECT_EQ(pool.FindFreeNumber(), 1u);
    EXPECT_FALSE(pool.IsFreeNumber(0));
    EXPECT_FALSE(pool.IsFreeNumber(4097));
    EXPECT_TRUE(pool.IsFreeNumber(4096));
    EXPECT_EQ(pool.ReleaseNumber(0), 0u);
    EXPECT_EQ(pool.ReleaseNumber(4097), 0u);
    EXPECT_EQ(pool.ReleaseNumber(5), 0u) << "already free";
    EXPECT_EQ(pool.TakeNumber(0), 0u);
    EXPECT_EQ(pool.TakeNumber(4097), 0u);
}

TEST(NumberPool, RangeSearch) {
    NumberPool pool(100);
    for (uint32_t n = 5; n <= 9; ++n) ASSERT_EQ(pool.TakeNumber(n), n);
    struct Case {
        uint32_t start, size, found;
    } cases[] = {
        {5, 5, 0},     {5, 6, 10},   {1, 4, 1},  {4, 1, 4},  {4, 2, 4},  {6, 1, 0},
        {5, 0, 0},     {0, 10, 0},   {100, 1, 100}, {101, 1, 0}, {99, 0xFFFFFFFFu, 0}, {0xFFFFFFFFu, 1, 0},
        {95, 10, 95},
    };
    // FindFreeNumberIn(start, size) gives the lowest free number from start to start + size - 1,
    // or 0. {5, 6} reaches 10, and {5, 0} and {0, 10} give 0. {95, 10} runs past the bound yet
    // finds 95, while {99, 0xFFFFFFFF}, whose end overflows, gives 0 even though 99 is free.
    for (const Case& c : cases) EXPECT_EQ(pool.FindFreeNumberIn(c.start, c.size), c.found) << c.start << "+" << c.size;
}

TEST(NumberPool, TakeLowestAndReleaseOutOfOrder) {
    NumberPool pool(10);
    for (uint32_t n = 1; n <= 10; ++n) ASSERT_EQ(pool.TakeLowest(), n);
    EXPECT_EQ(pool.TakeLowest(), 0u);
    EXPECT_EQ(pool.FindFreeNumber(), 0u);
    EXPECT_EQ(pool.FindFreeNumberIn(1, 10), 0u);
    for (uint32_t n : {3u, 1u, 2u}) EXPECT_EQ(pool.ReleaseNumber(n), n);
    EXPECT_EQ(pool.FindFreeNumber(), 1u);
    EXPECT_EQ(pool.FindFreeNumberIn(2, 5), 2u);
    // Free numbers are now 1 to 3, so the range 4 to 8 holds none.
    EXPECT_EQ(pool.FindFreeNumberIn(4, 5), 0u);
    EXPECT_EQ(pool.ReleaseNumber(10), 10u);
    EXPECT_EQ(pool.ReleaseNumber(9), 9u);
    // Searches 4 to 10, where only 9 and 10 are free.
    EXPECT_EQ(pool.FindFreeNumberIn(4, 7), 9u);
}

TEST(NumberPool, EmptyBoundHoldsNothing) {
    NumberPool pool(0);
    EXPECT_EQ(pool.FindFreeNumber(), 0u);
    EXPECT_EQ(pool.TakeLowest(), 0u);
    EXPECT_EQ(pool.ReleaseNumber(1), 0u);
}

TEST(NumberPool, AgreesWithASetOfFreeNumbers) {
    const uint32_t bound = 64;
    NumberPool pool(bound);
    std::set<uint32_t> free;
    for (uint32_t n = 1; n <= bound; ++n) free.insert(n);
    // The fixed seed makes any failure repeat identically; x runs from 0 to 66, which covers the
    // invalid values 0, 65 and 66.
    std::mt19937 random(12345);
    std::uniform_int_distribution<uint32_t> number(0, bound + 2), op(0, 4), size(0, 12);
    for (int step = 0; step < 200000; ++step) {
        const uint32_t x = number(random);
        switch (op(random)) {
        case 0: {
            const uint32_t expected = free.count(x) ? x : 0;
            ASSERT_EQ(pool.TakeNumber(x), expected) << "take " << x;
            free.erase(x);
            break;
        }
        case 1: {
            // Release succeeds only for a valid number that is taken.
            const uint32_t expected = (x >= 1 && x <= bound && !free.count(x)) ? x : 0;
            ASSERT_EQ(pool.ReleaseNumber(x), expected) << "release " << x;
            if (expected) free.insert(x);
            break;
        }
        case 2: {
            // On an empty set, expected is 0, and erase(0) is a no-op.
            const uint32_t expected = free.empty() ? 0 : *free.begin();
            ASSERT_EQ(pool.TakeLowest(), expected);
            free.erase(expected);
            break;
        }
        case 3: {
            const uint32_t n = size(random);
            uint32_t expected = 0;
            // The model for the range search: a zero start or size gives 0; otherwise it gives the
            // lowest free number at or above x within x to x + n - 1.
            if (x != 0 && n != 0) {
                auto it = free.lower_bound(x);
                if (it != free.end() && *it <= x + n - 1) expected = *it;
            }
            ASSERT_EQ(pool.FindFreeNumberIn(x, n), expected) << x << "+" << n;
            break;
        }
        default:
            ASSERT_EQ(pool.IsFreeNumber(x), free.count(x) == 1) << "is free " << x;
            ASSERT_EQ(pool.FindFreeNumber(), free.empty() ? 0 : *free.begin());
        }
    }
}

// Without memory, what needs a new range fails and changes nothing; what merges or
// shrinks ranges still works. Nothing throws.
TEST(NumberPool, WithoutMemoryNothingThrowsAndNothingIsHalfDone) {
    NumberPool pool(100);
    // Only the pool's own call runs without memory: the checks' messages need some.
    const auto withoutMemory = [](auto call) {
        // Memory is refused only while the pool's call runs.
        refuseMemory = true;
        const uint32_t result = call();
        refuseMemory = false;
        return result;
    };
    const auto take = [&](uint32_t x) { return withoutMemory([&] { return pool.TakeNumber(x); }); };
    const auto release = [&](uint32_t x) { return withoutMemory([&] { return pool.ReleaseNumber(x); }); };
    ASSERT_EQ(pool.TakeNumber(50), 50u);  // free: 1-49, 51-100
    ASSERT_EQ(pool.TakeNumber(60), 60u);  // free: 1-49, 51-59, 61-100
    EXPECT_EQ(take(20), 0u) << "splitting 1-49 needs a range";
    EXPECT_TRUE(pool.IsFreeNumber(20));
    EXPECT_EQ(take(1), 1u) << "the lowest of a range needs none";
    EXPECT_EQ(take(100), 100u) << "nor the highest";
    EXPECT_EQ(withoutMemory([&] { return pool.TakeLowest(); }), 2u);
    EXPECT_EQ(release(60), 60u) << "joining 51-59 and 61-99";
    EXPECT_EQ(release(1), 0u) << "below 3-49, but apart from it: a range of its own";
    EXPECT_EQ(release(2), 2u) << "just below 3-49";
    EXPECT_EQ(release(100), 100u) << "just above 51-99";
    // 80 lies inside 51-100, so taking it would split that range.
    EXPECT_EQ(take(80), 0u);
    // With memory, 1 joins 2-49.
    EXPECT_EQ(pool.ReleaseNumber(1), 1u);
    // Every step either completed or changed nothing, so only 50 is still taken.
    for (uint32_t n = 1; n <= 100; ++n) EXPECT_EQ(pool.IsFreeNumber(n), n != 50) << n;
}

} // namespace
