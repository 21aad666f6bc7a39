// Finding the compiled program's functions, and the commands that ask about them.
#include <windows.h>

#include <cctype>
#include <cstdio>

#include "code_patterns.h"
#include "errors.h"
#include "functions.h"
#include "host_link.h"
#include "name_file.h"

namespace Functions {

std::vector<Entry> table;
std::map<uint32_t, uint32_t> validFunctions;
std::map<std::string, uint32_t, LowerCaseLess> nameIndex;

// Compares after tolower and stops at the first difference or at the shared terminator, so a
// prefix sorts first: for "ab" against "abc", x is 0 and y is 'c', so the result is true.
bool LowerCaseLess::Less(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int x = std::tolower(static_cast<unsigned char>(*a)), y = std::tolower(static_cast<unsigned char>(*b));
        if (x != y || x == 0) return x < y;
    }
}

namespace {

bool discoveryDone = false;

// Readable code, checked once per page: the forward search asks for every byte.
bool ReadableCode(const uint8_t* at) {
    // The last page found readable. The page != 0 test keeps the initial value from counting as a
    // page already checked.
    static uintptr_t goodPage = 0;
    // Masking the low 12 bits gives the start of the 4 KB page, so 0x401234 becomes 0x401000.
    const uintptr_t page = reinterpret_cast<uintptr_t>(at) & ~uintptr_t(0xFFF);
    if (page == goodPage && page != 0) return true;
    if (IsBadCodePtr(reinterpret_cast<FARPROC>(const_cast<uint8_t*>(at)))) return false;
    goodPage = page;
    return true;
}

class FileSource final : public ByteSource {
public:
    explicit FileSource(FILE* file) : file_(file) {}
    bool Read(void* into, size_t n) override { return std::fread(into, 1, n, file_) == n; }
    void Skip(uint64_t n) override { _fseeki64(file_, static_cast<int64_t>(n), SEEK_CUR); }

private:
    FILE* file_;
};

std::string LowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void ReadNames() {
    Host::CoreData* core = GetCoreData();
    char folder[MAX_PATH];
    const DWORD length = core ? GetFullPathNameA(core->unpackFolder, MAX_PATH, folder, nullptr) : 0;
    if (length == 0 || length >= MAX_PATH) return;  // a longer path would not have fitted
    const std::string path = std::string(folder) + "\\_virtual.dat";
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return;
    FileSource source(file);
    std::string text;
    if (ReadNameText(source, text)) {
        // Entry 0 has no function, so names[i - 1] belongs to table[i], and there are table.size()
        // - 1 names to assign.
        const auto names = AssignNames(text, table.size() - 1);
        // From the highest number down: of two names equal but for case, the index keeps
        // the function with the higher number.
        for (size_t i = names.size(); i >= 1; --i) {
            if (!names[i - 1]) continue;
            table[i].name = *names[i - 1];
            // emplace leaves a key that is already present alone, which is why the descending walk
            // decides which function a shared name keeps.
            nameIndex.emplace(LowerCase(table[i].name), table[i].address);
        }
    }
    std::fclose(file);
}

} // namespace

void DiscoverOnce() {
    if (discoveryDone) return;
    // Set before any work is done, so a failed search is not retried on later calls and its error
    // is reported only once.
    discoveryDone = true;
    // The placeholder makes function numbers start at 1, which is why number 0 is refused by the
    // commands.
    table.push_back({0, ""});
    Host::CoreData* core = GetCoreData();
    const uint8_t* start = core ? core->programCode : nullptr;
    if (!start) {
        ReportError("BrenvikUtil_20: Unable to locate DBPro code Prolog");
        return;
    }
    // The end pattern bounds the function search. Reading forward to it checks each newly touched
    // page.
    const uint8_t* end = SearchForward(start, CodeEnd, sizeof CodeEnd / sizeof *CodeEnd, ReadableCode);
    if (!end) {
        ReportError("BrenvikUtil_20: Unable to locate DBPro code Epilog");
        return;
    }
    for (const uint8_t* p = start;;) {
        const uint8_t* match = SearchRange(p, end, FunctionStart, sizeof FunctionStart / sizeof *FunctionStart);
        if (!match) break;
        const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(match));
        table.push_back({address, ""});
        validFunctions.emplace(address, FoundByDiscovery);
        // Restarting one byte past the match also finds overlapping starts. Matches come out
        // ascending, so the table stays in address order.
        p = match + 1;
    }
    // Names are read only when at least one function was found.
    if (table.size() > 1) ReadNames();
}

bool IsValid(uint32_t address) { return validFunctions.count(address) != 0; }

uint32_t AddressOfName(const char* name) {
    auto it = nameIndex.find(name ? name : "");
    return it == nameIndex.end() ? 0 : it->second;
}

} // namespace Functions

using namespace Functions;

namespace {

// The valid addresses around the code that called a command: THIS is the greatest valid
// address not above the return address, NEXT the first above it, PREV the one before THIS.
enum class Neighbour { Previous, This, Next };

// For valid addresses {100, 200, 300} and a return address of 250, upper_bound gives 300 as NEXT,
// then 200 as THIS and 100 as PREV. For a return address of 50, THIS and PREV are both 0.
uint32_t Around(const void* returnAddress, Neighbour which) {
    DiscoverOnce();
    const auto at = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(returnAddress));
    auto next = validFunctions.upper_bound(at);
    if (which == Neighbour::Next) return next == validFunctions.end() ? 0 : next->first;
    if (next == validFunctions.begin()) return 0;
    auto self = std::prev(next);
    if (which == Neighbour::This) return self->first;
    return self == validFunctions.begin() ? 0 : std::prev(self)->first;
}

} // namespace

extern "C" {

// noinline keeps __builtin_return_address(0) pointing into the code that called the command.
__attribute__((noinline)) uint32_t GetPrevFunctionPtr() {
    return Around(__builtin_return_address(0), Neighbour::Previous);
}
__attribute__((noinline)) uint32_t GetThisFunctionPtr() { return Around(__builtin_return_address(0), Neighbour::This); }
__attribute__((noinline)) uint32_t GetNextFunctionPtr() { return Around(__builtin_return_address(0), Neighbour::Next); }

// emplace keeps an existing owner, so registering an address that was discovered or taken from a
// library does not change its owner.
void RegisterFunctionPtr(uint32_t address) { validFunctions.emplace(address, Registered); }

void UnregisterFunctionPtr(uint32_t address) {
    // erase returns how many entries it removed. It removes the address whoever entered it,
    // discovered ones included, and reports only when nothing was there.
    if (!validFunctions.erase(address))
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"  // "%08p": eight upper-case digits in the C runtime's printf
        ReportError("Attempting to unregister an unknown function: %08p", reinterpret_cast<void*>(address));
#pragma GCC diagnostic pop
}

uint32_t GetFunctionPtrByNumber(uint32_t number) {
    DiscoverOnce();
    // Valid numbers run from 1 to table.size() - 1. When no functions were found, only entry 0
    // exists and every number is refused.
    if (number == 0 || number >= table.size()) {
        ReportError("Attempting to call invalid function by number: %d", number);
        return 0;
    }
    return table[number].address;
}

uint32_t GetFunctionPtrByName(const char* name) {
    DiscoverOnce();
    return AddressOfName(name);
}

uint32_t GetFunctionCount() {
    DiscoverOnce();
    // Entry 0 is left out of the count.
    return static_cast<uint32_t>(table.size() - 1);
}

char* GetFunctionName(char* old, int number) {
    FreeHostString(old);
    // number is signed, so negative values are refused before the cast to size_t.
    if (number <= 0 || size_t(number) >= table.size()) {
        ReportError("Attempting to get name of invalid function by number: %d", number);
        return nullptr;
    }
    return MakeHostString(table[size_t(number)].name.c_str());
}

uint32_t IsValidFunctionPtr(uint32_t address) { return IsValid(address) ? 1 : 0; }

} // extern "C"
