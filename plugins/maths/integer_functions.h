// The whole-number functions, free of any Windows or host dependency. Every step is
// defined for every input: no signed overflow, no division that can fault.
#pragma once
#include <cstdint>
#include <type_traits>

namespace Maths {

// Ties and unordered pairs (a NaN) keep the first value.
template <class T> T MinOf(T value1, T value2) { return value2 < value1 ? value2 : value1; }
template <class T> T MaxOf(T value1, T value2) { return value1 < value2 ? value2 : value1; }

// Two's-complement negation: the smallest value comes back unchanged.
template <class T> T Negated(T value) {
    using U = std::make_unsigned_t<T>;
    return static_cast<T>(U{0} - static_cast<U>(value));
}

template <class T> T AbsOf(T value) { return value > 0 ? value : Negated(value); }

template <class T> T SgnOf(T value) { return value > 0 ? T{1} : value < 0 ? T{-1} : T{0}; }

// Euclid with the remainder of the C operator. GCD(a, 0) is a as it is; GCD(0, b) is -1.
template <class T> T Gcd(T a, T b) {
    static_assert(std::is_signed_v<T>, "signed only");
    if (b == 0) return a;
    if (a == 0) return T{-1};
    for (;;) {
        // The smallest value divided by -1 overflows (a processor fault on x86); any
        // remainder by -1 is 0.
        const T r = b == -1 ? T{0} : static_cast<T>(a % b);
        if (r == 0) return AbsOf(b);
        a = b;
        b = r;
    }
}

// Bounds in either order; a value that compares false with both (a NaN) gives the
// lower bound.
template <class T> T Clamp(T value, T min, T max) {
    const T lo = min > max ? max : min;
    const T hi = min > max ? min : max;
    const T c = lo < value ? value : lo;
    return c < hi ? c : hi;
}

// Both bounds belong to the range, whose period is hi - lo + 1. The arithmetic is done
// one size up (unsigned 64 bits for the 64-bit form, where a period of 2^64 wraps to 0
// and leaves every value as it is), so the result always lies in lo ... hi.
inline int32_t Wrap(int32_t value, int32_t min, int32_t max) {
    if (min == max) return min;
    const int64_t lo = min < max ? min : max;
    const int64_t hi = min < max ? max : min;
    const int64_t period = hi - lo + 1;
    const int64_t v = value;
    return static_cast<int32_t>(v < lo ? hi + (v - hi) % period : lo + (v - lo) % period);
}

inline int64_t Wrap(int64_t value, int64_t min, int64_t max) {
    if (min == max) return min;
    const int64_t lo = min < max ? min : max;
    const int64_t hi = min < max ? max : min;
    const uint64_t period = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1u;
    if (period == 0) return value;
    uint64_t r;
    if (value < lo)  // hi minus the distance below hi, taken modulo the period
        r = static_cast<uint64_t>(hi) - (static_cast<uint64_t>(hi) - static_cast<uint64_t>(value)) % period;
    else
        r = static_cast<uint64_t>(lo) + (static_cast<uint64_t>(value) - static_cast<uint64_t>(lo)) % period;
    return static_cast<int64_t>(r);
}

} // namespace Maths
