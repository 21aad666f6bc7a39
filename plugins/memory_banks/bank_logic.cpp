/*
 * Implements the string-field, byte-search and error-text helpers declared in bank_logic.h; each
 * works only on the buffers and values it is given and keeps no state between calls.
 */
#include "bank_logic.h"

#include <cstdio>
#include <cstring>

namespace Banks {

void EncodeStringField(uint8_t* field, uint32_t size, const char* value) {
    // strnlen stops at size, so a longer value is cut off: "ABCDEF" in a 4-byte field gives ABCD
    // with no zero byte after it.
    const size_t n = value ? strnlen(value, size) : 0;
    std::memcpy(field, value ? value : "", n);
    std::memset(field + n, 0, size - n);
}

size_t DecodeStringField(const uint8_t* field, uint32_t size, char* out) {
    const void* zero = std::memchr(field, 0, size);
    const size_t n = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - field) : size;
    std::memcpy(out, field, n);
    // Zeroes size - n + 1 bytes, which is why out needs size + 1: with size 8 and n 3, it writes 3
    // characters and then 6 zeros.
    std::memset(out + n, 0, size - n + 1);
    return n;
}

int64_t FindBytes(const uint8_t* region, size_t length, const uint8_t* pattern, size_t patternLength) {
    if (patternLength == 0 || patternLength > length) return -1;
    const uint8_t first = pattern[0];
    const uint8_t* p = region;
    const uint8_t* const last = region + (length - patternLength);  // the last possible start
    while (p <= last) {
        // memchr jumps to the next candidate start, and its length stops it at last; then only the
        // other patternLength - 1 bytes need comparing.
        p = static_cast<const uint8_t*>(std::memchr(p, first, static_cast<size_t>(last - p) + 1));
        if (!p) return -1;
        if (std::memcmp(p + 1, pattern + 1, patternLength - 1) == 0) return p - region;
        ++p;
    }
    return -1;
}

std::string SharedMemoryErrorText(uint32_t systemError, const char* name) {
    char text[64];
    switch (systemError) {
    case 5: return std::string("Permission denied for system object ") + (name ? name : "");
    case 6: return std::string("Name ") + (name ? name : "") + " already exists as a system object";
    default:
        // %012d pads the code with zeros to twelve digits.
        std::snprintf(text, sizeof text, "An unhandled system error occurred (%012d)", static_cast<int>(systemError));
        return text;
    }
}

} // namespace Banks
