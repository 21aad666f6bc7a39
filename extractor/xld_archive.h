// The XLD archive as the extractor reads it, and the names of the files it writes.
// Free of Windows and of the C runtime: the program links neither a runtime library nor
// anything but the four system DLLs it needs.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace Xld {

// Bytes 0-4 "XLD0I", byte 6 the entry count; bytes 5 and 7 are not looked at.
constexpr unsigned HeaderSize = 8;
constexpr unsigned MaxEntries = 255;
constexpr unsigned SizeTableOffset = HeaderSize;

// Output names are built in a buffer of this many characters, terminator included.
constexpr unsigned NameBufferSize = 300;
// "DATA" + three digits + ".DAT"
constexpr unsigned NamePartLength = 11;
// The longest target folder that leaves room for the name part and the terminator.
constexpr unsigned MaxFolderLength = NameBufferSize - NamePartLength - 1;

// True when the `length` bytes hold a whole header that starts with the magic.
bool IsArchiveHeader(const uint8_t* bytes, size_t length);

// The entry count of a header that passed the test.
unsigned EntryCount(const uint8_t* header);

// Where the entries' data begins: right after the size table of `count` entries.
constexpr uint64_t DataOffset(unsigned count) { return SizeTableOffset + 4ull * count; }

// Size `index` (0-based) of a table of little-endian 32-bit sizes.
uint32_t EntrySize(const uint8_t* table, unsigned index);

struct PlannedEntry {
    uint64_t offset;     // where the entry's bytes start in the archive
    uint32_t size;       // its size from the table
    uint32_t available;  // how many of those bytes the archive holds
};

// The extraction plan of an archive of `archiveLength` bytes whose size table (`count`
// sizes from byte 8) is in `table`: entry k starts after the table and the k-1 entries
// before it, and is cut where the archive ends. `plan` has room for `count` entries
// (at most MaxEntries). False when `tableLength` is too short for the table; then
// nothing is planned.
bool PlanEntries(unsigned count, const uint8_t* table, size_t tableLength, uint64_t archiveLength,
                 PlannedEntry* plan);

// The three ASCII digits of n (0 to 999): n / 100, (n % 100) / 10, n % 10.
void ThreeDigits(unsigned n, char digits[3]);

// The length of a folder text, counted no further than MaxFolderLength + 1.
size_t FolderLength(const char* folder);

// Writes folder + "DATA" + digits + ".DAT" and a terminator into `name` (NameBufferSize
// characters). A folder longer than MaxFolderLength does not fit: false, `name` empty.
bool BuildOutputName(const char* folder, const char digits[3], char* name);

} // namespace Xld
