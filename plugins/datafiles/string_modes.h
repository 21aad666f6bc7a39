// The eight string modes of a datafile: how a string is written and read back.
// Free of Windows: the readers and writers work on any Stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Datafile {

// What the string readers and writers need of an open file.
class Stream {
public:
    virtual ~Stream() = default;
    // Reads up to n bytes; fewer at the end of the data.
    virtual size_t Read(void* into, size_t n) = 0;
    // Reads bytes up to and including the first `delimiter`, at most `max` of them,
    // fewer at the end of the data; the number read.
    virtual size_t ReadUntil(char* into, size_t max, char delimiter) = 0;
    virtual void Write(const void* from, size_t n) = 0;
    // The end-of-file indicator: set by a read that found fewer bytes than it asked for.
    virtual bool AtEnd() = 0;
    // Clears the end-of-file and error indicators.
    virtual void ClearIndicators() = 0;
};

constexpr uint32_t StringModeCount = 8;

// A reader puts the string into `text` (replacing what it held; its capacity is reused).
using StringReader = void (*)(Stream&, std::string& text);
using StringWriter = void (*)(Stream&, std::string_view);

// The reader and writer of a mode (0 ... 7).
StringReader ReaderFor(uint32_t mode);
StringWriter WriterFor(uint32_t mode);

// Delimited lines are read in pieces of at most this many bytes.
constexpr size_t PieceSize = 2047;

// How a mode ends its strings when it reads them: at a delimiter (dropping a CR before it
// where the mode says so), or not at all (the length-prefixed modes).
struct Delimiting {
    bool delimited;
    char delimiter;
    bool dropCr;
};
Delimiting DelimitingFor(uint32_t mode);

} // namespace Datafile
