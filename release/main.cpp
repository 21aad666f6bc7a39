// pack_reference: writes what a user installs beside the DLLs (keyword files, the command
// reference, the example programs, the README) from the built DLLs' own command tables
// and version resources and from each plug-in's data file. With --check it writes
// nothing and fails on every gap or disagreement between the two.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "pack.h"

using namespace Release;

namespace {

constexpr char Usage[] =
    "usage: pack_reference --version V --help-folder NAME --frame DIR [--extractor]\n"
    "                      (--check | --out DIR --checks DIR) (--plugin DLL DATAFILE)...\n";

} // namespace

int main(int argc, char** argv) {
    Pack pack;
    std::string out, checks;
    bool check = false;
    std::vector<std::pair<std::string, std::string>> plugins;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool more = i + 1 < argc;
        if (arg == "--check") check = true;
        else if (arg == "--extractor") pack.hasExtractor = true;
        else if (arg == "--version" && more) pack.version = argv[++i];
        else if (arg == "--help-folder" && more) pack.helpFolder = argv[++i];
        else if (arg == "--frame" && more) pack.frameDir = argv[++i];
        else if (arg == "--out" && more) out = argv[++i];
        else if (arg == "--checks" && more) checks = argv[++i];
        else if (arg == "--plugin" && i + 2 < argc) {
            plugins.emplace_back(argv[i + 1], argv[i + 2]);
            i += 2;
        } else {
            std::fprintf(stderr, "pack_reference: unexpected argument %s\n%s", arg.c_str(), Usage);
            return 2;
        }
    }
    if (pack.version.empty() || pack.helpFolder.empty() || pack.frameDir.empty() || plugins.empty() ||
        (!check && (out.empty() || checks.empty()))) {
        std::fputs(Usage, stderr);
        return 2;
    }

    std::vector<std::string> problems;
    for (const auto& [dll, data] : plugins) {
        Plugin p;
        std::string error;
        if (!ReadLibrary(dll, p.library, error)) {
            std::fprintf(stderr, "pack_reference: %s\n", error.c_str());
            return 2;
        }
        p.notesPath = data;
        std::ifstream in(data, std::ios::binary);
        if (in) {
            std::ostringstream text;
            text << in.rdbuf();
            ParseNotes(text.str(), data, p.notes, problems);
            p.hasNotes = true;
        }
        pack.plugins.push_back(std::move(p));
    }
    for (std::string& p : CheckPack(pack)) problems.push_back(std::move(p));

    if (check) {
        for (const std::string& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
        if (problems.empty()) std::printf("the data files cover all %zu plug-ins\n", pack.plugins.size());
        return problems.empty() ? 0 : 1;
    }
    // A build only points at the gaps; the release_notes test lists them.
    size_t gaps = problems.size();
    for (const Plugin& p : pack.plugins) {
        if (p.hasNotes) continue;
        std::fprintf(stderr, "warning: %s has no reference data yet (%s)\n", p.library.file.c_str(), p.notesPath.c_str());
        --gaps;
    }
    if (gaps) std::fprintf(stderr, "warning: %zu gaps in the reference data; pack_reference --check (the release_notes test) lists them\n", gaps);
    std::string error;
    if (!WriteRelease(pack, out, checks, error)) {
        std::fprintf(stderr, "pack_reference: %s\n", error.c_str());
        return 2;
    }
    return 0;
}
