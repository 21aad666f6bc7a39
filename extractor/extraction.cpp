#include "extraction.h"

#include "xld_archive.h"

namespace Extraction {

namespace {

// Big blocks: the copy is bound by the file system, not by the calls.
constexpr DWORD CopyBlockSize = 1 << 20;
unsigned char copyBlock[CopyBlockSize];

bool Seek(HANDLE file, uint64_t offset) {
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(offset);
    return SetFilePointerEx(file, to, nullptr, FILE_BEGIN) != FALSE;
}

// Reads up to `size` bytes, fewer only at the end of the file or on a read error.
DWORD ReadUpTo(HANDLE file, void* into, DWORD size) {
    DWORD total = 0;
    while (total < size) {
        DWORD got = 0;
        if (!ReadFile(file, static_cast<char*>(into) + total, size - total, &got, nullptr) || got == 0) break;
        total += got;
    }
    return total;
}

bool WriteAll(HANDLE file, const void* from, DWORD size) {
    DWORD done = 0;
    while (done < size) {
        DWORD put = 0;
        if (!WriteFile(file, static_cast<const char*>(from) + done, size - done, &put, nullptr) || put == 0)
            return false;
        done += put;
    }
    return true;
}

// Copies `size` bytes from the archive's position into `out`; false on a write error.
// `copied` counts what reached the file; fewer than `size` when the archive ran out.
bool CopyBytes(HANDLE archive, HANDLE out, uint32_t size, uint32_t& copied) {
    copied = 0;
    while (copied < size) {
        const DWORD want = size - copied < CopyBlockSize ? size - copied : CopyBlockSize;
        const DWORD got = ReadUpTo(archive, copyBlock, want);
        if (got != 0 && !WriteAll(out, copyBlock, got)) return false;
        copied += got;
        if (got < want) break;
    }
    return true;
}

} // namespace

Result ExtractEntries(HANDLE archive, unsigned count, const char* folder, char digits[3]) {
    Result result{Outcome::Complete, 0, 0, 0, 0};
    if (Xld::FolderLength(folder) > Xld::MaxFolderLength) {
        result.outcome = Outcome::FolderTooLong;
        return result;
    }
    if (count > Xld::MaxEntries) count = Xld::MaxEntries;

    // The table is read again on every run, so a second run writes the same files.
    uint8_t table[4 * Xld::MaxEntries];
    Xld::PlannedEntry plan[Xld::MaxEntries];
    LARGE_INTEGER length;
    const DWORD tableLength = 4 * count;
    if (!GetFileSizeEx(archive, &length) || !Seek(archive, Xld::SizeTableOffset) ||
        !Xld::PlanEntries(count, table, ReadUpTo(archive, table, tableLength), uint64_t(length.QuadPart), plan)) {
        result.outcome = Outcome::ShortTable;
        return result;
    }

    char name[Xld::NameBufferSize];
    for (unsigned k = 1; k <= count; ++k) {
        const Xld::PlannedEntry& entry = plan[k - 1];
        Xld::ThreeDigits(k, digits);
        Xld::BuildOutputName(folder, digits, name);
        const HANDLE out = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (out == INVALID_HANDLE_VALUE) {
            // Skipped, bytes and all: every entry is read from its own offset.
            ++result.skipped;
            continue;
        }
        uint32_t copied = 0;
        const bool written = Seek(archive, entry.offset) && CopyBytes(archive, out, entry.available, copied);
        CloseHandle(out);
        if (!written || copied < entry.size) {
            result.outcome = written ? Outcome::ShortArchive : Outcome::WriteFailed;
            result.entry = k;
            result.bytesWritten = copied;
            result.size = entry.size;
            return result;
        }
    }
    return result;
}

} // namespace Extraction
