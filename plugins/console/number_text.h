// Numbers as PRINT CONSOLE writes them. Portable: the C runtime's own conversions differ
// between runtimes (Wine's drops the point of a whole number), so the console spells the
// numbers itself.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Console {

// Room enough for any result of the two functions below, terminator included.
constexpr size_t NumberTextSize = 32;

// 12 significant digits, trailing zeros dropped. Decimal notation when the rounded
// decimal exponent lies in -4 ... 11, otherwise d.ddde+XXX with at least three exponent
// digits. A whole number in decimal notation keeps its point ("3."); the sign of -0 shows.
// Infinities and NaNs read "1.#INF", "1.#QNAN", "1.#SNAN" and, for the indeterminate
// value that 0/0 gives, "-1.#IND". Writes a terminated text, returns its length.
size_t FormatDoubleFloat(double value, char* out);

// Decimal, with a minus sign when negative. Writes a terminated text, returns its length.
size_t FormatDoubleInteger(int64_t value, char* out);

} // namespace Console
