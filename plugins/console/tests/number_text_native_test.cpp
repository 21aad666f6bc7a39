// The console's number texts, natively: a table of the cases that tell notations apart,
// and the same rule spelt with printf's digits over many random doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "number_text.h"

namespace {

std::string Float(double v) {
    char out[Console::NumberTextSize];
    const size_t n = Console::FormatDoubleFloat(v, out);
    EXPECT_EQ(n, std::strlen(out));
    return out;
}

std::string Integer(int64_t v) {
    char out[Console::NumberTextSize];
    const size_t n = Console::FormatDoubleInteger(v, out);
    EXPECT_EQ(n, std::strlen(out));
    return out;
}

double FromBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

TEST(DoubleFloatText, Table) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {2.5, "2.5"},
        {3.0, "3."},
        {-0.1, "-0.1"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.333333333333"},
        {2.0 / 3.0, "0.666666666667"},
        // Below 0.1 the exponent notation takes over, and a whole mantissa keeps its point.
        {0.05, "5.e-002"},
        {0.0001, "1.e-004"},
        {1e-5, "1.e-005"},
        {-1.5e-7, "-1.5e-007"},
        {0.000123456789012345, "1.23456789012e-004"},
        {0.09999999999999999, "1.e-001"},  // rounding carries into a new exponent
        {1e20, "1.e+020"},
        {1e100, "1.e+100"},
        // The notation is chosen before the rounding to 12 digits.
        {999999999999.5, "1000000000000."},
        {99999.99999999999, "100000."},
        {0.0, "0."},
        {-0.0, "-0."},
        {100.0, "100."},
        {1.7976931348623157e308, "1.79769313486e+308"},
        {4.9406564584124654e-324, "4.94065645841e-324"},
        {std::numeric_limits<double>::infinity(), "1.#INF"},
        {-std::numeric_limits<double>::infinity(), "-1.#INF"},
        {FromBits(0x7FF8000000000000ull), "1.#QNAN"},
        {FromBits(0xFFF8000000000000ull), "-1.#IND"},
        {FromBits(0xFFF8000000000001ull), "-1.#QNAN"},
        {FromBits(0x7FF0000000000001ull), "1.#SNAN"},
    };
    for (const Case& c : cases) EXPECT_EQ(Float(c.value), c.text) << c.value;
}

// A value times ten, and a value divided by ten, step by step across both borders of the
// decimal notation.
TEST(DoubleFloatText, AcrossTheBordersOfTheDecimalNotation) {
    const char* up[] = {"-1234567890.12", "-12345678901.2", "-123456789012.", "-1.23456789012e+012"};
    double v = -1234567890.123;
    for (const char* text : up) {
        EXPECT_EQ(Float(v), text);
        v *= 10;
    }
    const char* down[] = {"-12.3456789012", "-1.23456789012", "-0.123456789012", "-1.23456789012e-002"};
    v = -12.34567890123;
    for (const char* text : down) {
        EXPECT_EQ(Float(v), text);
        v /= 10;
    }
}

// The same rule spelt with printf's digits: the notation decided at 17 significant digits,
// 12 of them shown, trailing zeros dropped while the point stays, three exponent digits.
std::string ByPrintf(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.16e", std::fabs(v));
    const int exponent = std::atoi(std::strchr(text, 'e') + 1);
    const bool scientific = v != 0 && (exponent < -1 || exponent > 11);
    if (scientific)
        std::snprintf(text, sizeof text, "%.11e", std::fabs(v));
    else
        std::snprintf(text, sizeof text, "%.*f", v == 0 ? 0 : 11 - exponent, std::fabs(v));
    std::string s = text, tail;
    if (scientific) {
        const size_t e = s.find('e');
        const int shown = std::atoi(s.c_str() + e + 1);
        char three[16];
        std::snprintf(three, sizeof three, "e%c%03d", shown < 0 ? '-' : '+', std::abs(shown));
        tail = three;
        s.erase(e);
    }
    if (s.find('.') == std::string::npos) s += '.';
    while (s.back() == '0') s.pop_back();
    return (std::signbit(v) ? "-" : "") + s + tail;
}

TEST(DoubleFloatText, DigitsOfPrintfOverRandomDoubles) {
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> near(-1e6, 1e6);
    int mismatches = 0;
    for (int i = 0; i < 1000000 && mismatches < 10; ++i) {
        // Every bit pattern (all magnitudes), ordinary numbers, and numbers near the
        // borders of the decimal notation.
        double v = (i % 3 == 0) ? FromBits(random()) : near(random);
        if (i % 3 == 2) v /= 1e7;
        if (!std::isfinite(v)) continue;
        const std::string got = Float(v), expected = ByPrintf(v);
        if (got != expected) {
            ADD_FAILURE() << "bits " << std::hex << [&] { uint64_t b; std::memcpy(&b, &v, 8); return b; }() << ": " << got
                          << " vs " << expected;
            ++mismatches;
        }
    }
}

TEST(DoubleIntegerText, Table) {
    struct Case {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-42, "-42"},
        {7, "7"},
        {1234567890123456789, "1234567890123456789"},
        {INT64_MAX, "9223372036854775807"},
        {INT64_MIN, "-9223372036854775808"},
    };
    for (const Case& c : cases) EXPECT_EQ(Integer(c.value), c.text);
}

} // namespace
