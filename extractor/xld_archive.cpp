/*
 * Checks the XLD archive header, turns its little-endian size table into a plan of where each
 * entry starts and how much of it the archive holds, and builds the output file names. The pieces
 * are used in order: PlanEntries expects a header that passed IsArchiveHeader and a count from
 * EntryCount, and BuildOutputName takes the digits ThreeDigits writes.
 */
#include "xld_archive.h"

namespace Xld {

namespace {
const char Magic[5] = {'X', 'L', 'D', '0', 'I'};
const char NamePrefix[4] = {'D', 'A', 'T', 'A'};
const char NameSuffix[4] = {'.', 'D', 'A', 'T'};
}

bool IsArchiveHeader(const uint8_t* bytes, size_t length) {
    if (bytes == nullptr || length < HeaderSize) return false;
    for (unsigned i = 0; i < sizeof Magic; ++i)
        if (bytes[i] != static_cast<uint8_t>(Magic[i])) return false;
    return true;
}

// Only byte 6 is read, so counts run from 0 to 255; there is no length check, so the caller must
// have passed IsArchiveHeader first.
unsigned EntryCount(const uint8_t* header) { return header[6]; }

uint32_t EntrySize(const uint8_t* table, unsigned index) {
    const uint8_t* p = table + 4 * size_t(index);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool PlanEntries(unsigned count, const uint8_t* table, size_t tableLength, uint64_t archiveLength,
                 PlannedEntry* plan) {
    // The table must hold count whole 4-byte sizes; integer division drops a trailing partial
    // size.
    if (count > MaxEntries || tableLength / 4 < count) return false;
    // At most 255 sizes below 2^32 each: the sum stays far below 2^64.
    uint64_t offset = DataOffset(count);
    for (unsigned k = 0; k < count; ++k) {
        const uint32_t size = EntrySize(table, k);
        // Once offset passes archiveLength, left is 0 and each later entry gets nothing; e.g.
        // length 50, offset 30, size 50 gives available 20.
        const uint64_t left = archiveLength > offset ? archiveLength - offset : 0;
        plan[k] = {offset, size, left < size ? uint32_t(left) : size};
        offset += size;
    }
    return true;
}

void ThreeDigits(unsigned n, char digits[3]) {
    // A value of 1000 or more keeps only its last three digits.
    n %= 1000;
    digits[0] = char('0' + n / 100);
    digits[1] = char('0' + (n % 100) / 10);
    digits[2] = char('0' + n % 10);
}

size_t FolderLength(const char* folder) {
    size_t length = 0;
    while (length <= MaxFolderLength && folder[length] != '\0') ++length;
    return length;
}

bool BuildOutputName(const char* folder, const char digits[3], char* name) {
    const size_t length = FolderLength(folder);
    if (length > MaxFolderLength) {
        name[0] = '\0';
        return false;
    }
    char* out = name;
    for (size_t i = 0; i < length; ++i) *out++ = folder[i];
    for (char c : NamePrefix) *out++ = c;
    for (int i = 0; i < 3; ++i) *out++ = digits[i];
    for (char c : NameSuffix) *out++ = c;
    *out = '\0';
    return true;
}

} // namespace Xld
