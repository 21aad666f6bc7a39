#include "number_text.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace Maths {

namespace {

// The digit's value in any base up to 36; 36 for a byte that is no digit.
unsigned DigitValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 36;
}

// Whether a number text that is out of the double range lies above it rather than below:
// the power of the base at its first significant digit, plus its exponent (of two for
// hexadecimal text, whose digits count four each).
bool AboveRange(const char* p, const char* last, bool hex) {
    long long scale = 0;
    bool significant = false, point = false;
    for (; p < last; ++p) {
        if (*p == '.' && !point) {
            point = true;
            continue;
        }
        const unsigned d = DigitValue(static_cast<unsigned char>(*p));
        if (d >= (hex ? 16u : 10u)) break;
        if (d != 0) significant = true;
        if (point && !significant) --scale;
        else if (!point && significant) ++scale;
    }
    long long exponent = 0;
    if (p < last && (*p == (hex ? 'p' : 'e') || *p == (hex ? 'P' : 'E'))) {
        ++p;
        const bool negative = p < last && *p == '-';
        if (p < last && (*p == '+' || *p == '-')) ++p;
        for (; p < last && *p >= '0' && *p <= '9'; ++p)
            if (exponent < 100000000) exponent = exponent * 10 + (*p - '0');
        if (negative) exponent = -exponent;
    }
    return significant && (hex ? scale * 4 : scale) + exponent > 0;
}

} // namespace

const char* SkipSpace(const char* text) {
    while (IsCSpace(static_cast<unsigned char>(*text))) ++text;
    return text;
}

int64_t ReadInteger(const char* text, int base, const char** end) {
    if (end) *end = text;
    if (!text || !IsReadableBase(base)) return 0;
    const char* p = SkipSpace(text);
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (base == 0) {
        base = *p == '0' ? 8 : 10;
    }
    // The magnitude is gathered unsigned, up to one past the largest positive value,
    // which is the magnitude of the smallest negative one.
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    const uint64_t b = static_cast<uint64_t>(base);
    uint64_t magnitude = 0;
    const char* digits = p;
    for (unsigned d; (d = DigitValue(static_cast<unsigned char>(*p))) < b; ++p)
        magnitude = magnitude > (limit - d) / b ? limit : magnitude * b + d;
    if (p == digits) return 0;
    if (end) *end = p;
    return negative ? static_cast<int64_t>(uint64_t{0} - magnitude) : static_cast<int64_t>(magnitude);
}

size_t WriteInteger(int64_t value, int base, char (&out)[IntegerTextSize]) {
    out[0] = '\0';
    if (!IsWritableBase(base)) return 0;
    const bool negative = base == 10 && value < 0;
    uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char reversed[64];
    size_t n = 0;
    do {
        reversed[n++] = "0123456789abcdefghijklmnopqrstuvwxyz"[magnitude % static_cast<unsigned>(base)];
        magnitude /= static_cast<unsigned>(base);
    } while (magnitude);
    size_t length = 0;
    if (negative) out[length++] = '-';
    while (n) out[length++] = reversed[--n];
    out[length] = '\0';
    return length;
}

double ReadDouble(const char* text) {
    if (!text) return 0;
    const char* p = SkipSpace(text);
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // A second sign makes no number.
    if (*p == '-' || *p == '+') return 0;
    const char* last = p + std::strlen(p);
    double value = 0;
    std::from_chars_result r;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        // "0x" without hexadecimal digits reads as the 0 in front of it.
        const char* digits = p[2] == '.' ? p + 3 : p + 2;
        if (DigitValue(static_cast<unsigned char>(*digits)) >= 16) return negative ? -0.0 : 0.0;
        r = std::from_chars(p + 2, last, value, std::chars_format::hex);
        if (r.ec == std::errc::invalid_argument) return negative ? -0.0 : 0.0;
        if (r.ec == std::errc::result_out_of_range)
            value = AboveRange(p + 2, r.ptr, true) ? std::numeric_limits<double>::infinity() : 0.0;
    } else {
        r = std::from_chars(p, last, value, std::chars_format::general);
        if (r.ec == std::errc::invalid_argument) return 0;
        if (r.ec == std::errc::result_out_of_range)
            value = AboveRange(p, r.ptr, false) ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

} // namespace Maths
