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

// A quotient outside the 64-bit range goes to the nearer limit; a NaN (0 / 0 at an
// infinite rate) means no time has passed.
int64_t Saturated(double quotient) {
    if (quotient != quotient) return 0;
    return quotient > 0 ? INT64_MAX : INT64_MIN;
}

#if defined(__i386__)
// The x87 rounds every result to the precision its control word holds, and that word is
// the caller's: Direct3D leaves it at single precision, a MinGW program at extended. So
// the arithmetic runs at double precision under a word of our own (rounding to nearest,
// all exceptions masked, so a division by the zero of an infinite rate does not fault),
// the conversion under the same word truncating, and the caller's word comes back.
#define X87_OWN_WORDS                                                            \
    "fnstcw %[saved]\n\t"                                                        \
    "movzwl %[saved], %%eax\n\t"                                                 \
    "andl $0xF0C0, %%eax\n\t"                                                    \
    "orl $0x023F, %%eax\n\t"                                                     \
    "movw %%ax, %[rounding]\n\t"                                                 \
    "orl $0x0C00, %%eax\n\t"                                                     \
    "movw %%ax, %[truncating]\n\t"                                               \
    "fldcw %[rounding]\n\t"
#define X87_WORD_OPERANDS [saved] "=m"(saved), [rounding] "=m"(rounding), [truncating] "=m"(truncating)

template <bool Multiply> __attribute__((noinline)) double CountsPerUnit(double frequency, double factor) {
    double result;
    uint16_t saved, rounding, truncating;
    if (Multiply)
        __asm__ volatile(X87_OWN_WORDS "fldl %[frequency]\n\tfmull %[factor]\n\tfstpl %[result]\n\tfldcw %[saved]"
                         : [result] "=m"(result), X87_WORD_OPERANDS
                         : [frequency] "m"(frequency), [factor] "m"(factor)
                         : "eax", "st", "cc");
    else
        __asm__ volatile(X87_OWN_WORDS "fldl %[frequency]\n\tfdivl %[factor]\n\tfstpl %[result]\n\tfldcw %[saved]"
                         : [result] "=m"(result), X87_WORD_OPERANDS
                         : [frequency] "m"(frequency), [factor] "m"(factor)
                         : "eax", "st", "cc");
    return result;
}

__attribute__((noinline)) int64_t WholeUnits(int64_t counts, double countsPerUnit) {
    const double dividend = static_cast<double>(counts);
    int64_t result;
    double quotient;
    uint16_t saved, rounding, truncating;
    __asm__ volatile(X87_OWN_WORDS
                     "fldl %[dividend]\n\t"
                     "fdivl %[divisor]\n\t"
                     "fstl %[quotient]\n\t"
                     "fldcw %[truncating]\n\t"
                     "fistpll %[result]\n\t"
                     "fldcw %[saved]"
                     : [result] "=m"(result), [quotient] "=m"(quotient), X87_WORD_OPERANDS
                     : [dividend] "m"(dividend), [divisor] "m"(countsPerUnit)
                     : "eax", "st", "cc");
    // The x87 stores its integer indefinite (the lowest value) for whatever it cannot
    // convert; only -2^63 itself is a true result there.
    if (result == INT64_MIN && quotient != -9223372036854775808.0) return Saturated(quotient);
    return result;
}
#undef X87_OWN_WORDS
#undef X87_WORD_OPERANDS

#else
// Elsewhere doubles are computed as doubles; only the conversion needs care.
template <bool Multiply> double CountsPerUnit(double frequency, double factor) {
    return Multiply ? frequency * factor : frequency / factor;
}

int64_t WholeUnits(int64_t counts, double countsPerUnit) {
    const double quotient = static_cast<double>(counts) / countsPerUnit;
    if (quotient != quotient || quotient >= 9223372036854775808.0 || quotient < -9223372036854775808.0)
        return Saturated(quotient);
    return static_cast<int64_t>(quotient);
}
#endif

} // namespace

int64_t UnitScale::Units(int64_t counts, int64_t frequency) {
    if (!(unitsPerSecond_ > 0) || frequency <= 0) return 0;
    if (frequency != frequency_) {
        countsPerUnit_ = milliseconds_ ? CountsPerUnit<true>(static_cast<double>(frequency), 0.001)
                                       : CountsPerUnit<false>(static_cast<double>(frequency), unitsPerSecond_);
        frequency_ = frequency;
    }
    return WholeUnits(counts, countsPerUnit_);
}

void UnitScale::Resize(double unitsPerSecond) {
    if (unitsPerSecond == unitsPerSecond_) return;
    unitsPerSecond_ = unitsPerSecond;
    frequency_ = 0;
}

} // namespace Tickers
