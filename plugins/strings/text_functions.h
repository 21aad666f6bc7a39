// The strings plug-in's text functions, free of any Windows or host dependency.
// Texts are byte strings; positions are 1-based; comparisons are exact.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Text {

using View = std::string_view;

// What a function reports besides its result: the host error numbers for a bad start
// position or a negative size, or a result too large to be had.
enum class Status { Ok = 0, BadStart = 110, BadSize = 112, NoMemory = -1 };

// Where a function puts a string result.
class Output {
public:
    virtual ~Output() = default;
    // Room for exactly `length` characters (the owner adds the terminator); null when a
    // string of that length cannot be had.
    virtual char* Allocate(size_t length) = 0;
    Status Assign(View text);
};

// A set of byte values 1 ... 255, one bit each.
class CharSet {
public:
    explicit CharSet(View members);
    bool Has(unsigned char c) const { return (bits_[c >> 5] >> (c & 31)) & 1u; }

private:
    uint32_t bits_[8] = {};
};

bool IsSpace(unsigned char c);  // 9 ... 13 and 32

// Searches. A start below 1 is BadStart; a start past the end finds nothing (0).
Status Instr(View source, View search, int start, int& position);
int LastInstr(View source, View search);
int CountString(View source, View search);
int Compare(View first, View second);
Status FindChar(View source, View searchCharacters, int start, uint32_t& position);
Status FindAscii(View source, int ascii, int start, int& position);
Status MidAscii(View source, int start, int& value);

// Edits.
Status Mid(View source, int start, int size, Output& out);
enum class Ends { Left, Right, Both };
Status TrimSpace(View source, Ends ends, Output& out);
Status TrimSet(View source, View paddingChars, Ends ends, Output& out);
Status Pad(View source, View paddingChar, int size, Ends side, Output& out);
Status RemoveSection(View source, int start, int size, Output& out);
Status Insert(View source, int position, View insert, Output& out);
Status ReplaceSection(View source, int start, int size, View insert, Output& out);
Status ReplaceFirst(View source, View search, View insert, Output& out);
Status ReplaceAll(View source, View search, View insert, Output& out);
Status Quote(View source, Output& out);
Status Unquote(View source, Output& out);

// Fast variants of the host's own functions.
Status FastLeft(View source, int size, Output& out);
Status FastRight(View source, int size, Output& out);
Status ChangeCase(View source, bool upper, Output& out);

// One CSV field: quoted when forced or when the text needs it, inner quotes doubled.
Status DelimitCsv(View source, bool force, Output& out);

} // namespace Text
