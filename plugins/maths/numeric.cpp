// Minimum, maximum, absolute value, sign, clamping, wrapping, GCD and text to number.
// Pure computations: no state, no error, no allocation but the string results.
#include <cstdint>

#include "extended_maths.h"
#include "host_link.h"
#include "integer_functions.h"
#include "number_text.h"
#include "results.h"

using namespace Maths;

namespace {

// Unsigned byte order; a text sorts before any longer text that begins with it.
int CompareBytes(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && *x == *y) ++x, ++y;
    return *x < *y ? -1 : *x > *y ? 1 : 0;
}

// The copy is made before the caller's previous string goes: an argument may be that
// very string.
char* CopyAndRelease(char* old, const char* text) {
    char* result = MakeHostString(text);
    FreeHostString(old);
    return result;
}

template <class Pick> uint32_t PickFloat(uint32_t a, uint32_t b, Pick pick) {
    return pick(FloatOf(a), FloatOf(b)) ? b : a;
}

// A real value wrapped into lo up to (not including) hi, from below into (lo, hi].
long double WrapReal(long double value, long double lo, long double hi, long double period) {
    return value < lo ? hi + Fmod(value - hi, period) : lo + Fmod(value - lo, period);
}

} // namespace

extern "C" {

double Min_doublefloat(double a, double b) { return MinOf(a, b); }
int64_t Min_doubleinteger(int64_t a, int64_t b) { return MinOf(a, b); }
int32_t Min_integer(int32_t a, int32_t b) { return MinOf(a, b); }
uint32_t Min_dword(uint32_t a, uint32_t b) { return MinOf(a, b); }
// Floats are picked by their bits, so the chosen value comes back exactly as it came in.
uint32_t Min_float(uint32_t a, uint32_t b) {
    return PickFloat(a, b, [](float x, float y) { return y < x; });
}

double Max_doublefloat(double a, double b) { return MaxOf(a, b); }
int64_t Max_doubleinteger(int64_t a, int64_t b) { return MaxOf(a, b); }
int32_t Max_integer(int32_t a, int32_t b) { return MaxOf(a, b); }
uint32_t Max_dword(uint32_t a, uint32_t b) { return MaxOf(a, b); }
uint32_t Max_float(uint32_t a, uint32_t b) {
    return PickFloat(a, b, [](float x, float y) { return x < y; });
}

char* Min_string(char* old, const char* a, const char* b) {
    a = ArgText(a);
    b = ArgText(b);
    return CopyAndRelease(old, CompareBytes(a, b) < 0 ? a : b);
}

char* Max_string(char* old, const char* a, const char* b) {
    a = ArgText(a);
    b = ArgText(b);
    return CopyAndRelease(old, CompareBytes(a, b) > 0 ? a : b);
}

int32_t Abs_integer(int32_t v) { return AbsOf(v); }
int64_t Abs_doubleinteger(int64_t v) { return AbsOf(v); }
// Negating -0.0 gives +0.0.
double Abs_double(double v) { return v > 0 ? v : -v; }

int32_t Sgn_integer(int32_t v) { return SgnOf(v); }
int64_t Sgn_doubleinteger(int64_t v) { return SgnOf(v); }
uint32_t Sgn_float(uint32_t bits) {
    const float v = FloatOf(bits);
    return FloatBits(v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f);
}
double Sgn_double(double v) { return v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0; }

int64_t Val_integer(const char* text) { return ReadInteger(text, 10); }
double Val_double(const char* text) { return ReadDouble(text); }

int32_t GCD_integer(int32_t a, int32_t b) { return Gcd(a, b); }
int64_t GCD_doubleinteger(int64_t a, int64_t b) { return Gcd(a, b); }

double Clamp_double(double value, double min, double max) { return Clamp(value, min, max); }
int32_t Clamp_integer(int32_t value, int32_t min, int32_t max) { return Clamp(value, min, max); }
int64_t Clamp_doubleinteger(int64_t value, int64_t min, int64_t max) { return Clamp(value, min, max); }
uint32_t Clamp_float(uint32_t value, uint32_t min, uint32_t max) {
    const bool swapped = FloatOf(min) > FloatOf(max);
    const uint32_t lo = swapped ? max : min, hi = swapped ? min : max;
    const uint32_t c = FloatOf(lo) < FloatOf(value) ? value : lo;
    return FloatOf(c) < FloatOf(hi) ? c : hi;
}

int32_t Wrap_integer(int32_t value, int32_t min, int32_t max) { return Wrap(value, min, max); }
int64_t Wrap_doubleinteger(int64_t value, int64_t min, int64_t max) { return Wrap(value, min, max); }

double Wrap_double(double value, double min, double max) {
    if (static_cast<long double>(max) - min == 0) return min;
    const double lo = min > max ? max : min, hi = min > max ? min : max;
    return RoundedDouble(WrapReal(value, lo, hi, static_cast<long double>(hi) - lo));
}

uint32_t Wrap_float(uint32_t valueBits, uint32_t minBits, uint32_t maxBits) {
    const float value = FloatOf(valueBits), min = FloatOf(minBits), max = FloatOf(maxBits);
    if (static_cast<long double>(max) - min == 0) return minBits;
    const float lo = min > max ? max : min, hi = min > max ? min : max;
    const float period = RoundedFloat(static_cast<long double>(hi) - lo);
    return FloatBits(WrapReal(value, lo, hi, period));
}

} // extern "C"
