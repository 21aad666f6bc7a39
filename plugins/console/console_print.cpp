// PRINT CONSOLE: one item at the console cursor, in the console's colours, without a
// line break of its own. The host's text cursor is not touched.
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "console_state.h"
#include "number_text.h"

using namespace Console;

namespace {

// Shared by the two number forms.
char numberText[1024];

} // namespace

extern "C" {

void PrintNewLine() {
    if (consoleOutput) WriteText("\n", 1);
}

void PrintDoubleFloat(double value) {
    if (!consoleOutput) return;
    WriteText(numberText, static_cast<DWORD>(FormatDoubleFloat(value, numberText)));
}

void PrintDoubleInteger(int64_t value) {
    if (!consoleOutput) return;
    WriteText(numberText, static_cast<DWORD>(FormatDoubleInteger(value, numberText)));
}

void PrintString(const char* text) {
    if (consoleOutput && text && *text) WriteText(text, static_cast<DWORD>(std::strlen(text)));
}

} // extern "C"
