// The console's number texts, natively: a table of the cases that tell notations apart,
// and the digits of "%.12g" over many random doubles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "number_text.h"

namespace {

// Formats through FormatDoubleFloat and checks that the count it returns equals the length of the
// text, so every case also tests the reported length.
std::string Float(double v) {
    char out[Console::NumberTextSize];
    const size_t n = Console::FormatDoubleFloat(v, out);
    EXPECT_EQ(n, std::strlen(out));
    return out;
}

// The same check for FormatDoubleInteger: the returned count must match strlen of the text
// written.
std::string Integer(int64_t v) {
    char out[Console::NumberTextSize];
    const size_t n = Console::FormatDoubleInteger(v, out);
    EXPECT_EQ(n, std::strlen(out));
    return out;
}

// Goes through memcpy so that an exact bit pattern, sign bit and NaN payload included, reaches the
// formatter unchanged.
double FromBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Whole numbers keep a trailing point ("3."), exponents have three digits ("1e+020"), and 12
// significant digits are kept; 999999999999.5 rounds to 13 digits' worth, 1000000000000, so it
// goes to exponent form.
TEST(DoubleFloatText, Table) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {2.5, "2.5"},
        {3.0, "3."},
        {-0.1, "-0.1"},
        {1.0 / 3.0, "0.333333333333"},
        {2.0 / 3.0, "0.666666666667"},
        {1e20, "1e+020"},
        {-1.5e-7, "-1.5e-007"},
        {1e-5, "1e-005"},
        {0.0001, "0.0001"},
        {0.000123456789012345, "0.000123456789012"},
        {123456789012.0, "123456789012."},
        {1234567890123.0, "1.23456789012e+012"},
        {999999999999.5, "1e+012"},          // rounding carries into a new exponent
        {99999.99999999999, "100000."},
        {0.0, "0."},
        {-0.0, "-0."},
        {100.0, "100."},
        {1e100, "1e+100"},
        {1.7976931348623157e308, "1.79769313486e+308"},
        {4.9406564584124654e-324, "4.94065645841e-324"},
        {std::numeric_limits<double>::infinity(), "1.#INF"},
        {-std::numeric_limits<double>::infinity(), "-1.#INF"},
        {FromBits(0x7FF8000000000000ull), "1.#QNAN"},
        {FromBits(0xFFF8000000000000ull), "-1.#IND"},
        {FromBits(0xFFF8000000000001ull), "-1.#QNAN"},
        {FromBits(0x7FF0000000000001ull), "1.#SNAN"},
    };
    // Streaming the value names the failing case in the report.
    for (const Case& c : cases) EXPECT_EQ(Float(c.value), c.text) << c.value;
}

// The same digits as "%.12g"; only the exponent's width and the point of a whole number
// differ, so the text is brought to printf's spelling first.
std::string AsPrintf(std::string text) {
    const size_t e = text.find('e');
    if (e != std::string::npos) {
        // Skips the 'e' and the exponent's sign, then drops leading zeros while more than two
        // digits remain: "1e+020" becomes "1e+20", and "1e+100" stays as it is.
        const size_t digits = e + 2;
        while (text.size() - digits > 2 && text[digits] == '0') text.erase(digits, 1);
    } else if (text.back() == '.') {
        // A whole number such as "100." loses its point, as "%g" prints "100".
        text.pop_back();
    }
    return text;
}

TEST(DoubleFloatText, DigitsOfPrintfOverRandomDoubles) {
    // A fixed seed makes a failing value recur on the next run.
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> near(-1e6, 1e6);
    int mismatches = 0;
    // Stops after ten mismatches, so a broken formatter reports a few values rather than up to a
    // million.
    for (int i = 0; i < 1000000 && mismatches < 10; ++i) {
        // Every bit pattern (all magnitudes) and ordinary numbers, half each.
        const double v = (i & 1) ? FromBits(random()) : near(random);
        // Random bit patterns include infinities and NaNs, which printf spells unlike the "1.#INF"
        // texts, so only finite values are compared.
        if (!std::isfinite(v)) continue;
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.12g", v);
        const std::string got = Float(v);
        if (AsPrintf(got) != expected) {
            // The bit pattern names the failing double exactly, which a decimal print might not.
            ADD_FAILURE() << "bits " << std::hex << [&] { uint64_t b; std::memcpy(&b, &v, 8); return b; }() << ": " << got
                          << " vs " << expected;
            ++mismatches;
        }
    }
}

// Covers zero, both signs and both ends of int64; the magnitude of INT64_MIN has no positive int64
// of its own.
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
