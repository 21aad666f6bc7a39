// Fuzz target: the byte search against a plain reference, on a region and a pattern cut
// from the input and copied into buffers of exactly their size, so the sanitizers see any
// read outside either.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "bank_logic.h"

namespace {

int64_t Reference(const uint8_t* region, size_t length, const uint8_t* pattern, size_t patternLength) {
    if (patternLength == 0) return -1;
    for (size_t i = 0; i + patternLength <= length; ++i)
        if (std::memcmp(region + i, pattern, patternLength) == 0) return static_cast<int64_t>(i);
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte sets the pattern length; small alphabets make matches likely.
    const size_t patternLength = data[0] % 8;
    const uint8_t alphabet = (data[0] >> 3) % 4 + 1;
    ++data;
    --size;
    if (patternLength > size) return 0;
    std::unique_ptr<uint8_t[]> pattern(new uint8_t[patternLength ? patternLength : 1]);
    std::unique_ptr<uint8_t[]> region(new uint8_t[size - patternLength ? size - patternLength : 1]);
    for (size_t i = 0; i < patternLength; ++i) pattern[i] = data[i] % alphabet;
    for (size_t i = patternLength; i < size; ++i) region[i - patternLength] = data[i] % alphabet;
    const size_t length = size - patternLength;
    if (Banks::FindBytes(region.get(), length, pattern.get(), patternLength) !=
        Reference(region.get(), length, pattern.get(), patternLength))
        std::abort();
    return 0;
}
