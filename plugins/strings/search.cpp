// Searching: positions, counts and comparison.
#include <cstdint>

#include "errors.h"
#include "string_result.h"

namespace {

// Passes a bad start on to the host as its error number.
void Check(Text::Status status) {
    // A status is sent as the host error number itself; the tests expect 110 for a start below 1.
    if (status != Text::Status::Ok) SetHostErrorCode(static_cast<int>(status));
}

} // namespace

extern "C" {

// position stays 0 when nothing is found or the start is bad. The source goes in raw, and the
// tests expect the search to read no further than the match.
int Instr_3(const char* source, const char* search, int start) {
    int position = 0;
    Check(Text::Instr(source, Arg(search), start, position));
    return position;
}

// The two-argument forms start at position 1.
int Instr_2(const char* source, const char* search) { return Instr_3(source, search, 1); }

// The tests expect overlapping matches to count from the end: "aa" in "aaaa" is last found at 3.
int ReverseInstr(const char* source, const char* search) { return Text::LastInstr(Arg(source), Arg(search)); }

int Compare(const char* first, const char* second) { return Text::Compare(first, second); }

// The tests expect matches without overlap: "aa" occurs 2 times in "aaaa".
int CountString(const char* source, const char* search) { return Text::CountString(Arg(source), Arg(search)); }

// Finds the first of any of the characters: "ow" in "hello world" gives 5, and from start 6 gives
// 7.
uint32_t FindChar_3(const char* source, const char* characters, int start) {
    uint32_t position = 0;
    Check(Text::FindChar(source, Arg(characters), start, position));
    return position;
}

uint32_t FindChar_2(const char* source, const char* characters) { return FindChar_3(source, characters, 1); }

int FindAsc_3(const char* source, int ascii, int start) {
    int position = 0;
    Check(Text::FindAscii(source, ascii, start, position));
    return position;
}

int FindAsc_2(const char* source, int ascii) { return FindAsc_3(source, ascii, 1); }

// Gives the byte at the 1-based start; the tests expect 0 past the end.
int MidAsc(const char* source, int start) {
    int value = 0;
    Check(Text::MidAscii(source, start, value));
    return value;
}

} // extern "C"
