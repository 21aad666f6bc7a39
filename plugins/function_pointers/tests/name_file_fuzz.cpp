// Fuzz target: any bytes as "_virtual.dat". Nothing may be read outside them, and a
// damaged count or length must not make the reader allocate or loop without end.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "name_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source(data, size);
    std::string text;
    if (ReadNameText(source, text)) {
        if (text.size() > size) std::abort();
        const size_t count = size ? data[0] % 40 : 0;
        const auto names = AssignNames(text, count);
        if (names.size() != count) std::abort();
        for (const auto& name : names)
            if (name && name->size() > text.size()) std::abort();
    }
    return 0;
}
