// Fuzz target: any bytes read in every string mode until nothing is left. No read
// outside the data, no allocation beyond what the data holds, no endless loop.
#include <cstdint>
#include <cstdlib>

#include "memory_stream.h"
#include "string_modes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (uint32_t mode = 0; mode < Datafile::StringModeCount; ++mode) {
        MemoryStream s(std::vector<uint8_t>(data, data + size));
        size_t total = 0;
        for (int reads = 0; reads <= static_cast<int>(size) + 1; ++reads) {
            const std::string text = Read(mode, s);
            total += text.size();
            if (total > size) std::abort();
            if (s.AtEnd() && text.empty()) break;
        }
    }
    return 0;
}
