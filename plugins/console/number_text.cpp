/*
 * Spells doubles and 64-bit integers as text without the C runtime. FormatDoubleFloat reads the
 * sign and the special values straight from the IEEE bit pattern. For finite values it takes
 * twelve correctly rounded significant digits and the decimal exponent from std::to_chars in
 * scientific form, then lays them out in decimal or exponent notation. FormatDoubleInteger builds
 * its digits backwards. Both write a terminator and return the length without it; Put appends
 * pieces.
 */
#include "number_text.h"

#include <charconv>
#include <cstring>

namespace Console {
namespace {

// to_chars' precision counts only the digits after the point, hence this minus one below.
constexpr int SignificantDigits = 12;

// Copies the text with its terminator and returns the terminator's index, so the next write
// overwrites it.
size_t Put(char* out, size_t at, const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(out + at, text, n + 1);
    return at + n;
}

} // namespace

size_t FormatDoubleFloat(double value, char* out) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Taken from the bits rather than by comparison, so -0 and negative NaNs keep their minus
    // sign.
    const bool negative = (bits >> 63) != 0;
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    size_t at = 0;
    if (negative) out[at++] = '-';
    if (((bits >> 52) & 0x7FF) == 0x7FF) {
        const uint64_t quiet = uint64_t{1} << 51;
        // Only a negative NaN whose fraction is the quiet bit alone reads "1.#IND"; the same
        // pattern with the sign clear reads "1.#QNAN".
        const char* text = fraction == 0                     ? "1.#INF"
                           : !(fraction & quiet)             ? "1.#SNAN"
                           : negative && fraction == quiet   ? "1.#IND"
                                                             : "1.#QNAN";
        return Put(out, at, text);
    }

    // The correctly rounded digits, d.ddddddddddde+XX, of the magnitude.
    const uint64_t magnitudeBits = bits & ~(uint64_t{1} << 63);
    double magnitude;
    std::memcpy(&magnitude, &magnitudeBits, sizeof magnitude);
    char scientific[40];
    // One byte is held back for the terminator at r.ptr; 2.5 gives "2.50000000000e+00".
    const std::to_chars_result r = std::to_chars(scientific, scientific + sizeof scientific - 1, magnitude,
                                                 std::chars_format::scientific, SignificantDigits - 1);
    *r.ptr = '\0';
    char digits[SignificantDigits];
    digits[0] = scientific[0];
    std::memcpy(digits + 1, scientific + 2, SignificantDigits - 1);
    const char* e = std::strchr(scientific, 'e');
    int exponent = 0;
    std::from_chars(e + 2, r.ptr, exponent);
    if (e[1] == '-') exponent = -exponent;
    // At least one digit stays: 0 keeps "0", and 2.5 keeps "25".
    int count = SignificantDigits;
    while (count > 1 && digits[count - 1] == '0') --count;

    // Double exponents fit in three digits; 1e20 has count 1, so it gets no point: "1e+020".
    if (exponent < -4 || exponent >= SignificantDigits) {
        out[at++] = digits[0];
        if (count > 1) {
            out[at++] = '.';
            std::memcpy(out + at, digits + 1, count - 1);
            at += count - 1;
        }
        out[at++] = 'e';
        out[at++] = exponent < 0 ? '-' : '+';
        const int shown = exponent < 0 ? -exponent : exponent;
        char three[4] = {static_cast<char>('0' + shown / 100), static_cast<char>('0' + shown / 10 % 10),
                         static_cast<char>('0' + shown % 10), '\0'};
        return Put(out, at, three);
    }
    // -1/3 has exponent -1, so no zeros are added after "0.": "-0.333333333333".
    if (exponent < 0) {
        out[at++] = '0';
        out[at++] = '.';
        for (int i = -1; i > exponent; --i) out[at++] = '0';
        std::memcpy(out + at, digits, count);
        at += count;
    } else {
        // Copies from all twelve digits, trailing zeros included: 100 (exponent 2) gives "100."
        // and 3.0 gives "3.".
        std::memcpy(out + at, digits, exponent + 1);
        at += exponent + 1;
        out[at++] = '.';
        if (count > exponent + 1) {
            std::memcpy(out + at, digits + exponent + 1, count - exponent - 1);
            at += count - exponent - 1;
        }
    }
    out[at] = '\0';
    return at;
}

size_t FormatDoubleInteger(int64_t value, char* out) {
    // The magnitude in unsigned arithmetic, where the most negative value has one too.
    uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // Twenty digits cover the largest 64-bit magnitude; the do-while still writes "0" for zero.
    char reversed[20];
    size_t n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    size_t at = 0;
    if (value < 0) out[at++] = '-';
    while (n) out[at++] = reversed[--n];
    out[at] = '\0';
    return at;
}

} // namespace Console
