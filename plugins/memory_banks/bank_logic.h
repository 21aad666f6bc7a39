// The portable arithmetic of the banks: numbers, ranges, string fields, byte search and
// the texts of system errors. No Windows here, so it is tested natively too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace Banks {

// Legal bank numbers are 1 ... HighestBank; the table holds BlockCount blocks of
// BlockSize records, record 0 of block 0 being the scratch record of the file transfers.
constexpr uint32_t HighestBank = 131071;
constexpr uint32_t BlockSize = 1024;
constexpr uint32_t BlockCount = (HighestBank + 1) / BlockSize;
static_assert(BlockCount == 128, "the table holds 128 blocks");

inline bool IsLegal(uint32_t number) { return number - 1 < HighestBank; }
// For numbers up to HighestBank only.
inline uint32_t BlockOf(uint32_t number) { return number / BlockSize; }
inline uint32_t SlotOf(uint32_t number) { return number % BlockSize; }

// start + size lies within limit, summed without 32-bit wrap-around.
inline bool FitsIn(uint32_t start, uint64_t size, uint32_t limit) { return uint64_t{start} + size <= limit; }

// A field of `size` bytes: the value's characters up to its terminator or `size`, then
// zeros. A null value fills the field with zeros.
void EncodeStringField(uint8_t* field, uint32_t size, const char* value);
// The field's text up to its first zero byte, at most `size` characters, into `out`,
// which has room for size + 1 bytes: the rest of them are zeros. Returns the length.
size_t DecodeStringField(const uint8_t* field, uint32_t size, char* out);

// The offset of the first match of the pattern lying wholly inside the region, or -1.
// An empty pattern finds nothing; no byte outside the region or the pattern is read.
int64_t FindBytes(const uint8_t* region, size_t length, const uint8_t* pattern, size_t patternLength);

// The text for a failed creation of a named shared memory object.
std::string SharedMemoryErrorText(uint32_t systemError, const char* name);

} // namespace Banks
