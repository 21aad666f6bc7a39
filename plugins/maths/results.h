// How results leave an export. A float goes back as its bits in EAX: a C++ float result
// would be left in ST0, where the compiled program does not look for it. A double float
// goes back in ST0, rounded to a double: a value computed in extended precision would
// otherwise reach the caller with bits that no double has.
#pragma once
#include <cstdint>
#include <cstring>

namespace Maths {

inline float FloatOf(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The value rounded once to a float, as bits.
inline uint32_t FloatBits(long double value) {
    const float f = static_cast<float>(value);
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The value rounded once to a float, for use in further steps. The store is what rounds
// it: the compiler may keep a float in an extended register.
inline float RoundedFloat(long double value) {
    volatile float f = static_cast<float>(value);
    return f;
}

// The value rounded once to a double. The store is what rounds it: the compiler would
// otherwise hand the extended register back as it is.
inline double RoundedDouble(long double value) {
    volatile double d = static_cast<double>(value);
    return d;
}

inline double DoubleOf(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The degree factors, derived from the single-precision pi (3.1415927410125732): its value
// / 180 and 180 / it.
inline long double DegreesToRadians() { return DoubleOf(0x3F91DF46AAAAAAABull); }
inline long double RadiansToDegrees() { return DoubleOf(0x404CA5DC0D03CF26ull); }

} // namespace Maths
