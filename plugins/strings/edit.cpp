// Cutting and editing: every result is a new host string.
#include "string_result.h"

using Text::Ends;

extern "C" {

// Each export hands Build a lambda that runs one Text function into a HostOutput; Finish then
// takes the result or reports the status, and only after that releases old, so source may be old
// itself. Mid passes the raw pointer rather than Arg(source), and the tests expect Mid to read
// only the bytes it cuts.
char* Mid(char* old, const char* source, int start, int size) {
    return Build(old, [&](HostOutput& out) { return Text::Mid(source, start, size, out); });
}

// Ends selects the side trimmed; the tests expect "  a " to become "a " on the left and "  a \t"
// to become "  a" on the right.
char* TrimLeft(char* old, const char* source) {
    return Build(old, [&](HostOutput& out) { return Text::TrimSpace(Arg(source), Ends::Left, out); });
}
char* TrimRight(char* old, const char* source) {
    return Build(old, [&](HostOutput& out) { return Text::TrimSpace(Arg(source), Ends::Right, out); });
}
char* Trim(char* old, const char* source) {
    return Build(old, [&](HostOutput& out) { return Text::TrimSpace(Arg(source), Ends::Both, out); });
}
// The tests expect an empty or null set to give the empty string rather than the source unchanged.
char* TrimLeftChar(char* old, const char* source, const char* chars) {
    return Build(old, [&](HostOutput& out) { return Text::TrimSet(Arg(source), Arg(chars), Ends::Left, out); });
}
char* TrimRightChar(char* old, const char* source, const char* chars) {
    return Build(old, [&](HostOutput& out) { return Text::TrimSet(Arg(source), Arg(chars), Ends::Right, out); });
}
char* TrimChar(char* old, const char* source, const char* chars) {
    return Build(old, [&](HostOutput& out) { return Text::TrimSet(Arg(source), Arg(chars), Ends::Both, out); });
}

// The tests expect ("7", "0", 3) to give "007", a fill of several characters to use only its
// first, a source longer than size to come back whole, and a negative size to give no string with
// error 112.
char* PadLeftChar(char* old, const char* source, const char* fill, int size) {
    return Build(old, [&](HostOutput& out) { return Text::Pad(Arg(source), Arg(fill), size, Ends::Left, out); });
}
char* PadRightChar(char* old, const char* source, const char* fill, int size) {
    return Build(old, [&](HostOutput& out) { return Text::Pad(Arg(source), Arg(fill), size, Ends::Right, out); });
}
// The plain pads are the Char forms with a single space as fill.
char* PadLeft(char* old, const char* source, int size) { return PadLeftChar(old, source, " ", size); }
char* PadRight(char* old, const char* source, int size) { return PadRightChar(old, source, " ", size); }

// start counts from 1: ("hello", 2, 2) removes "el" and gives "hlo"; a start past the end gives
// the text unchanged.
char* RemoveSection(char* old, const char* source, int start, int size) {
    return Build(old, [&](HostOutput& out) { return Text::RemoveSection(Arg(source), start, size, out); });
}
// A position past the end is reached with spaces: ("abc", 6, "X") gives "abc  X".
char* Insert(char* old, const char* source, int position, const char* insert) {
    return Build(old, [&](HostOutput& out) { return Text::Insert(Arg(source), position, Arg(insert), out); });
}
char* ReplaceSection(char* old, const char* source, int start, int size, const char* insert) {
    return Build(old, [&](HostOutput& out) { return Text::ReplaceSection(Arg(source), start, size, Arg(insert), out); });
}
char* ReplaceString(char* old, const char* source, const char* search, const char* insert) {
    return Build(old, [&](HostOutput& out) { return Text::ReplaceFirst(Arg(source), Arg(search), Arg(insert), out); });
}
char* ReplaceStringAll(char* old, const char* source, const char* search, const char* insert) {
    return Build(old, [&](HostOutput& out) { return Text::ReplaceAll(Arg(source), Arg(search), Arg(insert), out); });
}
// Removing is replacing with "", so the same null and empty rules apply.
char* RemoveString(char* old, const char* source, const char* search) { return ReplaceString(old, source, search, ""); }
char* RemoveStringAll(char* old, const char* source, const char* search) {
    return ReplaceStringAll(old, source, search, "");
}

// The tests expect quotes inside the text to be kept as they are, not doubled: a"b becomes "a"b".
char* QuoteString(char* old, const char* source) {
    return Build(old, [&](HostOutput& out) { return Text::Quote(Arg(source), out); });
}
char* UnQuoteString(char* old, const char* source) {
    return Build(old, [&](HostOutput& out) { return Text::Unquote(Arg(source), out); });
}

} // extern "C"
