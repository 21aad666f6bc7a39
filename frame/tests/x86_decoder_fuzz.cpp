// Fuzz target: any bytes. The decoder gives a length of 1 to 15 within the bytes given,
// or refuses, and a filler is one whole instruction; the address sanitizer catches any
// read past them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "x86_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly `size` bytes, so a read past them is caught.
    std::unique_ptr<uint8_t[]> code(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(code.get(), data, size);
    X86Instruction in;
    if (DecodeX86(code.get(), size, in)) {
        if (in.length < 1 || in.length > 15 || in.length > size) std::abort();
        if (in.isRelative() && size_t(in.relativeOffset) + in.relativeSize != in.length) std::abort();
    }
    // A filler is one whole instruction that goes on to the next.
    if (const size_t filler = X86FillerLength(code.get(), size)) {
        if (filler > size || filler > 15) std::abort();
        if (filler > 1 && (!DecodeX86(code.get(), size, in) || in.length != filler || in.flow != X86Instruction::Flow::Next))
            std::abort();
    }
    return 0;
}
