// Checks the instruction decoder against a real disassembler: every instruction that
// i686 objdump finds in the given files must get the same length from the decoder,
// unless the decoder refuses it. Usage: x86_decoder_crosscheck <objdump> <file>...
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "x86_decoder.h"

namespace {

// One disassembled instruction: the address objdump printed, its bytes (main prepends those of a
// preceding lone-prefix line), and the text after the byte column with trailing spaces and newline
// removed.
struct Line {
    unsigned long address;
    std::vector<uint8_t> bytes;
    std::string text;
};

bool IsLonePrefix(const std::string& mnemonic) {
    static const std::set<std::string> prefixes = {"cs", "ds", "es", "ss", "fs", "gs", "data16", "addr16", "lock",
                                                   "rep", "repz", "repnz", "repe", "repne", "bnd", "notrack"};
    return prefixes.count(mnemonic) != 0;
}

// "  addr:\tbytes \tinstruction" (objdump -d -w); false for any other line.
bool ParseLine(const std::string& text, Line& line) {
    // Everything from the first non-space up to ":\t" must be lowercase hex, so label lines such
    // as "00401000 <_main>:" are rejected, while "  401000:\t55 ..." gives address 0x401000.
    const size_t colon = text.find(":\t");
    if (colon == std::string::npos) return false;
    const size_t start = text.find_first_not_of(' ');
    if (start >= colon || text.find_first_not_of("0123456789abcdef", start) != colon) return false;
    line.address = std::stoul(text.substr(start, colon - start), nullptr, 16);
    // Each byte is two hex digits and a space, hence the step of 3: "89 e5 " yields 0x89, 0xE5; a
    // space where a pair should start is padding and ends the bytes.
    const size_t tab = text.find('\t', colon + 2);
    if (tab == std::string::npos) return false;
    const std::string hex = text.substr(colon + 2, tab - colon - 2);
    for (size_t at = 0; at + 1 < hex.size(); at += 3) {
        if (hex[at] == ' ') break;
        line.bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
    }
    line.text = text.substr(tab + 1);
    while (!line.text.empty() && (line.text.back() == '\n' || line.text.back() == ' ')) line.text.pop_back();
    return !line.bytes.empty();
}

} // namespace

// Exits with 2 on bad usage or a failed pipe, and with 0 only when no length differs and more than
// 1000 instructions were checked, so a run over too little code also fails.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <objdump> <file>...\n", argv[0]);
        return 2;
    }
    long checked = 0, refused = 0, mismatches = 0;
    std::map<std::string, long> refusedByMnemonic;
    for (int f = 2; f < argc; ++f) {
        const std::string command = std::string(argv[1]) + " -d -w '" + argv[f] + "' 2>/dev/null";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
        if (!pipe) return 2;
        // A run of instructions at consecutive addresses, so the decoder sees what follows.
        std::vector<Line> run;
        // Each instruction is decoded from its own bytes followed by whole later instructions of
        // the run until the window reaches 15 bytes, so the decoder may read ahead only into bytes
        // that really follow; the last one gets exactly its own bytes. At most three refusals per
        // mnemonic are printed, none for .byte.
        auto check = [&] {
            for (size_t i = 0; i < run.size(); ++i) {
                std::vector<uint8_t> window;
                for (size_t j = i; j < run.size() && window.size() < 15; ++j)
                    window.insert(window.end(), run[j].bytes.begin(), run[j].bytes.end());
                X86Instruction in;
                if (!DecodeX86(window.data(), window.size(), in)) {
                    ++refused;
                    const std::string mnemonic = run[i].text.substr(0, run[i].text.find(' '));
                    if (++refusedByMnemonic[mnemonic] <= 3 && mnemonic != ".byte")
                        std::printf("refused at %lx: %s\n", run[i].address, run[i].text.c_str());
                    continue;
                }
                ++checked;
                if (in.length != run[i].bytes.size()) {
                    if (++mismatches <= 20)
                        std::printf("%s %lx: objdump %zu bytes, decoder %u: %s\n", argv[f], run[i].address,
                                    run[i].bytes.size(), in.length, run[i].text.c_str());
                }
            }
            run.clear();
        };
        char buffer[4096];
        std::vector<uint8_t> pendingPrefix;
        while (fgets(buffer, sizeof buffer, pipe.get())) {
            Line line;
            // Headers, labels, blank lines and "(bad)" end the run and drop a pending prefix,
            // since bytes across them are not known to be adjacent.
            if (!ParseLine(buffer, line) || line.text.find("(bad)") != std::string::npos) {
                check();
                pendingPrefix.clear();
                continue;
            }
            line.bytes.insert(line.bytes.begin(), pendingPrefix.begin(), pendingPrefix.end());
            const std::string mnemonic = line.text.substr(0, line.text.find_first_of(" \t\n"));
            // line.bytes already includes any earlier pending prefix, so several lone-prefix lines
            // in a row add up.
            if (IsLonePrefix(mnemonic) && line.text.find_first_not_of(" \t\n", mnemonic.size()) == std::string::npos) {
                pendingPrefix = line.bytes;  // objdump prints some prefixes on a line of their own
                if (!run.empty() && run.back().address + run.back().bytes.size() != line.address) check();
                continue;
            }
            // The address moves back to where the prefix began: a lone rep (F3) at 0x10 and movs
            // (A5) at 0x11 become one 2-byte line at 0x10, and the next instruction is expected at
            // 0x12.
            if (!pendingPrefix.empty()) line.address -= pendingPrefix.size();
            pendingPrefix.clear();
            if (!run.empty() && run.back().address + run.back().bytes.size() != line.address) check();
            run.push_back(std::move(line));
        }
        check();
    }
    std::printf("%ld instructions checked, %ld refused, %ld lengths differ\n", checked, refused, mismatches);
    for (const auto& [mnemonic, count] : refusedByMnemonic) std::printf("  refused: %-12s %ld\n", mnemonic.c_str(), count);
    return mismatches == 0 && checked > 1000 ? 0 : 1;
}
