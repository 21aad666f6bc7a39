#include "number_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace Console {
namespace {

constexpr int SignificantDigits = 12;

size_t Put(char* out, size_t at, const char* text) {
    const size_t n = std::strlen(text);
    std::memcpy(out + at, text, n + 1);
    return at + n;
}

// The exponent of a text in scientific notation ("d.ddde+XX").
int ExponentOf(const char* text, const char* end) {
    const char* e = std::find(text, end, 'e');
    int exponent = 0;
    std::from_chars(e + 2, end, exponent);
    return e[1] == '-' ? -exponent : exponent;
}

} // namespace

size_t FormatDoubleFloat(double value, char* out) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const bool negative = (bits >> 63) != 0;
    const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    size_t at = 0;
    if (negative) out[at++] = '-';
    if (((bits >> 52) & 0x7FF) == 0x7FF) {
        const uint64_t quiet = uint64_t{1} << 51;
        const char* text = fraction == 0                     ? "1.#INF"
                           : !(fraction & quiet)             ? "1.#SNAN"
                           : negative && fraction == quiet   ? "1.#IND"
                                                             : "1.#QNAN";
        return Put(out, at, text);
    }

    // The notation follows the magnitude of the value at 17 significant digits: decimal
    // from 0.1 up to 12 digits before the point, exponent notation outside.
    const uint64_t magnitudeBits = bits & ~(uint64_t{1} << 63);
    double magnitude;
    std::memcpy(&magnitude, &magnitudeBits, sizeof magnitude);
    char text[64];
    std::to_chars_result r = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 16);
    const int exponent = ExponentOf(text, r.ptr);
    const bool scientific = magnitude != 0 && (exponent < -1 || exponent >= SignificantDigits);
    r = scientific ? std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, SignificantDigits - 1)
                   : std::to_chars(text, text + sizeof text, magnitude, std::chars_format::fixed,
                                   magnitude == 0 ? 0 : SignificantDigits - 1 - exponent);
    const char* const begin = text;
    const char* e = scientific ? std::find(begin, static_cast<const char*>(r.ptr), 'e') : r.ptr;
    // Trailing zeros of the fraction go; the point stays, also with no digit after it.
    const char* point = std::find(begin, e, '.');
    const char* last = e;
    if (point != e)
        while (last[-1] == '0') --last;
    std::memcpy(out + at, text, static_cast<size_t>(last - text));
    at += static_cast<size_t>(last - text);
    if (point == e) out[at++] = '.';
    if (!scientific) {
        out[at] = '\0';
        return at;
    }
    const int shown = ExponentOf(text, r.ptr);
    out[at++] = 'e';
    out[at++] = shown < 0 ? '-' : '+';
    const int digits = shown < 0 ? -shown : shown;
    char three[4] = {static_cast<char>('0' + digits / 100), static_cast<char>('0' + digits / 10 % 10),
                     static_cast<char>('0' + digits % 10), '\0'};
    return Put(out, at, three);
}

size_t FormatDoubleInteger(int64_t value, char* out) {
    // The magnitude in unsigned arithmetic, where the most negative value has one too.
    uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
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
