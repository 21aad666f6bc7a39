// Time of "REPLACE ALL$", "SPLIT STRING" and "SPLIT CSV STRING" through the exports,
// against a plain single pass over the same text written here, at 1 MB and 10 MB.
// The ratio shows whether the exports stay linear and how much they add to one pass.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "standin.h"

namespace {

// Appends a fixed 45-byte line until the text is at least size bytes, then cuts it to exactly
// size, so the last line is usually partial; the 64 spare bytes of the reserve cover the at most
// 44 bytes of overshoot, so the string never regrows.
std::string MakeText(size_t size) {
    const char* line = "alpha,beta gamma, \"quoted, field\",12345,word\n";
    std::string text;
    text.reserve(size + 64);
    while (text.size() < size) text += line;
    text.resize(size);
    return text;
}

// Baselines: one pass each, the work a caller could write by hand.
std::string ReplaceBaseline(const std::string& s, const char* search, const char* insert) {
    // One left-to-right pass that replaces matches without overlap: memchr jumps to the next copy
    // of the search's first byte, and a full compare decides the rest; search must not be empty,
    // since its first byte is read.
    const size_t n = std::strlen(search), m = std::strlen(insert);
    std::string out;
    // With "word" to "WORDS" each 45-byte line has one match and grows by one byte, about 2%, well
    // inside the extra quarter reserved here.
    out.reserve(s.size() + s.size() / 4);
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        const char* hit = static_cast<const char*>(std::memchr(p, search[0], end - p));
        if (!hit) break;
        // The length test comes first so memcmp never reads past the end of the text.
        if (size_t(end - hit) >= n && std::memcmp(hit, search, n) == 0) {
            out.append(p, hit - p).append(insert, m);
            p = hit + n;
        } else {
            // No match here: the text is copied through the candidate byte only, so a match
            // starting one byte later is still found.
            out.append(p, hit + 1 - p);
            p = hit + 1;
        }
    }
    // Copies the tail after the last match, or the whole text when the first byte never occurs.
    out.append(p, end - p);
    return out;
}

// Counts words as the word split does, one more than delimiter bytes: "a,b;;c" with ",;" records
// starts 0, 2, 4, 5, giving 4. The flag table is indexed by the unsigned byte so bytes above 127
// stay inside it.
size_t SplitBaseline(const std::string& s, const char* delimiters, std::vector<size_t>& starts) {
    bool is[256] = {};
    for (const char* d = delimiters; *d; ++d) is[static_cast<unsigned char>(*d)] = true;
    // The copy matches the private copy the export keeps of its source, so both sides pay for it.
    std::string copy = s;
    starts.clear();
    starts.push_back(0);
    for (size_t i = 0; i < copy.size(); ++i)
        if (is[static_cast<unsigned char>(copy[i])]) {
            copy[i] = 0;
            starts.push_back(i + 1);
        }
    return starts.size();
}

// A lighter CSV pass: it toggles a quoted state at each '"', splits at commas outside quotes and
// neither unquotes nor trims. For x,"y,z", w it records 0, 2 and 8, three fields; the last field
// is always recorded, so empty text counts one.
size_t CsvBaseline(const std::string& s, std::vector<size_t>& starts) {
    std::string copy = s;
    starts.clear();
    bool quoted = false;
    size_t field = 0;
    for (size_t i = 0; i < copy.size(); ++i) {
        const char c = copy[i];
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted) {
            starts.push_back(field);
            copy[i] = 0;
            field = i + 1;
        }
    }
    starts.push_back(field);
    return starts.size();
}

} // namespace

// Exits with 1 when the library cannot be loaded, before any export is looked up.
int main() {
    HMODULE plugin = LoadLibraryA("BrenvikUtil_16.dll");
    if (!plugin) {
        std::fprintf(stderr, "BrenvikUtil_16.dll not found\n");
        return 1;
    }
    // These pointer types must match the extern "C" definitions; ReplaceStringAll takes the old
    // string first and returns a new host string.
    auto replaceAll = reinterpret_cast<char* (*)(char*, const char*, const char*, const char*)>(
        GetProcAddress(plugin, "ReplaceStringAll"));
    auto split = reinterpret_cast<void (*)(const char*, const char*)>(GetProcAddress(plugin, "SplitString"));
    auto splitCsv = reinterpret_cast<void (*)(const char*)>(GetProcAddress(plugin, "SplitCsvString"));
    auto splitCount = reinterpret_cast<int (*)()>(GetProcAddress(plugin, "SplitCount"));

    std::printf("| command | text | export (ms) | single pass (ms) | ratio |\n|---|---|---|---|---|\n");
    // megabytes << 20 gives 1048576 and 10485760 bytes; a ratio that stays level from one size to
    // the other shows the export grows linearly.
    for (size_t megabytes : {1u, 10u}) {
        const std::string text = MakeText(megabytes << 20);
        std::vector<size_t> starts;
        // Every run adds its result here and the test at the end reads it, so no timed work is
        // left with an unused result.
        size_t checksum = 0;
        // Times are multiplied by 1e3 for the millisecond columns, and the ratio is the export
        // time over the single-pass time.
        auto row = [&](const char* name, double exportTime, double baseline) {
            std::printf("| %s | %u MB | %.2f | %.2f | %.2f |\n", name, unsigned(megabytes), exportTime * 1e3,
                        baseline * 1e3, exportTime / baseline);
        };
        row("REPLACE ALL$",
            StandIn::BestOf(5, [&] {
                // A null old string means there is no previous result to release.
                char* r = replaceAll(nullptr, text.c_str(), "word", "WORDS");
                checksum += std::strlen(r);
                // A size of 0 releases the host string, so results do not pile up over the runs.
                StandIn_Core()->createDeleteString(&r, 0);
            }),
            StandIn::BestOf(5, [&] { checksum += ReplaceBaseline(text, "word", "WORDS").size(); }));
        // The split result stays inside the library; only the count is read back, to have a value
        // to add up.
        row("SPLIT STRING", StandIn::BestOf(5, [&] {
                split(text.c_str(), ", \n");
                checksum += splitCount();
            }),
            StandIn::BestOf(5, [&] { checksum += SplitBaseline(text, ", \n", starts); }));
        // The export also unquotes and trims fields, work the baseline does not do, which is part
        // of what the ratio shows.
        row("SPLIT CSV STRING", StandIn::BestOf(5, [&] {
                splitCsv(text.c_str());
                checksum += splitCount();
            }),
            StandIn::BestOf(5, [&] { checksum += CsvBaseline(text, starts); }));
        // Reached only if every count and length above was zero.
        if (checksum == 0) std::printf("(nothing was done)\n");
    }
    return 0;
}
