// Fast variants of the host's own left, right, length and case functions.
#include "string_result.h"

extern "C" {

// FastLeft passes the raw pointer while FastRight needs the whole length through Arg.
char* FastLeft(char* old, const char* source, int size) {
    return Build(old, [&](HostOutput& out) { return Text::FastLeft(source, size, out); });
}
char* FastRight(char* old, const char* source, int size) {
    return Build(old, [&](HostOutput& out) { return Text::FastRight(Arg(source), size, out); });
}
// The tests expect bytes above 127 to keep their case.
char* FastUpper(char* old, const char* source) {
    return Build(old, [&](HostOutput& out) { return Text::ChangeCase(Arg(source), true, out); });
}
char* FastLower(char* old, const char* source) {
    return Build(old, [&](HostOutput& out) { return Text::ChangeCase(Arg(source), false, out); });
}

// A null source counts as the empty string, so its length is 0.
int FastLen(const char* source) { return static_cast<int>(Arg(source).size()); }

} // extern "C"
