// The function names kept in the host's "_virtual.dat": the file's sections are skipped
// up to the name text at its end, whose ":"-separated fields come in groups of three per
// function (the name first), in the functions' address order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where the file's bytes come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Reads exactly n bytes; false (and nothing read) when fewer are left.
    virtual bool Read(void* into, size_t n) = 0;
    // Moves on by n bytes; the position may go past the end, where every read fails.
    virtual void Skip(uint64_t n) = 0;
};

// A ByteSource over bytes in memory.
class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Read(void* into, size_t n) override;
    void Skip(uint64_t n) override { position_ += n; }

private:
    const uint8_t* data_;
    size_t size_;
    uint64_t position_ = 0;
};

// Skips the sections before the name text and reads it (up to its first zero byte).
// False when the text's length cannot be read or the text is cut short.
bool ReadNameText(ByteSource& file, std::string& text);

// The names of functions 1 ... count, taken from the end of the text; a function the text
// has no group left for gets no name at all (not even an empty one).
std::vector<std::optional<std::string>> AssignNames(std::string text, size_t count);
