// Typed bank access and byte runs through the exports, against the same work done here on
// a plain array, in the same run. The typed baselines are plain functions that are never
// inlined and are called through a pointer, as the compiled program calls the exports.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_timing.h"
#include "standin.h"

namespace {

// Calls per timed loop in each typed row, and the number of entries in positions.
constexpr int Accesses = 1000000;
// Size of bank 1 and of the baseline array, so both sides index the same range, 0 ... 65535.
constexpr uint32_t TypedBank = 64 * 1024;
// Each timing is repeated this many times, and the best result is printed.
constexpr int Rounds = 11;

// The baselines' storage; the Raw functions ignore their bank-number argument and always address
// this array.
uint8_t raw[TypedBank];

// The baselines: the array access and nothing else.
__attribute__((noinline)) void RawWriteDword(uint32_t, uint32_t position, uint32_t value) {
    // A 4-byte memcpy accepts any position, aligned or not, without breaking aliasing rules, and
    // the positions below are mostly unaligned.
    std::memcpy(raw + position, &value, 4);
}
__attribute__((noinline)) uint32_t RawReadDword(uint32_t, uint32_t position) {
    uint32_t v;
    std::memcpy(&v, raw + position, 4);
    return v;
}
__attribute__((noinline)) void RawWriteByte(uint32_t, uint32_t position, uint32_t value) { raw[position] = uint8_t(value); }
__attribute__((noinline)) uint32_t RawReadByte(uint32_t, uint32_t position) { return raw[position]; }
__attribute__((noinline)) void RawWriteDouble(uint32_t, uint32_t position, double value) {
    std::memcpy(raw + position, &value, 8);
}
__attribute__((noinline)) double RawReadDouble(uint32_t, uint32_t position) {
    double v;
    std::memcpy(&v, raw + position, 8);
    return v;
}

// The scan a caller would write without the plug-in (Windows' C runtime has no memmem).
int64_t ScanBaseline(const uint8_t* region, size_t length, const char* pattern) {
    // The same memchr-then-memcmp loop as Banks::FindBytes, with the pattern length taken from its
    // terminator.
    const size_t n = std::strlen(pattern);
    const uint8_t* p = region;
    // The last offset where a match can start: with n = 8 in a 1 MB region, that is 1048568.
    const uint8_t* last = region + length - n;
    while (p <= last) {
        p = static_cast<const uint8_t*>(std::memchr(p, pattern[0], static_cast<size_t>(last - p) + 1));
        if (!p) return -1;
        // memchr has already matched the first byte, so only the other n - 1 bytes are compared.
        if (std::memcmp(p + 1, pattern + 1, n - 1) == 0) return p - region;
        ++p;
    }
    return -1;
}

// Looks up an export by name and casts it to the function-pointer type F that the caller names.
template <class F> F Export(HMODULE plugin, const char* name) { return reinterpret_cast<F>(GetProcAddress(plugin, name)); }

// The times arrive in seconds and are printed ×1000 as milliseconds. The ratio is export over
// baseline, so 1.50 means the export took half as long again.
void Row(const char* what, double exported, double baseline, const char* baselineName) {
    std::printf("| %s | %.2f | %.2f (%s) | %.2f |\n", what, exported * 1e3, baseline * 1e3, baselineName, exported / baseline);
}

} // namespace

int main() {
    // The library is loaded by file name through the system's library search.
    HMODULE plugin = LoadLibraryA("BrenvikUtil_01.dll");
    if (!plugin) {
        std::fprintf(stderr, "BrenvikUtil_01.dll not found\n");
        return 1;
    }
    // makeBank and bankAddress are used only for set-up, outside every timing, so plain pointers
    // are enough for them.
    auto makeBank = Export<void (*)(uint32_t, uint32_t)>(plugin, "MakeBank");
    auto bankAddress = Export<uint32_t (*)(uint32_t)>(plugin, "BankAddress");
    // Called through pointers the optimiser cannot see through, like the baselines.
    void (*volatile writeDword)(uint32_t, uint32_t, uint32_t) = Export<void (*)(uint32_t, uint32_t, uint32_t)>(plugin, "WriteBankDword");
    uint32_t (*volatile readDword)(uint32_t, uint32_t) = Export<uint32_t (*)(uint32_t, uint32_t)>(plugin, "ReadBankDword");
    void (*volatile writeByte)(uint32_t, uint32_t, uint32_t) = Export<void (*)(uint32_t, uint32_t, uint32_t)>(plugin, "WriteBankByte");
    uint32_t (*volatile readByte)(uint32_t, uint32_t) = Export<uint32_t (*)(uint32_t, uint32_t)>(plugin, "ReadBankByte");
    void (*volatile writeDouble)(uint32_t, uint32_t, double) = Export<void (*)(uint32_t, uint32_t, double)>(plugin, "WriteBankDoubleFloat");
    double (*volatile readDouble)(uint32_t, uint32_t) = Export<double (*)(uint32_t, uint32_t)>(plugin, "ReadBankDoubleFloat");
    // The baselines also go through volatile pointers, so both sides pay for an indirect call that
    // the optimiser cannot inline.
    void (*volatile rawWriteDword)(uint32_t, uint32_t, uint32_t) = RawWriteDword;
    uint32_t (*volatile rawReadDword)(uint32_t, uint32_t) = RawReadDword;
    void (*volatile rawWriteByte)(uint32_t, uint32_t, uint32_t) = RawWriteByte;
    uint32_t (*volatile rawReadByte)(uint32_t, uint32_t) = RawReadByte;
    void (*volatile rawWriteDouble)(uint32_t, uint32_t, double) = RawWriteDouble;
    double (*volatile rawReadDouble)(uint32_t, uint32_t) = RawReadDouble;
    // The argument order matches the baselines below: source bank, start and size, then target
    // bank and start.
    auto copyBank = Export<void (*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)>(plugin, "CopyBankData");
    auto zeroBank = Export<void (*)(int32_t)>(plugin, "BankZero1");
    auto searchBank = Export<int32_t (*)(int32_t, const char*)>(plugin, "BankSearch2");

    // Positions all over the 64 KB bank, the same for the exports and the baselines.
    std::vector<uint32_t> positions(Accesses);
    // A fixed seed gives the same positions on every run, so results from separate runs can be
    // compared.
    uint32_t seed = 12345;
    for (uint32_t& p : positions) {
        // A linear congruential step, relying on 32-bit wrap-around.
        seed = seed * 1664525u + 1013904223u;
        // Drops the low bits, which repeat in short cycles. Each position is kept at most 65527,
        // so an 8-byte access ends no later than byte 65535.
        p = (seed >> 8) % (TypedBank - 8);
    }
    // Bank 1 serves every typed row. The rows pass 1 as its number, and the baselines ignore that
    // number.
    makeBank(1, TypedBank);
    // Each read loop stores its sum here, so the reads have a visible use and are not removed.
    volatile uint32_t sink = 0;
    volatile double sinkDouble = 0;

    std::printf("Typed access, %d calls at varying positions of a 64 KB bank (best of %d):\n\n", Accesses, Rounds);
    std::printf("| command | export (ms) | baseline (ms) | ratio |\n|---|---|---|---|\n");
    // The writes store the position itself as the value; the baseline byte write keeps only its
    // low byte.
    Row("WRITE BANK DWORD", StandIn::BestOf(Rounds, [&] { for (uint32_t p : positions) writeDword(1, p, p); }),
        StandIn::BestOf(Rounds, [&] { for (uint32_t p : positions) rawWriteDword(1, p, p); }), "array");
    // The sum wraps at 32 bits; only the fact that it is used matters, not its value.
    Row("BANK DWORD", StandIn::BestOf(Rounds, [&] { uint32_t s = 0; for (uint32_t p : positions) s += readDword(1, p); sink = s; }),
        StandIn::BestOf(Rounds, [&] { uint32_t s = 0; for (uint32_t p : positions) s += rawReadDword(1, p); sink = s; }), "array");
    Row("WRITE BANK BYTE", StandIn::BestOf(Rounds, [&] { for (uint32_t p : positions) writeByte(1, p, p); }),
        StandIn::BestOf(Rounds, [&] { for (uint32_t p : positions) rawWriteByte(1, p, p); }), "array");
    Row("BANK BYTE", StandIn::BestOf(Rounds, [&] { uint32_t s = 0; for (uint32_t p : positions) s += readByte(1, p); sink = s; }),
        StandIn::BestOf(Rounds, [&] { uint32_t s = 0; for (uint32_t p : positions) s += rawReadByte(1, p); sink = s; }), "array");
    // p & ~7u rounds down to a multiple of 8 (13 becomes 8), so each double sits on an 8-byte
    // boundary; the highest position, 65527, becomes 65520, and that double ends at 65527.
    Row("WRITE BANK DOUBLE FLOAT", StandIn::BestOf(Rounds, [&] { for (uint32_t p : positions) writeDouble(1, p & ~7u, 0.5); }),
        StandIn::BestOf(Rounds, [&] { for (uint32_t p : positions) rawWriteDouble(1, p & ~7u, 0.5); }), "array");
    Row("BANK DOUBLE FLOAT", StandIn::BestOf(Rounds, [&] { double s = 0; for (uint32_t p : positions) s += readDouble(1, p & ~7u); sinkDouble = s; }),
        StandIn::BestOf(Rounds, [&] { double s = 0; for (uint32_t p : positions) s += rawReadDouble(1, p & ~7u); sinkDouble = s; }), "array");

    // Byte runs on banks of 1 MB and 16 MB, against the C runtime on the banks' own bytes.
    constexpr uint32_t MB = 1u << 20;
    // Banks 2 and 3, of 1 MB each, are the copy source and target; bank 4, of 16 MB, is the large
    // search.
    makeBank(2, MB);
    makeBank(3, MB);
    makeBank(4, 16 * MB);
    // With the banks' addresses, the set-up and the baselines work on the same bytes that the
    // exports use.
    auto* two = reinterpret_cast<uint8_t*>(bankAddress(2));
    auto* three = reinterpret_cast<uint8_t*>(bankAddress(3));
    auto* four = reinterpret_cast<uint8_t*>(bankAddress(4));
    // Letters, so the first byte of the pattern is met every few bytes.
    for (uint32_t i = 0; i < 16 * MB; ++i) four[i] = uint8_t('a' + (i * 7 + i / 13) % 26);
    // Bank 2 starts as a copy of bank 4's first megabyte, so both searches scan the same kind of
    // text.
    std::memcpy(two, four, MB);
    const char* pattern = "qzqzqzqz";
    // The pattern sits 100 bytes before each bank's end, so a search that finds no earlier match
    // scans almost the whole bank.
    std::memcpy(two + MB - 100, pattern, 8);
    std::memcpy(four + 16 * MB - 100, pattern, 8);
    // Number of 64-byte copies in the small-copy row.
    constexpr int Small = 100000;

    std::printf("\nByte runs (best of %d):\n\n", Rounds);
    std::printf("| command | export (ms) | baseline (ms) | ratio |\n|---|---|---|---|\n");
    Row("COPY BANK 1 MB, disjoint", StandIn::BestOf(Rounds, [&] { copyBank(2, 0, MB, 3, 0); }),
        StandIn::BestOf(Rounds, [&] { std::memmove(three, two, MB); }), "memmove");
    // The baseline moves bank 3's first MB - 4096 bytes up by 4096 within the same bank, so source
    // and target overlap, and a plain forward copy would overwrite its own source.
    Row("COPY BANK 1 MB - 4 KB, overlapping", StandIn::BestOf(Rounds, [&] { copyBank(3, 0, MB - 4096, 3, 4096); }),
        StandIn::BestOf(Rounds, [&] { std::memmove(three + 4096, three, MB - 4096); }), "memmove");
    // i & 1023 moves the source start across 0 ... 1023, so the source alignment keeps changing.
    Row("COPY BANK 64 bytes, 100,000 times", StandIn::BestOf(Rounds, [&] { for (int i = 0; i < Small; ++i) copyBank(2, i & 1023, 64, 3, 0); }),
        StandIn::BestOf(Rounds, [&] { for (int i = 0; i < Small; ++i) std::memmove(three, two + (i & 1023), 64); }), "memmove");
    // Bank 3 is zeroed after the copy rows have written to it, so those rows see its earlier
    // contents.
    Row("ZERO BANK 1 MB", StandIn::BestOf(Rounds, [&] { zeroBank(3); }),
        StandIn::BestOf(Rounds, [&] { std::memset(three, 0, MB); }), "memset");
    // The four search results, export and baseline for each bank, checked after the table.
    int64_t found[4] = {};
    Row("SEARCH BANK 1 MB", StandIn::BestOf(Rounds, [&] { found[0] = searchBank(2, pattern); }),
        StandIn::BestOf(Rounds, [&] { found[1] = ScanBaseline(two, MB, pattern); }), "memchr + memcmp");
    Row("SEARCH BANK 16 MB", StandIn::BestOf(Rounds, [&] { found[2] = searchBank(4, pattern); }),
        StandIn::BestOf(Rounds, [&] { found[3] = ScanBaseline(four, 16 * MB, pattern); }), "memchr + memcmp");
    // With the pattern at MB - 100, the 1 MB search must return 1048476. The two 16 MB results are
    // only compared with each other.
    if (found[0] != found[1] || found[2] != found[3] || found[0] != MB - 100)
        std::printf("\nsearch results differ: %lld %lld %lld %lld\n", found[0], found[1], found[2], found[3]);
    // A search mismatch is printed but does not change the exit code.
    return 0;
}
