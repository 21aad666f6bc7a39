// Extracting a 64 MB archive of 255 entries through the routine behind "&Extrahieren",
// against copying the same entries into the same files with ReadFile/WriteFile in 64 KB
// blocks, in the same run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "extraction.h"
#include "xld_archive.h"

namespace {

constexpr unsigned Entries = 255;
// 64 MB of entry data, the total every size list must reach; the header and size table come on top
// of it.
constexpr uint32_t DataBytes = 64u << 20;
constexpr DWORD BlockSize = 64 << 10;

bool WriteArchive(const std::string& path, const std::vector<uint32_t>& sizes) {
    // Eight header bytes with the entry count in the single byte at index 6, so 255 entries is the
    // most this writer can announce. The 32-bit sizes follow low byte first, then the data.
    std::vector<uint8_t> bytes = {'X', 'L', 'D', '0', 'I', 0, uint8_t(sizes.size()), 0};
    for (uint32_t s : sizes)
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(uint8_t(s >> shift));
    uint32_t seed = 12345;
    // The data are pseudo-random bytes: the top byte of a linear congruential generator at each
    // step. The seed is fixed, so every run writes the same archive.
    for (uint32_t i = 0; i < DataBytes; ++i) {
        seed = seed * 1103515245u + 12345u;
        bytes.push_back(uint8_t(seed >> 24));
    }
    // The whole archive is written in one call: 64 MB plus 1028 bytes of header and table (8 + 4 ×
    // 255). ok needs every byte to land.
    const HANDLE out = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put = 0;
    const bool ok = out != INVALID_HANDLE_VALUE && WriteFile(out, bytes.data(), DWORD(bytes.size()), &put, nullptr) &&
                    put == bytes.size();
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    return ok;
}

// The baseline: each entry's bytes into its own file, 64 KB at a time.
void CopyInBlocks(HANDLE archive, const std::vector<uint32_t>& sizes, const std::string& folder) {
    // Static, so the 64 KB buffer stays off the stack.
    static char block[BlockSize];
    LARGE_INTEGER start;
    start.QuadPart = LONGLONG(Xld::DataOffset(unsigned(sizes.size())));
    // The handle is shared with the routine, so the copy seeks past the header and table itself
    // rather than relying on where the last run left the position.
    SetFilePointerEx(archive, start, nullptr, FILE_BEGIN);
    for (size_t k = 0; k < sizes.size(); ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "DATA%03u.DAT", unsigned(k + 1));
        const HANDLE out = CreateFileA((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        for (uint32_t left = sizes[k]; left != 0;) {
            DWORD got = 0, put = 0;
            ReadFile(archive, block, left < BlockSize ? left : BlockSize, &got, nullptr);
            WriteFile(out, block, got, &put, nullptr);
            // A zero read means the archive has ended. Without the break a short archive would
            // loop forever, since left would never fall.
            if (got == 0) break;
            left -= got;
        }
        CloseHandle(out);
    }
}

// Deletes the 255 names both methods write, then the folder, which RemoveDirectoryA removes only
// once it is empty.
void RemoveOutput(const std::string& folder) {
    for (unsigned k = 1; k <= Entries; ++k) {
        char name[16];
        std::snprintf(name, sizeof name, "DATA%03u.DAT", k);
        DeleteFileA((folder + name).c_str());
    }
    RemoveDirectoryA(folder.c_str());
}

} // namespace

int main() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA returns the folder with a trailing backslash, so names can be appended
    // directly.
    const std::string base = std::string(temp) + "extractor-bench\\";
    const std::string routineFolder = base + "routine\\", copyFolder = base + "copy\\";
    CreateDirectoryA(base.c_str(), nullptr);
    CreateDirectoryA(routineFolder.c_str(), nullptr);
    CreateDirectoryA(copyFolder.c_str(), nullptr);

    // Sizes of uneven length that add up to 64 MB.
    std::vector<uint32_t> sizes(Entries);
    uint32_t total = 0;
    // Each size is 263172 − 2000 + (k·37) mod 4000, so entry 0 gets 261172 and entry 1 gets
    // 261209. These add up to 67061105, so the last entry takes the 47759 bytes left over and ends
    // at 310329.
    for (unsigned k = 0; k < Entries; ++k) total += sizes[k] = DataBytes / Entries - 2000 + (k * 37) % 4000;
    sizes.back() += DataBytes - total;
    const std::string archivePath = base + "bench.xld";
    if (!WriteArchive(archivePath, sizes)) return 1;
    const HANDLE archive =
        CreateFileA(archivePath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (archive == INVALID_HANDLE_VALUE) return 1;

    // Rounds taken in turns, so both see the same state of the machine.
    bool complete = true;
    // Receives the three digits of each entry as the routine writes it; nothing here reads them.
    char digits[3];
    const int rounds = 7;
    // Starting this high means the first round's time always wins the min.
    double routine = 1e30, blocks = 1e30;
    for (int i = 0; i < rounds; ++i) {
        // Each BestOf(1, ...) times a single run, and the min over seven rounds keeps each
        // method's fastest. complete turns false if any routine run stopped short of Complete.
        routine = std::min(routine, StandIn::BestOf(1, [&] {
            complete &= Extraction::ExtractEntries(archive, Entries, routineFolder.c_str(), digits).outcome ==
                        Extraction::Outcome::Complete;
        }));
        blocks = std::min(blocks, StandIn::BestOf(1, [&] { CopyInBlocks(archive, sizes, copyFolder); }));
    }
    CloseHandle(archive);
    RemoveOutput(routineFolder);
    RemoveOutput(copyFolder);
    DeleteFileA(archivePath.c_str());
    RemoveDirectoryA(base.c_str());
    // Checked only after cleanup, so a failed run still leaves no files behind.
    if (!complete) {
        std::printf("the routine did not write every entry\n");
        return 1;
    }

    std::printf("| extraction of 64 MB, 255 entries (best of %d) | ms | ratio |\n|---|---|---|\n", rounds);
    std::printf("| ReadFile/WriteFile, 64 KB blocks | %.1f | 1.00 |\n", blocks * 1000);
    // A ratio below 1.00 means the routine was faster: 300 ms against 400 ms prints 0.75.
    std::printf("| the routine of \"&Extrahieren\" | %.1f | %.2f |\n", routine * 1000, routine / blocks);
    return 0;
}
