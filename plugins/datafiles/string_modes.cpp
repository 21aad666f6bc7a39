/*
 * Maps each of the eight string modes to a reader and a writer that work on any Stream. Modes 0 to
 * 3 and 7 end a string at a delimiter (LF, CR or a zero byte), and modes 4 to 6 put a 1, 2 or 4
 * byte little-endian length before it. ReaderFor and WriterFor index two tables by mode and return
 * null past mode 7. DelimitingFor describes the same split for callers that must know how a mode
 * ends its strings. Mode 7 writes no terminator but reads like mode 1, so texts written one after
 * another in mode 7 read back as one line.
 */
#include "string_modes.h"

#include <cstring>

namespace Datafile {
namespace {

// Byte values of line feed and carriage return, the delimiters of modes 0, 1, 7 and 3.
constexpr char LF = 10, CR = 13;

// Modes 0, 1, 2, 3 and 7: up to a delimiter, in pieces. Each piece counts as
// zero-terminated text, so a zero byte inside a line ends the text of its piece.
void ReadDelimited(Stream& s, char delimiter, bool dropCr, std::string& text) {
    // Cleared first, so an empty result means the first ReadUntil found nothing, or only a
    // delimiter.
    text.clear();
    char piece[PieceSize + 1];
    for (;;) {
        // A piece holds at most PieceSize bytes, so a 5000-byte line followed by LF comes in as
        // pieces of 2047, 2047 and 907 bytes, and only the last ends in the delimiter.
        size_t n = s.ReadUntil(piece, PieceSize, delimiter);
        // Zero means no data is left. An empty line still yields a piece of one byte, the
        // delimiter itself.
        if (n == 0) break;
        // A full piece without the delimiter means the line goes on. A line of exactly 2047 bytes
        // is read as 2047 bytes, then a one-byte piece holding only the delimiter.
        const bool ended = piece[n - 1] == delimiter;
        if (ended) --n;
        // Counts up to the first zero byte of the piece, so "ab", a zero byte, then "cd" and LF
        // gives "ab".
        size_t length = 0;
        while (length < n && piece[length]) ++length;
        text.append(piece, length);
        if (ended) break;
    }
    // The end-of-file state is kept for the read that finds nothing at all.
    if (!text.empty() && s.AtEnd()) s.ClearIndicators();
    // Works on the joined text, so a CR that fell at the end of one piece and its LF in the next
    // is still dropped: "abc\r\n" gives "abc". A last line ending in CR with no LF loses the CR as
    // well.
    if (dropCr && !text.empty() && text.back() == CR) text.pop_back();
}

// Modes 4, 5 and 6: a little-endian length, then the text. The text is read in chunks,
// so a damaged length costs no more memory than the file holds.
void ReadPrefixed(Stream& s, size_t width, std::string& text) {
    text.clear();
    // Zeroed so that a 1 or 2 byte prefix leaves the high bytes 0; the width-2 prefix {3, 0} gives
    // length 3.
    uint8_t prefix[4] = {};
    // A prefix cut short by the end of the data gives the empty string.
    if (s.Read(prefix, width) != width) return;
    const uint32_t length = uint32_t(prefix[0]) | uint32_t(prefix[1]) << 8 | uint32_t(prefix[2]) << 16 |
                            uint32_t(prefix[3]) << 24;
    // Only a 4-byte prefix can set the top bit; 0xFFFFFFFF gives an empty string, while 0x7FFFFFFF
    // is accepted.
    if (width == 4 && static_cast<int32_t>(length) < 0) return;  // a negative length: refused
    constexpr size_t Chunk = 64 * 1024;
    // With a length of 0x7FFFFFFF and 3 bytes left in the file, the first chunk grows the text by
    // 65536, Read returns 3, the text shrinks back to 3 bytes and the loop stops.
    for (uint32_t left = length; left > 0;) {
        const size_t want = left < Chunk ? left : Chunk;
        const size_t had = text.size();
        text.resize(had + want);
        const size_t got = s.Read(&text[had], want);
        text.resize(had + got);
        // A short read ends the string with the bytes that were found; a length of 100 with 9
        // bytes left gives those 9.
        if (got < want) break;
        left -= static_cast<uint32_t>(got);
    }
}

// Writes the text unchanged, followed by the first terminatorLength bytes of terminator. A
// delimiter inside the text is written as it stands.
void WriteDelimited(Stream& s, std::string_view text, const char* terminator, size_t terminatorLength) {
    if (!text.empty()) s.Write(text.data(), text.size());
    if (terminatorLength) s.Write(terminator, terminatorLength);
}

void WritePrefixed(Stream& s, std::string_view text, size_t width, uint32_t limit) {
    // Clamped to the width's limit: 300 bytes in mode 4 write the prefix 255 and the first 255
    // bytes.
    const uint32_t length = text.size() > limit ? limit : static_cast<uint32_t>(text.size());
    const uint8_t prefix[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    // The prefix is little-endian, and only its first width bytes are written.
    s.Write(prefix, width);
    if (length) s.Write(text.data(), length);
}

void Read0(Stream& s, std::string& t) { ReadDelimited(s, LF, false, t); }
void Read1(Stream& s, std::string& t) { ReadDelimited(s, LF, true, t); }
void Read2(Stream& s, std::string& t) { ReadDelimited(s, '\0', false, t); }
void Read3(Stream& s, std::string& t) { ReadDelimited(s, CR, false, t); }
void Read4(Stream& s, std::string& t) { ReadPrefixed(s, 1, t); }
void Read5(Stream& s, std::string& t) { ReadPrefixed(s, 2, t); }
void Read6(Stream& s, std::string& t) { ReadPrefixed(s, 4, t); }

void Write0(Stream& s, std::string_view t) { WriteDelimited(s, t, "\n", 1); }
void Write1(Stream& s, std::string_view t) { WriteDelimited(s, t, "\r\n", 2); }
// The string literal is empty, but a length of 1 writes its terminating zero byte, the mode 2
// delimiter.
void Write2(Stream& s, std::string_view t) { WriteDelimited(s, t, "", 1); }
void Write3(Stream& s, std::string_view t) { WriteDelimited(s, t, "\r", 1); }
void Write4(Stream& s, std::string_view t) { WritePrefixed(s, t, 1, 0xFF); }
void Write5(Stream& s, std::string_view t) { WritePrefixed(s, t, 2, 0xFFFF); }
void Write6(Stream& s, std::string_view t) { WritePrefixed(s, t, 4, 0xFFFFFFFFu); }
void Write7(Stream& s, std::string_view t) { WriteDelimited(s, t, "", 0); }

// Mode 7 reads with Read1: up to LF, dropping a CR before it.
constexpr StringReader readers[StringModeCount] = {Read0, Read1, Read2, Read3, Read4, Read5, Read6, Read1};
constexpr StringWriter writers[StringModeCount] = {Write0, Write1, Write2, Write3, Write4, Write5, Write6, Write7};

} // namespace

// Matches the reader table: 7 reads like 1. The default covers the prefixed modes 4 to 6 and any
// number past 7.
Delimiting DelimitingFor(uint32_t mode) {
    switch (mode) {
    case 0: return {true, LF, false};
    case 1: case 7: return {true, LF, true};
    case 2: return {true, '\0', false};
    case 3: return {true, CR, false};
    default: return {false, '\0', false};
    }
}

// Null for a mode of 8 or more, which callers must check before calling.
StringReader ReaderFor(uint32_t mode) { return mode < StringModeCount ? readers[mode] : nullptr; }
StringWriter WriterFor(uint32_t mode) { return mode < StringModeCount ? writers[mode] : nullptr; }

} // namespace Datafile
