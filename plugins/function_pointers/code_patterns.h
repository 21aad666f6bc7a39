// The byte patterns of the compiled BASIC program's code: every function begins with
// the same frame set-up, and the program's code ends with the same few instructions.
#pragma once
#include <cstddef>
#include <cstdint>

// A pattern word whose high byte is 0 must equal the code byte; any other matches any byte.
using PatternWord = uint16_t;
constexpr PatternWord Any = 0xFFFF;

// push ebp; mov ebp, esp; sub esp, <frame>; mov eax, esp; mov ecx, <words>;
// mov dword [eax + ecx*4], 0; loop back to the move.
constexpr PatternWord FunctionStart[25] = {
    0x55, 0x89, 0xE5, 0x81, 0xEC, Any,  Any,  Any,  Any,  0x89, 0xE0, 0xB9, Any,
    Any,  Any,  Any,  0xC7, 0x04, 0x88, 0x00, 0x00, 0x00, 0x00, 0xE2, 0xF7};

// mov eax, [addr]; cmp eax, value; jne far; mov ebx, value; call ebx; mov esp, [addr];
// popad; ret.
constexpr PatternWord CodeEnd[31] = {
    0xA1, Any,  Any, Any, Any, 0x3D, Any,  Any,  Any,  Any, 0x0F, 0x85, Any,  Any,  Any, Any,
    0xBB, Any,  Any, Any, Any, 0xFF, 0xD3, 0x8B, 0x25, Any, Any,  Any,  Any,  0x61, 0xC3};

bool MatchesAt(const uint8_t* code, const PatternWord* pattern, size_t length);

// The first address from `from` up to and including end - length where the pattern
// matches; null when there is none.
const uint8_t* SearchRange(const uint8_t* from, const uint8_t* end, const PatternWord* pattern, size_t length);

// Searches forward from `from` with no end but readable code: before the first
// comparison the first and last byte of the span must be readable, and after each miss
// the last byte of the next span. Null when unreadable code comes first.
const uint8_t* SearchForward(const uint8_t* from, const PatternWord* pattern, size_t length,
                             bool (*readable)(const uint8_t*));
