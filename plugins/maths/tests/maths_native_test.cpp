// The portable parts, natively under the sanitizers: the whole-number functions over grids
// of extremes, the text reader and writer against independent references, and the Bezier
// evaluator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bezier.h"
#include "integer_functions.h"
#include "number_text.h"

namespace {

using namespace Maths;
using I32 = std::numeric_limits<int32_t>;
using I64 = std::numeric_limits<int64_t>;

// Builds the 14 values every grid runs over: both ends of T, their neighbours and halves, and
// small numbers around zero. Each pass of IntegerGrid therefore checks 14 values, 196 pairs and
// 2744 triples.
template <class T> std::vector<T> Extremes() {
    using L = std::numeric_limits<T>;
    // The casts keep each element of type T, because a braced list rejects a narrowing conversion
    // from the promoted type that the arithmetic produces.
    return {L::min(), static_cast<T>(L::min() + 1), static_cast<T>(L::min() / 2), -3, -2, -1, 0, 1, 2, 3, 10,
            static_cast<T>(L::max() / 2), static_cast<T>(L::max() - 1), L::max()};
}

// WRAP's defining property: the result lies in lo ... hi and differs from the value by a
// whole number of periods (checked in 128 bits).
template <class T> void ExpectWrapped(T value, T min, T max) {
    // Wrap takes its bounds in either order, so the checks below compare against the sorted pair
    // lo, hi rather than against min and max.
    const T r = Wrap(value, min, max);
    const T lo = std::min(min, max), hi = std::max(min, max);
    ASSERT_GE(r, lo) << value << " " << min << " " << max;
    ASSERT_LE(r, hi) << value << " " << min << " " << max;
    // The period is worked out in 128 bits because the full 64-bit range has a period of 2^64, one
    // more than any int64_t can hold. For example, lo = I64::min() and hi = I64::max() give
    // exactly 2^64.
    const __int128 period = static_cast<__int128>(hi) - lo + 1;
    // The difference can also pass 64 bits, as with value = I64::max() and r near I64::min(), so
    // it is formed in 128 bits as well.
    const __int128 difference = static_cast<__int128>(value) - r;
    ASSERT_EQ(difference % period, 0) << value << " " << min << " " << max;
    if (value >= lo && value <= hi) ASSERT_EQ(r, value);
}

// Each value checks AbsOf and SgnOf, each pair checks Gcd, and each triple checks Clamp and Wrap.
// The bounds b and c appear in both orders.
template <class T> void IntegerGrid() {
    const std::vector<T> values = Extremes<T>();
    for (T a : values) {
        // The expected AbsOf of the minimum is the minimum itself, because its negation does not
        // fit in T.
        EXPECT_EQ(AbsOf(a), a == std::numeric_limits<T>::min() ? a : a < 0 ? static_cast<T>(-a) : a);
        EXPECT_EQ(SgnOf(a), a > 0 ? 1 : a < 0 ? -1 : 0);
        for (T b : values) {
            // The Gcd conventions tested here: with b == 0 the result is a, sign kept, so Gcd(0,
            // 0) is 0. With only a == 0 the result is -1. Otherwise it is a positive common
            // divisor, unless it is the minimum, as in Gcd(min, min).
            const T g = Gcd(a, b);
            if (b == 0) EXPECT_EQ(g, a);
            else if (a == 0) EXPECT_EQ(g, -1);
            else if (g != std::numeric_limits<T>::min()) {
                EXPECT_GT(g, 0);
                EXPECT_EQ(a % g, 0) << a << " " << b;
                EXPECT_EQ(b % g, 0) << a << " " << b;
            }
            for (T c : values) {
                // Clamp is checked only to land between the two bounds, in either order. Which
                // bound it returns is not checked here.
                const T k = Clamp(a, b, c);
                EXPECT_GE(k, std::min(b, c));
                EXPECT_LE(k, std::max(b, c));
                ExpectWrapped(a, b, c);
            }
        }
    }
}

// Fixed points alongside the grid. Wrap(11, 0, 10) has period 11, so 11 becomes 0 and -1 becomes
// 10. Across the full int64_t range every value is already inside and comes back unchanged.
TEST(IntegerFunctions, GridsOfExtremes) {
    IntegerGrid<int32_t>();
    IntegerGrid<int64_t>();
    EXPECT_EQ(AbsOf(I32::min()), I32::min());
    EXPECT_EQ(AbsOf(I64::min()), I64::min());
    // 1 is expected even though negating I32::min() would overflow.
    EXPECT_EQ(Gcd(I32::min(), -1), 1);
    EXPECT_EQ(Gcd(I64::min(), I64::min()), I64::min());
    EXPECT_EQ(Wrap(int32_t{11}, 0, 10), 0);
    EXPECT_EQ(Wrap(int32_t{-1}, 0, 10), 10);
    EXPECT_EQ(Wrap(int64_t{5}, I64::min(), I64::max()), 5);
}

// The random triples reach bounds far apart and close together, cases the grid of extremes does
// not cover.
TEST(IntegerFunctions, WrapStaysInRangeForRandomTriples) {
    std::mt19937_64 random(99);
    for (int i = 0; i < 200000; ++i) {
        // Mostly wide values, some near the bounds' own edges.
        const int shift = static_cast<int>(random() % 64);
        // Each draw is either a full 64-bit random value or one shifted right arithmetically by
        // shift. For example, shift 60 leaves a value in -8 ... 7.
        const auto draw64 = [&] { return static_cast<int64_t>(random()) >> (random() % 2 ? 0 : shift); };
        ExpectWrapped(draw64(), draw64(), draw64());
        // The 32-bit triple keeps only the low 32 bits of each draw. Its last bound comes straight
        // from random(), so it is always full width.
        ExpectWrapped(static_cast<int32_t>(draw64()), static_cast<int32_t>(draw64()), static_cast<int32_t>(random()));
    }
}

// The reader's reference: a plain digit loop accumulating in 128 bits.
int64_t ReferenceRead(const std::string& text, int base) {
    // Bases the reader rejects read as 0 here too, so the comparison over bases -1 ... 40 also
    // covers invalid bases.
    if (!IsReadableBase(base)) return 0;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= 9 && text[i] <= 13))) ++i;
    bool negative = false;
    // Only one sign is taken, so "+-1" stops at '-' and reads 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The "0x" prefix counts only for base 0 or 16, and only when a character follows the '0'.
    // OR-ing with 0x20 makes 'X' match too. "0x" alone then reads 0, because no digit follows the
    // prefix.
    if ((base == 0 || base == 16) && i + 1 < text.size() && text[i] == '0' && (text[i + 1] | 0x20) == 'x') {
        base = 16;
        i += 2;
    } else if (base == 0) {
        // Base 0 without the prefix picks octal after a leading '0', otherwise decimal. So "017"
        // reads 15, and "08" reads 0 because 8 is not an octal digit.
        base = i < text.size() && text[i] == '0' ? 8 : 10;
    }
    __int128 v = 0;
    for (; i < text.size(); ++i) {
        // OR-ing with 0x20 folds upper-case letters to lower case. For any other byte c is
        // meaningless, but it is only used in the letter test.
        const char c = static_cast<char>(text[i] | 0x20);
        // Every byte that is neither a digit nor a letter gets 99, which stops the loop in any
        // base, bytes at or above 0x80 included.
        const int d = text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : 99;
        if (d >= base) break;
        // Accumulation stops once v reaches 2^64, which keeps v inside 128 bits for any text
        // length while still being far past the int64_t range for saturation.
        if (v < (static_cast<__int128>(1) << 64)) v = v * base + d;
    }
    if (negative) v = -v;
    // Saturates like the reader: "9223372036854775808" gives I64::max(), and
    // "-9223372036854775809" gives I64::min().
    if (v > I64::max()) return I64::max();
    if (v < I64::min()) return I64::min();
    return static_cast<int64_t>(v);
}

TEST(NumberText, ReadingAgreesWithADigitLoop) {
    const char* texts[] = {"", "  ", "0", "-0", "+", "-", "0x", "0x1f", "0X1F", "017", "08", "12z", "z", "Zz",
                           "9223372036854775807", "9223372036854775808", "-9223372036854775808",
                           "-9223372036854775809", "18446744073709551616", "ffffffffffffffff", " \t-  1", "+-1",
                           "%101", ("\x80" "1"), "1\x80"};
    for (const char* t : texts)
        for (int base = -1; base <= 40; ++base) EXPECT_EQ(ReadInteger(t, base), ReferenceRead(t, base)) << t << " " << base;
    EXPECT_EQ(ReadInteger(nullptr, 10), 0);
    const char* end = nullptr;
    const char text[] = "  -123abc";
    EXPECT_EQ(ReadInteger(text, 10, &end), -123);
    // Two spaces, the sign and three digits put end at index 6, just after the last digit.
    EXPECT_EQ(end, text + 6);
    EXPECT_EQ(ReadInteger("abc", 10, &end), 0);
}

TEST(NumberText, WritingRoundTrips) {
    std::mt19937_64 random(5);
    char out[IntegerTextSize];
    for (int i = 0; i < 100000; ++i) {
        // The random shift spreads the values over all magnitudes, from 64 bits down to 0 and -1.
        const int64_t v = static_cast<int64_t>(random()) >> (random() % 64);
        // Bases 2 to 36, the range that the lower-case digits and letters can spell.
        const int base = 2 + static_cast<int>(random() % 35);
        // The returned length must match strlen, which proves the terminator sits right after the
        // last digit.
        const size_t n = WriteInteger(v, base, out);
        ASSERT_EQ(n, std::strlen(out));
        // Only base 10 writes a minus sign. Other bases spell the 64 bits as unsigned, so a
        // negative value reads back above I64::max() and saturates.
        if (v >= 0 || base == 10) {
            ASSERT_EQ(ReadInteger(out, base), v) << out << " base " << base;
        } else {  // the 64 bits unsigned: reading back saturates
            ASSERT_EQ(ReadInteger(out, base), I64::max()) << out;
        }
        ASSERT_EQ(std::string(out).find_first_not_of(base == 10 ? "-0123456789" : "0123456789abcdefghijklmnopqrstuvwxyz"),
                  std::string::npos);
    }
    // I64::min() in base 2 is a 1 followed by 63 zeros, 64 characters in all.
    EXPECT_EQ(WriteInteger(I64::min(), 2, out), 64u);
    EXPECT_EQ(std::string(out), "1" + std::string(63, '0'));
    EXPECT_EQ(WriteInteger(I64::min(), 10, out), 20u);
    EXPECT_STREQ(out, "-9223372036854775808");
    // Base 1 is refused: nothing is written but the terminator, and the length is 0.
    EXPECT_EQ(WriteInteger(5, 1, out), 0u);
    EXPECT_STREQ(out, "");
}

TEST(NumberText, ReadingDoubles) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"1.5", 1.5}, {"  -2.5e3x", -2500}, {".5", 0.5}, {"5.", 5}, {"abc", 0}, {"", 0}, {"+-1", 0},
                 {"1e400", INFINITY}, {"-1e400", -INFINITY}, {"1e-400", 0}, {"0.0000e999999999999", 0},
                 {"123456789012345678901234567890e-400", 0}, {"0x1p4", 16}, {"0x.8", 0.5},
                 {"0x1p99999", INFINITY}, {"0x1p-99999", 0}, {"0xz", 0}, {"-0x", 0}, {"inf", INFINITY},
                 {"-Infinity", -INFINITY}, {"1,5", 1}, {"\v7", 7}};
    // The comparisons are exact, and infinities compare equal to INFINITY with ==.
    for (const auto& c : cases) EXPECT_EQ(ReadDouble(c.text), c.value) << c.text;
    EXPECT_TRUE(std::isnan(ReadDouble("nan(x)")));
    // -0 == 0 is true, so only the sign bit can show that the minus was kept.
    EXPECT_TRUE(std::signbit(ReadDouble("-0")));
    EXPECT_EQ(ReadDouble(nullptr), 0);
}

// Each call builds a new Curve, so no points carry over from one evaluation to the next.
Point3 Evaluate(const std::vector<Point3>& points, float t) {
    Curve curve;
    for (const Point3& p : points) curve.Add(p);
    return curve.Evaluate(t);
}

TEST(Bezier, ClosedFormsSumAndFallback) {
    // Two points give a straight line: a quarter of the way from 0 to 10 is 2.5.
    EXPECT_EQ(Evaluate({{0, 0, 0}, {10, 0, 0}}, 0.25f).x, 2.5f);
    // At t = 0.5 the three weights are 0.25, 0.5 and 0.25. So x = 0.25 * 10 = 2.5 and y = 0.5 * 10
    // + 0.25 * 10 = 7.5.
    const Point3 q = Evaluate({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}}, 0.5f);
    EXPECT_EQ(q.x, 2.5f);
    EXPECT_EQ(q.y, 7.5f);
    // Equally spaced points on a line trace x = 5t, so t = 0.5 gives 2.5 and t = 1 gives the last
    // point, 5.
    std::vector<Point3> six;
    for (int i = 0; i < 6; ++i) six.push_back({static_cast<float>(i), 0, 0});
    EXPECT_EQ(Evaluate(six, 0.5f).x, 2.5f);
    EXPECT_EQ(Evaluate(six, 1).x, 5.0f);
    // A curve with no points evaluates to the origin.
    EXPECT_EQ(Evaluate({}, 0.5f).x, 0.0f);
    // (1 - t)^n beyond the smallest number: the sum would give 0.
    for (const size_t n : {50, 700, 5000}) {
        // Here 1 - t is about 6e-8, and its 50th power is already below the smallest float, yet
        // identical points must still give that point back.
        const Point3 p = Evaluate(std::vector<Point3>(n, Point3{5, 5, 5}), 0.99999994f);
        EXPECT_EQ(p.x, 5.0f) << n;
        EXPECT_NEAR(p.z, 5.0f, 1e-4f) << n;
    }
    // A NaN parameter must come back as NaN, not as one of the points.
    const Point3 nan = Evaluate(std::vector<Point3>(9, Point3{1, 2, 3}), std::nanf(""));
    EXPECT_TRUE(std::isnan(nan.x));
}

TEST(Bezier, CurveKeepsItsWorkingRoom) {
    Curve curve;
    // Add must accept each of the 1000 points.
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(curve.Add({1, 2, 3}));
    EXPECT_EQ(curve.Count(), 1000u);
    // Even 1000 identical points evaluated next to t = 1 return their own y exactly.
    EXPECT_EQ(curve.Evaluate(0.99999994f).y, 2.0f);
    curve.Reset();
    EXPECT_EQ(curve.Count(), 0u);
    // After Reset the curve behaves like an empty one and evaluates to 0.
    EXPECT_EQ(curve.Evaluate(0.5f).y, 0.0f);
}

} // namespace
