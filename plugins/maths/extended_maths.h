// Maths in the x87 unit's extended precision. None of it touches the control word: the
// host owns the rounding and precision settings, and what the compiler would emit for a
// floor, a truncation or an exponential switches the rounding mode back and forth. The
// transcendental steps use the unit's own instructions, whose results are extended
// whatever precision the host set.
#pragma once
#include <cstdint>

namespace Maths {

long double Floor(long double x);
long double Ceil(long double x);
long double Trunc(long double x);
// The remainder of x / y with the sign of x (C's fmod), exact.
long double Fmod(long double x, long double y);

long double Log(long double x);
long double Log2(long double x);
long double Log10(long double x);
long double Exp(long double x);
// x to the power y, with the C library's rules for zeros, infinities and negative bases.
long double Power(long double x, long double y);
long double Sinh(long double x);
long double Cosh(long double x);
long double Tanh(long double x);

// x truncated toward zero; NaN gives 0 and values beyond the range give its limits.
int64_t TruncToInt64(long double x);

} // namespace Maths
