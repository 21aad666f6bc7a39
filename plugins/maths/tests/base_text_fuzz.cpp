// libFuzzer: the text reader on arbitrary bytes and bases -1 ... 40 (first byte: the base,
// as byte % 42 - 1). It must not read past the terminator (the sanitizer sees the exact
// buffer), must agree with a plain digit loop accumulating in 128 bits, and what it reads
// must be written back to the same number.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "number_text.h"

using I64 = std::numeric_limits<int64_t>;

namespace {

int64_t Reference(const char* s, int base) {
    if (!Maths::IsReadableBase(base)) return 0;
    while (*s == ' ' || (*s >= 9 && *s <= 13)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if ((base == 0 || base == 16) && s[0] == '0' && (s[1] | 0x20) == 'x') {
        base = 16;
        s += 2;
    } else if (base == 0) {
        base = *s == '0' ? 8 : 10;
    }
    __int128 v = 0;
    for (;; ++s) {
        const char c = static_cast<char>(*s | 0x20);
        const int d = *s >= '0' && *s <= '9' ? *s - '0' : c >= 'a' && c <= 'z' ? c - 'a' + 10 : 99;
        if (d >= base) break;
        if (v < (static_cast<__int128>(1) << 64)) v = v * base + d;
    }
    if (negative) v = -v;
    return v > I64::max() ? I64::max() : v < I64::min() ? I64::min() : static_cast<int64_t>(v);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int base = data[0] % 42 - 1;
    std::vector<char> text(data + 1, data + size);
    text.push_back('\0');
    const int64_t value = Maths::ReadInteger(text.data(), base);
    if (value != Reference(text.data(), base)) std::abort();
    char out[Maths::IntegerTextSize];
    const int writeBase = Maths::IsWritableBase(base) ? base : 10;
    Maths::WriteInteger(value, writeBase, out);
    if ((value >= 0 || writeBase == 10) && Maths::ReadInteger(out, writeBase) != value) std::abort();
    Maths::ReadDouble(text.data());
    return 0;
}
