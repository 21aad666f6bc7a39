#include "extended_maths.h"

#include <cmath>
#include <limits>

namespace Maths {

namespace {

constexpr long double Infinity = std::numeric_limits<long double>::infinity();

// Rounds to an integral value by the host's rounding mode.
long double RoundIntegral(long double x) {
    long double r;
    __asm__("frndint" : "=t"(r) : "0"(x));
    return r;
}

// y * log2(x) in one step.
long double YLog2X(long double y, long double x) {
    long double r;
    __asm__("fyl2x" : "=t"(r) : "0"(x), "u"(y) : "st(1)");
    return r;
}

long double Ln2() {
    long double c;
    __asm__("fldln2" : "=t"(c));
    return c;
}

long double Lg2() {
    long double c;
    __asm__("fldlg2" : "=t"(c));
    return c;
}

// 2^x - 1 for |x| <= 1.
long double TwoPowerMinusOne(long double x) {
    long double r;
    __asm__("f2xm1" : "=t"(r) : "0"(x));
    return r;
}

// x * 2^n for integral n.
long double Scale(long double x, long double n) {
    long double r;
    __asm__("fscale" : "=t"(r) : "0"(x), "u"(n));
    return r;
}

long double Exp2(long double z) {
    if (z != z) return z;
    if (z > 16384) return Infinity;
    if (z < -16500) return 0;
    const long double n = RoundIntegral(z);
    return Scale(TwoPowerMinusOne(z - n) + 1, n);
}

constexpr long double E = 2.718281828459045235360287471352662498L;

// x * log2(e), exact to the extended result, whatever precision the host set.
long double Log2E(long double x) { return YLog2X(x, E); }

long double ExpMinusOne(long double x) {
    const long double z = Log2E(x);
    return z >= -1 && z <= 1 ? TwoPowerMinusOne(z) : Exp(x) - 1;
}

bool IsIntegral(long double y) { return std::isfinite(y) && Floor(y) == y; }
// |y| at or above 2^64 is even.
bool IsOddIntegral(long double y) {
    return IsIntegral(y) && std::fabs(y) < 18446744073709551616.0L && Fmod(y, 2) != 0;
}

} // namespace

long double Floor(long double x) {
    const long double r = RoundIntegral(x);
    return r > x ? r - 1 : r;
}

long double Ceil(long double x) {
    const long double r = RoundIntegral(x);
    if (!(r < x)) return r;
    // -1 + 1 is +0, but a value between -1 and 0 rounds up to -0.
    return r == -1 ? -0.0L : r + 1;
}

long double Trunc(long double x) { return x < 0 ? Ceil(x) : Floor(x); }

long double Fmod(long double x, long double y) {
    long double r;
    // FPREM reduces by at most 2^63 per round and tells by C2 that it has not finished.
    __asm__("1:\n\t"
            "fprem\n\t"
            "fnstsw %%ax\n\t"
            "testw $0x400, %%ax\n\t"
            "jnz 1b"
            : "=t"(r)
            : "0"(x), "u"(y)
            : "ax", "cc");
    return r;
}

long double Log(long double x) { return YLog2X(Ln2(), x); }
long double Log2(long double x) { return YLog2X(1, x); }
long double Log10(long double x) { return YLog2X(Lg2(), x); }

long double Exp(long double x) { return x != x ? x : Exp2(Log2E(x)); }

long double Power(long double x, long double y) {
    if (y == 0 || x == 1) return 1;
    if (x != x || y != y) return x + y;
    const bool odd = IsOddIntegral(y);
    if (x == 0) {
        if (y < 0) return odd ? 1 / x : Infinity;
        return odd ? x : 0;
    }
    if (std::isinf(y)) {
        if (x == -1) return 1;
        return (std::fabs(x) < 1) == (y < 0) ? Infinity : 0;
    }
    if (std::isinf(x)) {
        const long double magnitude = (y < 0) ? 0 : Infinity;
        return x < 0 && odd ? -magnitude : magnitude;
    }
    if (x < 0 && !IsIntegral(y)) return std::numeric_limits<long double>::quiet_NaN();
    const long double magnitude = Exp2(YLog2X(y, std::fabs(x)));
    return x < 0 && odd ? -magnitude : magnitude;
}

long double Sinh(long double x) {
    const long double a = std::fabs(x);
    long double r;
    if (a < 0.5L) {
        // Near 0 from e^a - 1, which keeps its precision there.
        const long double m = ExpMinusOne(a);
        r = (m + m / (m + 1)) / 2;
    } else {
        const long double e = Exp(a);
        r = (e - 1 / e) / 2;
    }
    return std::signbit(x) ? -r : r;
}

long double Cosh(long double x) {
    const long double e = Exp(std::fabs(x));
    return (e + 1 / e) / 2;
}

long double Tanh(long double x) {
    const long double a = std::fabs(x);
    // Beyond 23, 1 - tanh is below the extended precision.
    long double r = 1;
    if (a != a) return x;
    if (a < 23) {
        const long double m = ExpMinusOne(2 * a);
        r = m / (m + 2);
    }
    return std::signbit(x) ? -r : r;
}

int64_t TruncToInt64(long double x) {
    if (x != x) return 0;
    if (x >= 9223372036854775808.0L) return std::numeric_limits<int64_t>::max();
    if (x <= -9223372036854775808.0L) return std::numeric_limits<int64_t>::min();
    const long double t = Trunc(x);
    int64_t r;
    // The value is integral, so the store does not round, whatever the rounding mode.
    __asm__("fistpll %0" : "=m"(r) : "t"(t) : "st");
    return r;
}

} // namespace Maths
