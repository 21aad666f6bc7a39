// The numeric functions through their exports, with the x87 precision control at 53 and
// at 64 bits (the host may leave either); expected values near a result come from the
// definitions evaluated to 300 bits from the exact arguments and factors.
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "maths_test.h"
#include "standin.h"

namespace MathsTest {
namespace {

using I32 = std::numeric_limits<int32_t>;
using I64 = std::numeric_limits<int64_t>;
// Shorthand values for the case tables below.
constexpr double Inf = INFINITY;
const double NaN = std::numeric_limits<double>::quiet_NaN();
const float NaNf = std::numeric_limits<float>::quiet_NaN();

// One export call with its arguments and its expected result.
struct Case {
    const char* exportName;
    AbiArgs args;
    Expect expect;
};

// Runs every case with the precision control set to 53 bits, then to 64, then restores the
// original control word. Only the precision field changes, so rounding and exception masks stay as
// the host left them.
void RunAtBothPrecisions(const std::vector<Case>& cases) {
    const uint16_t original = StandIn::ControlWord();
    for (const uint16_t precision : {StandIn::Precision53, StandIn::Precision64}) {
        SCOPED_TRACE(precision == StandIn::Precision53 ? "precision control 53 bits" : "precision control 64 bits");
        // Only the precision field is cleared and replaced. For example, the 53-bit setting keeps
        // the original's rounding mode.
        StandIn::SetControlWord(static_cast<uint16_t>((original & ~StandIn::PrecisionMask) | precision));
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE("case " + std::to_string(i) + " " + cases[i].exportName);
            Check(cases[i].exportName, Call(cases[i].exportName, cases[i].args), cases[i].expect);
        }
    }
    // Restored so later tests see the control word the host left. A failing ASSERT inside Check
    // returns only from Check, so this line is still reached.
    StandIn::SetControlWord(original);
}

using Numeric = MathsFixture;

// Each table runs twice, once per precision setting, with register checks on every call.
TEST_F(Numeric, MinimumAndMaximum) {
    // The dword rows pass -1 as 0xFFFFFFFF, so an unsigned comparison makes 1 the minimum. The
    // last row differs only in which 32-bit half is set, so the high word has to be compared.
    RunAtBothPrecisions({
        // Ties and NaN keep Value1: +0 and -0 are equal, so the sign tells which came back.
        {"Min_doublefloat", AbiArgs().O(3).O(3), IsO(3)},
        {"Min_doublefloat", AbiArgs().O(0.0).O(-0.0), IsO(0.0)},
        {"Min_doublefloat", AbiArgs().O(-0.0).O(0.0), IsO(-0.0)},
        {"Max_doublefloat", AbiArgs().O(0.0).O(-0.0), IsO(0.0)},
        {"Min_doublefloat", AbiArgs().O(NaN).O(1), IsNaN()},
        {"Min_doublefloat", AbiArgs().O(1).O(NaN), IsO(1)},
        {"Max_doublefloat", AbiArgs().O(1).O(NaN), IsO(1)},
        {"Min_doublefloat", AbiArgs().O(-Inf).O(Inf), IsO(-Inf)},
        {"Max_doublefloat", AbiArgs().O(-Inf).O(Inf), IsO(Inf)},
        {"Min_float", AbiArgs().F(-0.0f).F(0.0f), IsF(-0.0f)},
        {"Max_float", AbiArgs().F(0.0f).F(-0.0f), IsF(0.0f)},
        // A NaN comes back with its payload untouched.
        {"Min_float", AbiArgs().FBits(0x7FC12345u).F(1), Is(0x7FC12345u)},
        {"Max_float", AbiArgs().FBits(0x7FC12345u).F(1), Is(0x7FC12345u)},
        {"Min_float", AbiArgs().F(1).F(NaNf), IsF(1)},
        {"Max_float", AbiArgs().F(-Inf).F(3.5f), IsF(3.5f)},
        {"Min_integer", AbiArgs().L(I32::min()).L(I32::max()), IsInt(I32::min())},
        {"Max_integer", AbiArgs().L(I32::min()).L(I32::max()), IsInt(I32::max())},
        {"Min_integer", AbiArgs().L(3).L(3), IsInt(3)},
        {"Min_dword", AbiArgs().L(-1).L(1), Is(1)},
        {"Max_dword", AbiArgs().L(-1).L(1), Is(0xFFFFFFFFu)},
        {"Min_doubleinteger", AbiArgs().R(I64::min()).R(I64::max()), IsInt(I64::min())},
        {"Max_doubleinteger", AbiArgs().R(I64::min()).R(I64::max()), IsInt(I64::max())},
        {"Max_doubleinteger", AbiArgs().R(0x100000000ll).R(0xFFFFFFFFll), IsInt(0x100000000ll)},
    });
}

// The integer minimum keeps its value under Abs. Sgn gives 0 for NaN and for -0, and 1 for the
// smallest subnormal.
TEST_F(Numeric, AbsoluteValueAndSign) {
    RunAtBothPrecisions({
        {"Abs_integer", AbiArgs().L(I32::min()), IsInt(I32::min())},
        {"Abs_integer", AbiArgs().L(-I32::max()), IsInt(I32::max())},
        {"Abs_integer", AbiArgs().L(0), IsInt(0)},
        {"Abs_doubleinteger", AbiArgs().R(I64::min()), IsInt(I64::min())},
        {"Abs_doubleinteger", AbiArgs().R(-I64::max()), IsInt(I64::max())},
        {"Abs_double", AbiArgs().O(-0.0), IsO(0.0)},
        {"Abs_double", AbiArgs().O(-Inf), IsO(Inf)},
        {"Abs_double", AbiArgs().O(5e-324), IsO(5e-324)},
        {"Abs_double", AbiArgs().O(NaN), IsNaN()},
        {"Sgn_integer", AbiArgs().L(I32::min()), IsInt(-1)},
        {"Sgn_integer", AbiArgs().L(I32::max()), IsInt(1)},
        {"Sgn_integer", AbiArgs().L(0), IsInt(0)},
        {"Sgn_doubleinteger", AbiArgs().R(I64::min()), IsInt(-1)},
        {"Sgn_doubleinteger", AbiArgs().R(0), IsInt(0)},
        {"Sgn_float", AbiArgs().F(-0.5f), IsF(-1)},
        {"Sgn_float", AbiArgs().F(NaNf), IsF(0)},
        {"Sgn_float", AbiArgs().F(-0.0f), IsF(0)},
        {"Sgn_float", AbiArgs().F(1e-45f), IsF(1)},
        {"Sgn_double", AbiArgs().O(NaN), IsO(0)},
        {"Sgn_double", AbiArgs().O(-Inf), IsO(-1)},
        {"Sgn_double", AbiArgs().O(5e-324), IsO(1)},
    });
}

// The integer reader takes base 10 only, so "0x10" stops at 'x' and reads 0. "- 5" reads 0 because
// a space after the sign ends the number.
TEST_F(Numeric, TextToNumber) {
    RunAtBothPrecisions({
        {"Val_integer", AbiArgs().S("  -42abc"), IsInt(-42)},
        {"Val_integer", AbiArgs().S("abc"), IsInt(0)},
        {"Val_integer", AbiArgs().S(nullptr), IsInt(0)},
        {"Val_integer", AbiArgs().S("\t\n+17"), IsInt(17)},
        {"Val_integer", AbiArgs().S("0x10"), IsInt(0)},
        {"Val_integer", AbiArgs().S("9223372036854775807"), IsInt(I64::max())},
        {"Val_integer", AbiArgs().S("9223372036854775808"), IsInt(I64::max())},
        {"Val_integer", AbiArgs().S("-9223372036854775808"), IsInt(I64::min())},
        {"Val_integer", AbiArgs().S("-99999999999999999999999"), IsInt(I64::min())},
        {"Val_integer", AbiArgs().S("- 5"), IsInt(0)},
        {"Val_double", AbiArgs().S("1.5"), IsO(1.5)},
        {"Val_double", AbiArgs().S(" -2.5e3x"), IsO(-2500)},
        {"Val_double", AbiArgs().S(".5"), IsO(0.5)},
        {"Val_double", AbiArgs().S("abc"), IsO(0)},
        {"Val_double", AbiArgs().S(nullptr), IsO(0)},
        {"Val_double", AbiArgs().S("0.1"), IsO(0.1)},
        {"Val_double", AbiArgs().S("1e400"), IsO(Inf)},
        {"Val_double", AbiArgs().S("-1e400"), IsO(-Inf)},
        {"Val_double", AbiArgs().S("1e-400"), IsO(0)},
        {"Val_double", AbiArgs().S("4.9406564584124654e-324"), IsO(5e-324)},
        {"Val_double", AbiArgs().S("0x1.8p1"), IsO(3)},
        {"Val_double", AbiArgs().S("0xg"), IsO(0)},
        {"Val_double", AbiArgs().S("-inf"), IsO(-Inf)},
        {"Val_double", AbiArgs().S("nan"), IsNaN()},
        {"Val_double", AbiArgs().S("+-1"), IsO(0)},
        {"Val_double", AbiArgs().S("1,5"), IsO(1)},
    });
}

// Root(x, n) follows x to the power 1/n. A cube root of -8 is NaN. n = 1 and -1 give -8 and
// -0.125, n = 0.5 gives 2 squared = 4, and 0 to the power -0.5 is infinite. Each GCD row keeps the
// conventions of the native grid.
TEST_F(Numeric, RootsPiAndGcd) {
    RunAtBothPrecisions({
        {"Root", AbiArgs().O(27).O(3), Near(3)},
        {"Root", AbiArgs().O(-8).O(3), IsNaN()},
        {"Root", AbiArgs().O(-8).O(1), IsO(-8)},
        {"Root", AbiArgs().O(-8).O(-1), IsO(-0.125)},
        {"Root", AbiArgs().O(10).O(2), Near(3.1622776601683795)},
        {"Root", AbiArgs().O(1e300).O(7), Near(7.1968567300114813e+42)},  // 1e300 ^ double(1 / 7)
        {"Root", AbiArgs().O(2).O(0.5), IsO(4)},
        {"Root", AbiArgs().O(0).O(2), IsO(0)},
        {"Root", AbiArgs().O(0).O(-2), IsO(Inf)},
        {"Root", AbiArgs().O(NaN).O(Inf), IsO(1)},  // NaN to the power 0
        {"Root", AbiArgs().O(1e308).O(0.001), IsO(Inf)},
        {"Root_float", AbiArgs().F(27).F(3), Near(3)},
        {"Root_float", AbiArgs().F(-8).F(3), IsNaN()},
        {"Root_float", AbiArgs().F(-27).F(1), IsF(-27)},
        {"ValueOfPI", AbiArgs(), Is(0x400921FB54442D18ull)},
        {"ValueOfPI_float", AbiArgs(), Is(0x40490FDBu)},
        {"GCD_integer", AbiArgs().L(12).L(18), IsInt(6)},
        {"GCD_integer", AbiArgs().L(-12).L(18), IsInt(6)},
        {"GCD_integer", AbiArgs().L(12).L(-18), IsInt(6)},
        {"GCD_integer", AbiArgs().L(12).L(0), IsInt(12)},
        {"GCD_integer", AbiArgs().L(-12).L(0), IsInt(-12)},
        {"GCD_integer", AbiArgs().L(0).L(5), IsInt(-1)},
        {"GCD_integer", AbiArgs().L(0).L(0), IsInt(0)},
        {"GCD_integer", AbiArgs().L(I32::min()).L(-1), IsInt(1)},
        {"GCD_integer", AbiArgs().L(I32::min()).L(I32::min()), IsInt(I32::min())},
        {"GCD_integer", AbiArgs().L(I32::max()).L(I32::min()), IsInt(1)},
        {"GCD_doubleinteger", AbiArgs().R(I64::min()).R(-1), IsInt(1)},
        {"GCD_doubleinteger", AbiArgs().R(I64::min()).R(1ll << 40), IsInt(1ll << 40)},
        {"GCD_doubleinteger", AbiArgs().R(-12).R(0), IsInt(-12)},
        {"GCD_doubleinteger", AbiArgs().R(0).R(-5), IsInt(-1)},
        {"GCD_doubleinteger", AbiArgs().R(600851475143ll).R(6857ll * 1471), IsInt(6857ll * 1471)},
    });
}

// Clamp takes its bounds in either order: 15 between 10 and 0 gives 10. In both NaN rows the
// result is the third argument.
TEST_F(Numeric, ClampAndWrap) {
    RunAtBothPrecisions({
        {"Clamp_integer", AbiArgs().L(15).L(10).L(0), IsInt(10)},
        {"Clamp_integer", AbiArgs().L(5).L(0).L(10), IsInt(5)},
        {"Clamp_integer", AbiArgs().L(I32::min()).L(I32::max()).L(-3), IsInt(-3)},
        {"Clamp_doubleinteger", AbiArgs().R(I64::max()).R(-5).R(5), IsInt(5)},
        {"Clamp_doubleinteger", AbiArgs().R(I64::min()).R(5).R(-5), IsInt(-5)},
        {"Clamp_double", AbiArgs().O(15).O(10).O(0), IsO(10)},
        {"Clamp_double", AbiArgs().O(NaN).O(10).O(0), IsO(0)},
        {"Clamp_double", AbiArgs().O(-Inf).O(-1).O(1), IsO(-1)},
        {"Clamp_float", AbiArgs().F(NaNf).F(2).F(-2), IsF(-2)},
        {"Clamp_float", AbiArgs().F(Inf).F(2).F(-2), IsF(2)},
        {"Clamp_float", AbiArgs().F(0.5f).F(0).F(1), IsF(0.5f)},
        // Both bounds belong to the integer range, whatever its width.
        {"Wrap_integer", AbiArgs().L(11).L(0).L(10), IsInt(0)},
        {"Wrap_integer", AbiArgs().L(-1).L(0).L(10), IsInt(10)},
        {"Wrap_integer", AbiArgs().L(-1).L(10).L(0), IsInt(10)},
        {"Wrap_integer", AbiArgs().L(7).L(3).L(3), IsInt(3)},
        {"Wrap_integer", AbiArgs().L(12345).L(I32::min()).L(I32::max()), IsInt(12345)},
        {"Wrap_integer", AbiArgs().L(I32::min()).L(I32::min()).L(I32::max()), IsInt(I32::min())},
        {"Wrap_integer", AbiArgs().L(I32::max()).L(I32::min()).L(I32::max() - 1), IsInt(I32::min())},
        {"Wrap_integer", AbiArgs().L(I32::min()).L(I32::min() + 1).L(I32::max()), IsInt(I32::max())},
        {"Wrap_integer", AbiArgs().L(0).L(-2000000000).L(2000000000), IsInt(0)},
        {"Wrap_integer", AbiArgs().L(I32::max()).L(-2000000000).L(2000000000), IsInt(-1852516354)},
        {"Wrap_integer", AbiArgs().L(I32::min()).L(-2000000000).L(2000000000), IsInt(1852516353)},
        {"Wrap_doubleinteger", AbiArgs().R(11).R(0).R(10), IsInt(0)},
        {"Wrap_doubleinteger", AbiArgs().R(-1).R(0).R(10), IsInt(10)},
        {"Wrap_doubleinteger", AbiArgs().R(-77).R(I64::min()).R(I64::max()), IsInt(-77)},
        {"Wrap_doubleinteger", AbiArgs().R(I64::max()).R(I64::min()).R(I64::max() - 1), IsInt(I64::min())},
        {"Wrap_doubleinteger", AbiArgs().R(I64::min()).R(I64::min() + 1).R(I64::max()), IsInt(I64::max())},
        {"Wrap_doubleinteger", AbiArgs().R(I64::max()).R(-1).R(1), IsInt(1)},
        {"Wrap_doubleinteger", AbiArgs().R(I64::min()).R(-1).R(1), IsInt(1)},
        // Real ranges are half-open from above and from below.
        {"Wrap_double", AbiArgs().O(10).O(0).O(10), IsO(0)},
        {"Wrap_double", AbiArgs().O(25).O(0).O(10), IsO(5)},
        {"Wrap_double", AbiArgs().O(-1).O(0).O(10), IsO(9)},
        {"Wrap_double", AbiArgs().O(-10).O(0).O(10), IsO(10)},
        {"Wrap_double", AbiArgs().O(25).O(10).O(0), IsO(5)},
        {"Wrap_double", AbiArgs().O(3).O(5).O(5), IsO(5)},
        {"Wrap_double", AbiArgs().O(1e300).O(0).O(360), Near(std::fmod(1e300, 360.0))},
        {"Wrap_double", AbiArgs().O(NaN).O(0).O(10), IsNaN()},
        {"Wrap_double", AbiArgs().O(Inf).O(0).O(10), IsNaN()},
        {"Wrap_float", AbiArgs().F(10).F(0).F(10), IsF(0)},
        {"Wrap_float", AbiArgs().F(-10).F(0).F(10), IsF(10)},
        {"Wrap_float", AbiArgs().F(-0.25f).F(0).F(1), IsF(0.75f)},
        {"Wrap_float", AbiArgs().F(3).F(-0.0f).F(0.0f), IsF(-0.0f)},
        // hi - lo = 16777217 is no float: the period rounds to 16777216 first.
        {"Wrap_float", AbiArgs().F(16777218).F(1).F(16777218), IsF(2)},
    });
}

// Most logarithm results must match bit for bit. The Near rows allow one unit in the last place,
// at both precision settings.
TEST_F(Numeric, LogarithmsAndDegrees) {
    RunAtBothPrecisions({
        {"NaturalLog_double", AbiArgs().O(1), IsO(0)},
        {"NaturalLog_double", AbiArgs().O(0), IsO(-Inf)},
        {"NaturalLog_double", AbiArgs().O(-0.0), IsO(-Inf)},
        {"NaturalLog_double", AbiArgs().O(-1), IsNaN()},
        {"NaturalLog_double", AbiArgs().O(Inf), IsO(Inf)},
        {"NaturalLog_double", AbiArgs().O(10), Near(2.3025850929940459)},
        {"NaturalLog_double", AbiArgs().O(2.718281828459045), Near(1)},
        {"NaturalLog_double", AbiArgs().O(5e-324), Near(-744.44007192138122)},
        {"Log10_double", AbiArgs().O(2), Near(0.3010299956639812)},
        {"Log10_double", AbiArgs().O(1e-300), Near(-300)},
        {"Log2_double", AbiArgs().O(10), Near(3.3219280948873622)},
        {"Log2_double", AbiArgs().O(0x1p-1074), IsO(-1074)},
        {"NaturalLog_float", AbiArgs().F(10), Is(0x40135d8eu)},
        {"NaturalLog_float", AbiArgs().F(-2), IsNaN()},
        {"Log10_float", AbiArgs().F(0), IsF(-Inf)},
        {"Log2_float", AbiArgs().F(10), Near(3.32192802f)},
        {"DegToRad_double", AbiArgs().O(180), Is(0x400921FB60000000ull)},
        {"DegToRad_double", AbiArgs().O(1), Is(0x3F91DF46AAAAAAABull)},
        {"DegToRad_float", AbiArgs().F(180), Is(0x40490FDBu)},
        {"DegToRad_float", AbiArgs().F(1), Is(0x3c8efa35u)},
        {"RadToDeg_double", AbiArgs().O(1), Is(0x404CA5DC0D03CF26ull)},
        {"RadToDeg_double", AbiArgs().O(3.141592653589793), Near(179.99999499104382)},
        {"RadToDeg_float", AbiArgs().F(Float(0x40490FDBu)), IsF(180)},
        {"RadToDeg_float", AbiArgs().F(Inf), IsF(Inf)},
    });
}

// Near defaults to one unit in the last place. Cos of 90 degrees is widened to 3e7 units, as its
// comment explains.
TEST_F(Numeric, DoubleFloatFunctionsInDegrees) {
    RunAtBothPrecisions({
        {"Cos_double", AbiArgs().O(60), Near(0.49999997476321695)},
        // So close to 0 that the argument's rounding moves it by millions of units.
        {"Cos_double", AbiArgs().O(90), Near(-4.3711390105945821e-08, 3e7)},
        {"Cos_double", AbiArgs().O(0), IsO(1)},
        {"Sin_double", AbiArgs().O(30), Near(0.50000001261839133)},
        {"Sin_double", AbiArgs().O(-45), Near(-0.70710679664085752)},
        {"Sin_double", AbiArgs().O(-0.0), IsO(-0.0)},
        {"Sin_double", AbiArgs().O(Inf), IsNaN()},
        {"Tan_double", AbiArgs().O(45), Near(1.000000043711391)},
        {"Acos_double", AbiArgs().O(0.5), Near(59.999998330347942)},
        {"Acos_double", AbiArgs().O(1), IsO(0)},
        {"Acos_double", AbiArgs().O(-1.5), IsNaN()},
        {"Asin_double", AbiArgs().O(0.5), Near(29.999999165173971)},
        {"Asin_double", AbiArgs().O(1), Near(89.99999749552191)},
        {"Asin_double", AbiArgs().O(2), IsNaN()},
        {"Atan_double", AbiArgs().O(1), Near(44.999998747760955)},
        {"Atan_double", AbiArgs().O(-Inf), Near(-89.99999749552191)},
        {"Atan2_double", AbiArgs().O(1).O(-1), Near(134.99999624328285)},
        {"Atan2_double", AbiArgs().O(0).O(-1), Near(179.99999499104382)},
        {"Atan2_double", AbiArgs().O(-3).O(4), Near(-36.869896619845676)},
        {"Atan2_double", AbiArgs().O(0).O(0), IsO(0)},
        {"Hcos_double", AbiArgs().O(60), Near(1.6002868941101005)},
        {"Hcos_double", AbiArgs().O(-1e6), IsO(Inf)},
        {"Hsin_double", AbiArgs().O(60), Near(1.2493670971578179)},
        {"Hsin_double", AbiArgs().O(1e-10), Near(1.7453293005625408e-12)},
        {"Hsin_double", AbiArgs().O(-0.0), IsO(-0.0)},
        {"Htan_double", AbiArgs().O(30), Near(0.48047278936326382)},
        {"Htan_double", AbiArgs().O(-1e-10), Near(-1.7453293005625408e-12)},
        {"Htan_double", AbiArgs().O(NaN), IsNaN()},
        {"Exp_double", AbiArgs().O(1), Near(2.7182818284590451)},
        {"Exp_double", AbiArgs().O(700), Near(1.0142320547350045e+304)},
        {"Exp_double", AbiArgs().O(-700), Near(9.8596765437597708e-305)},
        {"Exp_double", AbiArgs().O(1e-10), Near(1.0000000001)},
        {"Exp_double", AbiArgs().O(710), IsO(Inf)},
        {"Exp_double", AbiArgs().O(-Inf), IsO(0)},
        {"Exp_double", AbiArgs().O(-800), IsO(0)},
        {"Ceil_double", AbiArgs().O(-0.5), IsO(-0.0)},
        // Rounded up to zero from below: the zero keeps the minus sign.
        {"Ceil_double", AbiArgs().O(-0.7), IsO(-0.0)},
        {"Ceil_double", AbiArgs().O(2.1), IsO(3)},
        {"Ceil_double", AbiArgs().O(-2.5), IsO(-2)},
        {"Ceil_double", AbiArgs().O(4503599627370495.5), IsO(4503599627370496.0)},
        {"Floor_double", AbiArgs().O(-0.5), IsO(-1)},
        {"Floor_double", AbiArgs().O(2.5), IsO(2)},
        {"Floor_double", AbiArgs().O(-4503599627370495.5), IsO(-4503599627370496.0)},
        {"Floor_double", AbiArgs().O(1e300), IsO(1e300)},
        {"Floor_double", AbiArgs().O(-Inf), IsO(-Inf)},
        {"Sqrt_double", AbiArgs().O(2), Near(1.4142135623730951)},
        {"Sqrt_double", AbiArgs().O(-1), IsNaN()},
        {"Sqrt_double", AbiArgs().O(-0.0), IsO(-0.0)},
        {"Int_double", AbiArgs().O(2.7), IsInt(2)},
        {"Int_double", AbiArgs().O(-2.7), IsInt(-2)},
        {"Int_double", AbiArgs().O(-0.5), IsInt(0)},
        {"Int_double", AbiArgs().O(NaN), IsInt(0)},
        {"Int_double", AbiArgs().O(1e300), IsInt(I64::max())},
        {"Int_double", AbiArgs().O(-1e300), IsInt(I64::min())},
        {"Int_double", AbiArgs().O(9223372036854775808.0), IsInt(I64::max())},
        {"Int_double", AbiArgs().O(-9223372036854775808.0), IsInt(I64::min())},
        {"Int_double", AbiArgs().O(9223372036854774784.0), IsInt(9223372036854774784ll)},
        {"Int_double", AbiArgs().O(-Inf), IsInt(I64::min())},
        {"Wrapvalue_double", AbiArgs().O(-360), IsO(360)},
        {"Wrapvalue_double", AbiArgs().O(-720), IsO(360)},
        {"Wrapvalue_double", AbiArgs().O(720), IsO(0)},
        {"Wrapvalue_double", AbiArgs().O(-30), IsO(330)},
        {"Wrapvalue_double", AbiArgs().O(370.5), IsO(10.5)},
        {"Wrapvalue_double", AbiArgs().O(NaN), IsNaN()},
    });
}

// Strings compare as unsigned bytes; the copy is made before the previous string, which
// may be an argument, is released.
TEST_F(Numeric, MinAndMaxOfStrings) {
    // Its own Case, with plain C strings for both operands and the expected text.
    struct Case {
        const char* exportName;
        const char *a, *b, *result;
    } cases[] = {
        {"Min_string", "abc", "abd", "abc"},
        {"Max_string", "a", "ab", "ab"},
        {"Min_string", "\xC8xyz", "z", "z"},
        {"Max_string", "\xC8xyz", "z", "\xC8xyz"},
        {"Min_string", "\x7F", "\x80", "\x7F"},
        {"Min_string", nullptr, "a", ""},
        {"Max_string", nullptr, nullptr, ""},
        {"Max_string", "same", "same", "same"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.exportName) + " " + (c.a ? c.a : "<null>") + " " + (c.b ? c.b : "<null>"));
        // A fresh host string fills the previous-string slot. The call must free it, and Check
        // frees the result, so the live count is back at the fixture's baseline.
        char* old = HostString("previous");
        Check(c.exportName, Call(c.exportName, AbiArgs().S(old).S(c.a).S(c.b)), IsText(c.result));
        EXPECT_EQ(StandIn_LiveStrings(), live);
    }
    // a$ = MIN$(a$, b$): the previous string is Value1 itself.
    const Case same[] = {
        {"Min_string", "ant", "zebra", "ant"},
        {"Max_string", "ant", "zebra", "zebra"},
        {"Min_string", "\xE9t\xE9", "ant", "ant"},
        {"Max_string", "\xE9t\xE9", "ant", "\xE9t\xE9"},
    };
    // The previous string here is also Value1. The fixture's TearDown checks that it was freed
    // exactly once.
    for (const Case& c : same) {
        SCOPED_TRACE(std::string(c.exportName) + " with the previous string as Value1");
        char* old = HostString(c.a);
        Check(c.exportName, Call(c.exportName, AbiArgs().S(old).S(old).S(c.b)), IsText(c.result));
    }
}

// msvcrt's own conversion follows the process locale; DOUBLE VAL does not.
TEST_F(Numeric, DoubleValIgnoresTheProcessLocale) {
    // Switches number formatting to a locale with a decimal comma. The check below shows the
    // change took effect, because strtod then stops at the '.'.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "German"), nullptr);
    EXPECT_EQ(std::strtod("1.5", nullptr), 1.0) << "the locale did not take effect";
    // With the locale switched, DOUBLE VAL must still read "1.5" as 1.5 and stop at the comma in
    // "1,5".
    Check("Val_double", Call("Val_double", AbiArgs().S("1.5")), IsO(1.5));
    Check("Val_double", Call("Val_double", AbiArgs().S("1,5")), IsO(1));
    // Restores the C locale so later tests read numbers as before.
    std::setlocale(LC_ALL, "C");
}

} // namespace
} // namespace MathsTest
