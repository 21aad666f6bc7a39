/*
 * Matches wildcard byte patterns against code. SearchRange and SearchForward both call MatchesAt
 * at each start address: the first within a bounded range, the second until the caller's readable
 * test fails.
 */
#include "code_patterns.h"

bool MatchesAt(const uint8_t* code, const PatternWord* pattern, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if ((pattern[i] >> 8) == 0 && code[i] != pattern[i]) return false;
    return true;
}

const uint8_t* SearchRange(const uint8_t* from, const uint8_t* end, const PatternWord* pattern, size_t length) {
    if (end < from || size_t(end - from) < length) return nullptr;
    for (const uint8_t* at = from; at <= end - length; ++at)
        if (MatchesAt(at, pattern, length)) return at;
    return nullptr;
}

const uint8_t* SearchForward(const uint8_t* from, const PatternWord* pattern, size_t length,
                             bool (*readable)(const uint8_t*)) {
    if (!readable(from) || !readable(from + length - 1)) return nullptr;
    for (const uint8_t* at = from;; ++at) {
        if (MatchesAt(at, pattern, length)) return at;
        // The next span differs from this one only in its last byte, so that byte is all that
        // still needs the readable test.
        if (!readable(at + length)) return nullptr;
    }
}
