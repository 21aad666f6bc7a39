#include "time_line.h"

#include <cstdint>

namespace Tickers {

int64_t SaturatingAdd(int64_t a, int64_t b) {
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

int64_t SaturatingSub(int64_t a, int64_t b) {
    int64_t difference;
    if (__builtin_sub_overflow(a, b, &difference)) return b < 0 ? INT64_MAX : INT64_MIN;
    return difference;
}

namespace {

// A quotient outside the 64-bit range goes to the nearer limit; a NaN (0 / 0 with an
// infinite rate) means no time has passed.
int64_t Saturated(double quotient) {
    if (quotient != quotient) return 0;
    return quotient > 0 ? INT64_MAX : INT64_MIN;
}

#if defined(__i386__)
// The x87 rounds every result to the precision its control word holds, and that word is
// the caller's: Direct3D leaves it at single precision, a MinGW program at extended. So
// the divisions run at double precision and the conversion truncates under a word of our
// own, and the caller's word comes back afterwards. All exceptions are masked meanwhile:
// a division by an infinite rate's zero divisor must not fault.
#define TICKERS_X87_QUOTIENT(scale)                                                            \
    __asm__ volatile("fnstcw %[saved]\n\t"                                                     \
                     "movzwl %[saved], %%eax\n\t"                                             \
                     "andl $0xF0C0, %%eax\n\t"                                                \
                     "orl $0x023F, %%eax\n\t" /* double precision, to nearest, all masked */  \
                     "movw %%ax, %[rounding]\n\t"                                             \
                     "orl $0x0C00, %%eax\n\t" /* toward zero */                               \
                     "movw %%ax, %[truncating]\n\t"                                           \
                     "fldcw %[rounding]\n\t"                                                  \
                     "fldl %[frequency]\n\t" scale " %[factor]\n\t"                           \
                     "fdivrl %[counts]\n\t"                                                   \
                     "fstl %[quotient]\n\t"                                                   \
                     "fldcw %[truncating]\n\t"                                                \
                     "fistpll %[result]\n\t"                                                  \
                     "fldcw %[saved]"                                                         \
                     : [result] "=m"(result), [quotient] "=m"(quotient), [saved] "=m"(saved), \
                       [rounding] "=m"(rounding), [truncating] "=m"(truncating)               \
                     : [counts] "m"(countsAsDouble), [frequency] "m"(frequencyAsDouble),       \
                       [factor] "m"(factor)                                                   \
                     : "eax", "st", "cc")

// The x87 stores the integer indefinite (the lowest value) for anything it cannot
// convert; only -2^63 itself is a true result there.
#define TICKERS_X87_RESULT() (result == INT64_MIN && quotient != -9223372036854775808.0 ? Saturated(quotient) : result)

__attribute__((noinline)) int64_t Divided(int64_t counts, int64_t frequency, double factor) {
    const double countsAsDouble = static_cast<double>(counts), frequencyAsDouble = static_cast<double>(frequency);
    int64_t result;
    double quotient;
    uint16_t saved, rounding, truncating;
    TICKERS_X87_QUOTIENT("fdivl");
    return TICKERS_X87_RESULT();
}

__attribute__((noinline)) int64_t Multiplied(int64_t counts, int64_t frequency, double factor) {
    const double countsAsDouble = static_cast<double>(counts), frequencyAsDouble = static_cast<double>(frequency);
    int64_t result;
    double quotient;
    uint16_t saved, rounding, truncating;
    TICKERS_X87_QUOTIENT("fmull");
    return TICKERS_X87_RESULT();
}
#undef TICKERS_X87_QUOTIENT
#undef TICKERS_X87_RESULT

#else
// Elsewhere doubles are computed as doubles; only the conversion needs care.
int64_t Truncated(double quotient) {
    if (quotient != quotient || quotient >= 9223372036854775808.0 || quotient < -9223372036854775808.0)
        return Saturated(quotient);
    return static_cast<int64_t>(quotient);
}
int64_t Divided(int64_t counts, int64_t frequency, double factor) {
    return Truncated(static_cast<double>(counts) / (static_cast<double>(frequency) / factor));
}
int64_t Multiplied(int64_t counts, int64_t frequency, double factor) {
    return Truncated(static_cast<double>(counts) / (static_cast<double>(frequency) * factor));
}
#endif

} // namespace

int64_t ScaleCounts(int64_t counts, int64_t frequency, double unitsPerSecond) {
    if (!(unitsPerSecond > 0) || frequency <= 0) return 0;
    return Divided(counts, frequency, unitsPerSecond);
}

int64_t CountsToMilliseconds(int64_t counts, int64_t frequency) {
    if (frequency <= 0) return 0;
    return Multiplied(counts, frequency, 0.001);
}

} // namespace Tickers
