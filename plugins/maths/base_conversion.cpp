// Whole numbers as text in the bases 2 to 36. A bad base is reported without stopping
// the command: the text is still read (0 for a base that cannot be read), and a number is
// written only in a base that can be written (the empty text otherwise).
#include <cstdint>

#include "errors.h"
#include "host_link.h"
#include "number_text.h"

using namespace Maths;

namespace {

// Shared by the text results; copied into a host string before the command returns.
char resultText[IntegerTextSize];

void CheckInputBase(int base) {
    if (base < 0 || base == 1 || base > 36) ReportError("Invalid base specified for input string: %d", base);
}

bool CheckOutputBase(int base) {
    if (IsWritableBase(base)) return true;
    ReportError("Invalid base specified for output string: %d", base);
    return false;
}

// A "%" in front marks binary text, in base 2 and in the bases that leave the choice open.
int64_t ReadInBase(const char* text, int base) {
    if (!text) return 0;
    const char* p = SkipSpace(text);
    if (base <= 2 && *p == '%') return ReadInteger(p + 1, 2);
    return ReadInteger(p, base);
}

// The caller's previous string goes after the conversion (which may read it) and before
// the copy.
char* Result(char* old, bool written) {
    if (!written) resultText[0] = '\0';
    FreeHostString(old);
    return MakeHostString(resultText);
}

} // namespace

extern "C" {

int64_t Base2Decimal(const char* text, int base) {
    CheckInputBase(base);
    return ReadInBase(text, base);
}

char* Base2Base(char* old, const char* text, int inputBase, int outputBase) {
    CheckInputBase(inputBase);
    const bool writable = CheckOutputBase(outputBase);
    const int64_t value = ReadInBase(text, inputBase);
    if (writable) WriteInteger(value, outputBase, resultText);
    return Result(old, writable);
}

char* Decimal2Base(char* old, int64_t value, int base) {
    const bool writable = CheckOutputBase(base);
    if (writable) WriteInteger(value, base, resultText);
    return Result(old, writable);
}

int64_t Hex2Decimal(const char* text) { return ReadInteger(text, 16); }

int64_t Bin2Decimal(const char* text) {
    if (!text) return 0;
    const char* p = SkipSpace(text);
    return ReadInteger(*p == '%' ? p + 1 : p, 2);
}

} // extern "C"
