// Roots, pi, logarithms, degree conversion and the double-float functions. Angles are in
// degrees, converted by the single-precision-pi factors. Computed in extended precision
// and rounded once to the result's type.
#include <cmath>
#include <cstdint>

#include "extended_maths.h"
#include "results.h"

using namespace Maths;

namespace {

long double Radians(long double degrees) { return degrees * DegreesToRadians(); }
long double Degrees(long double radians) { return radians * RadiansToDegrees(); }

// Arc sine and arc cosine from the arc tangent of two values; outside -1 ... 1 the root
// of a negative number makes them NaN.
long double Cathetus(long double x) { return std::sqrt((1 - x) * (1 + x)); }

} // namespace

extern "C" {

// The exponent is a double, as the C library's power function takes it.
double Root(double value, double root) { return RoundedDouble(Power(value, RoundedDouble(1.0L / root))); }
uint32_t Root_float(float value, float root) { return FloatBits(Power(value, 1.0L / root)); }

double ValueOfPI() { return DoubleOf(0x400921FB54442D18ull); }
uint32_t ValueOfPI_float() { return 0x40490FDBu; }

uint32_t NaturalLog_float(float v) { return FloatBits(Log(v)); }
double NaturalLog_double(double v) { return RoundedDouble(Log(v)); }
uint32_t Log10_float(float v) { return FloatBits(Log10(v)); }
double Log10_double(double v) { return RoundedDouble(Log10(v)); }
uint32_t Log2_float(float v) { return FloatBits(Log2(v)); }
double Log2_double(double v) { return RoundedDouble(Log2(v)); }

uint32_t DegToRad_float(float v) { return FloatBits(Radians(v)); }
double DegToRad_double(double v) { return RoundedDouble(Radians(v)); }
uint32_t RadToDeg_float(float v) { return FloatBits(Degrees(v)); }
double RadToDeg_double(double v) { return RoundedDouble(Degrees(v)); }

double Acos_double(double v) { return RoundedDouble(Degrees(std::atan2(Cathetus(v), static_cast<long double>(v)))); }
double Asin_double(double v) { return RoundedDouble(Degrees(std::atan2(static_cast<long double>(v), Cathetus(v)))); }
double Atan_double(double v) { return RoundedDouble(Degrees(std::atan(static_cast<long double>(v)))); }
// The angle of the point (b, a).
double Atan2_double(double a, double b) {
    return RoundedDouble(Degrees(std::atan2(static_cast<long double>(a), static_cast<long double>(b))));
}

double Cos_double(double v) { return RoundedDouble(std::cos(Radians(v))); }
double Sin_double(double v) { return RoundedDouble(std::sin(Radians(v))); }
double Tan_double(double v) { return RoundedDouble(std::tan(Radians(v))); }
double Hcos_double(double v) { return RoundedDouble(Cosh(Radians(v))); }
double Hsin_double(double v) { return RoundedDouble(Sinh(Radians(v))); }
double Htan_double(double v) { return RoundedDouble(Tanh(Radians(v))); }

double Ceil_double(double v) { return RoundedDouble(Ceil(v)); }
double Floor_double(double v) { return RoundedDouble(Floor(v)); }
double Sqrt_double(double v) { return RoundedDouble(std::sqrt(static_cast<long double>(v))); }
double Exp_double(double v) { return RoundedDouble(Exp(v)); }

int64_t Int_double(double v) { return TruncToInt64(v); }

// A negative whole turn gives a full turn (360), not 0.
double Wrapvalue_double(double v) {
    const long double x = v;
    return RoundedDouble(x < 0 ? Fmod(x - 360, 360) + 360 : Fmod(x, 360));
}

} // extern "C"
