// The strings plug-in's text functions, free of any Windows or host dependency.
// Texts are byte strings; positions are 1-based; comparisons are exact.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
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
    // As Allocate, for a length computed in 64 bits, which is kept for the caller's
    // message when the string cannot be had.
    char* Request(uint64_t length);
    uint64_t requested() const { return requested_; }
    // Says that a result of `length` characters cannot be had, for the caller's message.
    Status Unavailable(uint64_t length) {
        requested_ = length;
        return Status::NoMemory;
    }
    Status Assign(View text);

private:
    uint64_t requested_ = 0;
};

// A set of byte values 1 ... 255, one bit each.
class CharSet {
public:
    explicit CharSet(View members);
    bool Has(unsigned char c) const { return (bits_[c >> 5] >> (c & 31)) & 1u; }

private:
    uint32_t bits_[8] = {};
};

// A zero-terminated text that a function reads only as far as it needs: a search stops
// at its first match, a cut after its last character. Texts of many megabytes are
// never measured in full just to look at their beginning.
class CString {
public:
    CString(const char* s) : s_(s ? s : "") {}
    CString(const std::string& s) : s_(s.c_str()) {}
    const char* get() const { return s_; }

private:
    const char* s_;
};

bool IsSpace(unsigned char c);  // 9 ... 13 and 32

// The first occurrence of a non-empty needle in text at or after `from`; npos when there
// is none. Scans 16 bytes at a time where the processor can.
size_t Find(View text, View needle, size_t from);

// Searches. A start below 1 is BadStart; a start past the end finds nothing (0).
Status Instr(CString source, View search, int start, int& position);
int LastInstr(View source, View search);
int CountString(View source, View search);
int Compare(CString first, CString second);
Status FindChar(CString source, View searchCharacters, int start, uint32_t& position);
Status FindAscii(CString source, int ascii, int start, int& position);
Status MidAscii(CString source, int start, int& value);

// Edits.
Status Mid(CString source, int start, int size, Output& out);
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
Status FastLeft(CString source, int size, Output& out);
Status FastRight(View source, int size, Output& out);
Status ChangeCase(View source, bool upper, Output& out);

// One CSV field: quoted when forced or when the text needs it, inner quotes doubled.
Status DelimitCsv(View source, bool force, Output& out);

} // namespace Text
