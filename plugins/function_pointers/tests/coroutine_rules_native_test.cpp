// The portable rules of coroutines and argument lists.
#include <gtest/gtest.h>

#include <vector>

#include "coroutine_rules.h"

namespace {

// A size of 0 takes the 1 MB default. Other sizes round up to a multiple of 64 KB, so 65 gives 128
// KB. 4194240 KB is the largest size that fits in 32 bits, and any size whose rounded value
// reaches 4 GB gives 0.
TEST(CoroutineRules, StackSizesInKilobytes) {
    const struct {
        uint32_t kilobytes, bytes;
    } cases[] = {{0, 1024u << 10},         {1, 64u << 10}, {64, 64u << 10}, {65, 128u << 10},
                 {4194240, 4294901760u}, {4194241, 0},   {0xFFFFFFFFu, 0}};
    for (const auto& c : cases) EXPECT_EQ(Coroutines::StackBytes(c.kilobytes), c.bytes) << c.kilobytes;
}

// Returns the next active number above the running one, wrapping to 0. This holds even when the
// running number has finished (5) or is -1.
TEST(CoroutineRules, NextCoroutineWalk) {
    const std::vector<int32_t> active = {0, 3, 7};  // 5 exists too, but has finished
    const struct {
        int32_t running, next;
    } cases[] = {{0, 3}, {3, 7}, {5, 7}, {7, 0}, {-1, 0}};
    for (const auto& c : cases) EXPECT_EQ(Coroutines::NextActive(active, c.running), c.next) << c.running;
    EXPECT_EQ(Coroutines::NextActive(std::vector<int32_t>{0}, 0), 0) << "nothing else active: coroutine 0 itself";
}

struct List {
    uint32_t begin;
};

// A new list frees every list that begins at or below its own begin. With 850, only c at 800 goes;
// with 900, b and c go.
TEST(CoroutineRules, ListsFreedByANewList) {
    List a{1000}, b{900}, c{800};
    const std::vector<List*> lists = {&a, &b, &c};  // outermost first
    const struct {
        uint32_t begin;
        size_t freed;
    } cases[] = {{700, 0}, {800, 1}, {850, 1}, {900, 2}, {1000, 3}, {5000, 3}};
    for (const auto& k : cases) EXPECT_EQ(Coroutines::ListsToFree(lists, k.begin), k.freed) << k.begin;
    EXPECT_EQ(Coroutines::ListsToFree(std::vector<List*>{}, 10), 0u);
}

} // namespace
