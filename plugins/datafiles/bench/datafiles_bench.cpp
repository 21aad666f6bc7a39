// Writing and reading 1,000,000 integers and 100,000 strings through the exports,
// against fwrite/fread of the same bytes, one call per value, in the same run.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "standin.h"

namespace {

constexpr int Integers = 1000000;
constexpr int Strings = 100000;

} // namespace

int main() {
    // The exit code is 1 when the plugin library cannot be loaded.
    HMODULE plugin = LoadLibraryA("BrenvikUtil_22.dll");
    if (!plugin) return 1;
    // Both open exports share this signature; they return 1 on success and 0 when the file cannot
    // be opened.
    auto open = [&](const char* name) { return reinterpret_cast<uint32_t (*)(int32_t, const char*)>(GetProcAddress(plugin, name)); };
    auto openWrite = open("OpenForWriteFn");
    auto openRead = open("OpenForReadFn");
    auto close = reinterpret_cast<void (*)(int32_t)>(GetProcAddress(plugin, "Close"));
    auto writeInteger = reinterpret_cast<void (*)(int32_t, int32_t)>(GetProcAddress(plugin, "WriteInteger"));
    auto readInteger = reinterpret_cast<int32_t (*)(int32_t)>(GetProcAddress(plugin, "ReadInteger"));
    auto writeString = reinterpret_cast<void (*)(int32_t, const char*)>(GetProcAddress(plugin, "WriteString"));
    auto readString = reinterpret_cast<char* (*)(char*, int32_t)>(GetProcAddress(plugin, "ReadString"));

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string path = std::string(temp) + "brenvik-bench.dat";
    std::vector<std::string> lines;
    // Lines such as "player 5 scored 35", at most 26 characters, so each fits the 64-byte buffers
    // below with its CR LF.
    for (int i = 0; i < Strings; ++i) lines.push_back("player " + std::to_string(i) + " scored " + std::to_string(i * 7));
    // Every value read is added here so the reads have an effect; volatile keeps the additions
    // from being dropped.
    volatile long long sink = 0;

    const double exportWriteInts = StandIn::BestOf(5, [&] {
        // File number 1 is used by every export run; opening to write truncates, so each run
        // starts from an empty file.
        openWrite(1, path.c_str());
        for (int i = 0; i < Integers; ++i) writeInteger(1, i);
        close(1);
    });
    const double rawWriteInts = StandIn::BestOf(5, [&] {
        FILE* f = std::fopen(path.c_str(), "wb+");
        for (int i = 0; i < Integers; ++i) std::fwrite(&i, 1, 4, f);
        std::fclose(f);
    });
    // Reads the file left by the last write run, the raw integer run.
    const double exportReadInts = StandIn::BestOf(5, [&] {
        openRead(1, path.c_str());
        // Spelled as sink = sink + v because compound assignment to a volatile is deprecated in
        // C++20.
        for (int i = 0; i < Integers; ++i) sink = sink + readInteger(1);
        close(1);
    });
    const double rawReadInts = StandIn::BestOf(5, [&] {
        FILE* f = std::fopen(path.c_str(), "rb");
        int v;
        for (int i = 0; i < Integers; ++i) {
            std::fread(&v, 1, 4, f);
            sink = sink + v;
        }
        std::fclose(f);
    });
    const double exportWriteStrings = StandIn::BestOf(5, [&] {
        openWrite(1, path.c_str());
        for (const std::string& s : lines) writeString(1, s.c_str());
        close(1);
    });
    const double rawWriteStrings = StandIn::BestOf(5, [&] {
        FILE* f = std::fopen(path.c_str(), "wb+");
        for (const std::string& s : lines) {
            std::fwrite(s.data(), 1, s.size(), f);
            std::fwrite("\r\n", 1, 2, f);
        }
        std::fclose(f);
    });
    const double exportReadStrings = StandIn::BestOf(5, [&] {
        openRead(1, path.c_str());
        char* s = nullptr;
        for (int i = 0; i < Strings; ++i) {
            // Each call is handed the previous string and returns the next; the last one is
            // released after the loop with a size of zero.
            s = readString(s, 1);
            sink = sink + s[0];
        }
        if (s) StandIn_Core()->createDeleteString(&s, 0);
        close(1);
    });
    const double rawReadStrings = StandIn::BestOf(5, [&] {
        FILE* f = std::fopen(path.c_str(), "rb");
        char buffer[64];
        for (const std::string& s : lines) {
            // Reads the line plus two bytes for CR LF, a length the export has to find by
            // searching for the delimiter.
            std::fread(buffer, 1, s.size() + 2, f);  // the reader knows each length here
            sink = sink + buffer[0];
        }
        std::fclose(f);
    });
    // The same, plus making each line a host string as any string function must.
    const double rawReadStringsHost = StandIn::BestOf(5, [&] {
        FILE* f = std::fopen(path.c_str(), "rb");
        char buffer[64];
        char* s = nullptr;
        for (const std::string& line : lines) {
            std::fread(buffer, 1, line.size() + 2, f);
            char* made = nullptr;
            // One byte more than the line for the terminator; the previous host string is released
            // only after the new one is made.
            StandIn_Core()->createDeleteString(&made, static_cast<uint32_t>(line.size() + 1));
            std::memcpy(made, buffer, line.size());
            made[line.size()] = 0;
            if (s) StandIn_Core()->createDeleteString(&s, 0);
            s = made;
            sink = sink + s[0];
        }
        if (s) StandIn_Core()->createDeleteString(&s, 0);
        std::fclose(f);
    });
    // The temporary file is deleted before the results are printed.
    DeleteFileA(path.c_str());

    std::printf("| transfer | exports (ms) | fwrite/fread (ms) | ratio |\n|---|---|---|---|\n");
    // Times are in seconds, printed as milliseconds; a ratio of 30 ms to 20 ms prints 1.50,
    // meaning the exports took longer.
    auto row = [](const char* what, double e, double r) { std::printf("| %s | %.1f | %.1f | %.2f |\n", what, e * 1e3, r * 1e3, e / r); };
    row("write 1,000,000 integers", exportWriteInts, rawWriteInts);
    row("read 1,000,000 integers", exportReadInts, rawReadInts);
    row("write 100,000 strings (mode 1)", exportWriteStrings, rawWriteStrings);
    row("read 100,000 strings (mode 1)", exportReadStrings, rawReadStrings);
    row("read 100,000 strings, baseline also making host strings", exportReadStrings, rawReadStringsHost);
    // Using sink in the return keeps it live; the exit code is 1 only if the sum happens to be 42.
    return sink == 42;
}
