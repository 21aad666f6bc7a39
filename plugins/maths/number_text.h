// Numbers as text, free of any Windows or host dependency: the C library's conversions in
// the C locale, written out so that they behave the same whatever locale the process set
// and whatever base they are given.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Maths {

// Bytes 9 to 13 and 32.
inline bool IsCSpace(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

// Skips leading whitespace.
const char* SkipSpace(const char* text);

// True for the bases the C conversion accepts: 0 (guess from the text) and 2 ... 36.
inline bool IsReadableBase(int base) { return base == 0 || (base >= 2 && base <= 36); }
// True for the bases a number can be written in: 2 ... 36.
inline bool IsWritableBase(int base) { return base >= 2 && base <= 36; }

// Reads a whole number the way the C library's text-to-64-bit conversion does: whitespace,
// an optional sign, "0x" in base 16, a guessed base for base 0 ("0x" 16, a leading 0 8,
// else 10), digits up to the first byte that is none; beyond the 64-bit range the result
// stops at the limit. No digits, a null text or a base outside IsReadableBase give 0.
// `end`, when given, receives where the digits ended (text itself when there were none).
int64_t ReadInteger(const char* text, int base, const char** end = nullptr);

// Room for 64 binary digits, a sign and the terminator.
constexpr size_t IntegerTextSize = 66;
// Writes value in base (IsWritableBase) with lower-case letters, as the C runtime's
// 64-bit-integer-to-text conversion: signed with "-" in base 10, the 64 bits unsigned in
// every other base. Returns the length; out holds the terminated text.
size_t WriteInteger(int64_t value, int base, char (&out)[IntegerTextSize]);

// Reads a double float the way the C library's text-to-double conversion does in the C
// locale: whitespace, a sign, a decimal or "0x" hexadecimal number, "inf", "infinity" or
// "nan"; correctly rounded; beyond the range infinity, below it zero. No number or a null
// text gives 0.
double ReadDouble(const char* text);

} // namespace Maths
