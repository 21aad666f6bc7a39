#include "number_pool.h"

#include <algorithm>
#include <iterator>
#include <new>

NumberPool::NumberPool(uint32_t bound) : bound_(bound) {
    if (bound_ > 0) ranges_.emplace(bound_, 1u);
}

uint32_t NumberPool::FindFreeNumber() const { return ranges_.empty() ? 0 : ranges_.begin()->second; }

uint32_t NumberPool::FindFreeNumberIn(uint32_t start, uint32_t size) const {
    const uint32_t end = start + size - 1;
    if (start == 0 || end < start) return 0;
    auto it = ranges_.lower_bound(start);
    if (it == ranges_.end()) return 0;
    const uint32_t candidate = std::max(it->second, start);
    return candidate <= std::min(it->first, end) ? candidate : 0;
}

// A new range needs memory; without it the pool stays as it was. The pool is used by
// exports that run unguarded, where a bad_alloc would end the program.
bool NumberPool::AddRange(uint32_t high, uint32_t low) {
    try {
        ranges_.emplace(high, low);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Moves a range's upper end in place of a new node, so that growing or shrinking a
// range at the top needs no memory.
void NumberPool::MoveHigh(std::map<uint32_t, uint32_t>::iterator range, uint32_t high) {
    const auto next = std::next(range);  // the range keeps its place in the order
    auto node = ranges_.extract(range);
    node.key() = high;
    ranges_.insert(next, std::move(node));
}

uint32_t NumberPool::TakeNumber(uint32_t x) {
    if (x == 0) return 0;
    auto it = ranges_.lower_bound(x);
    if (it == ranges_.end() || it->second > x) return 0;
    const uint32_t low = it->second, high = it->first;
    if (high == x) {
        if (low == x)
            ranges_.erase(it);
        else
            MoveHigh(it, x - 1);
    } else {
        if (low < x && !AddRange(x - 1, low)) return 0;
        it->second = x + 1;
    }
    return x;
}

uint32_t NumberPool::TakeLowest() {
    if (ranges_.empty()) return 0;
    auto it = ranges_.begin();
    const uint32_t low = it->second;
    if (low == it->first)
        ranges_.erase(it);
    else
        it->second = low + 1;
    return low;
}

uint32_t NumberPool::ReleaseNumber(uint32_t x) {
    if (x == 0 || x > bound_) return 0;
    auto r = ranges_.lower_bound(x);
    if (r == ranges_.end()) {
        // Above every free range: it may still extend the last one.
        if (!ranges_.empty()) {
            auto last = std::prev(r);
            if (last->first + 1 == x) {
                MoveHigh(last, x);
                return x;
            }
        }
        return AddRange(x, x) ? x : 0;
    }
    if (x >= r->second) return 0;
    const bool joinsNext = x + 1 == r->second;
    auto p = r == ranges_.begin() ? ranges_.end() : std::prev(r);
    const bool joinsPrevious = p != ranges_.end() && p->first + 1 == x;
    if (joinsNext && joinsPrevious) {
        r->second = p->second;
        ranges_.erase(p);
    } else if (joinsNext) {
        r->second = x;
    } else if (joinsPrevious) {
        MoveHigh(p, x);
    } else if (!AddRange(x, x)) {
        return 0;
    }
    return x;
}

bool NumberPool::IsFreeNumber(uint32_t x) const {
    if (x == 0) return false;
    auto it = ranges_.lower_bound(x);
    return it != ranges_.end() && it->second <= x;
}
