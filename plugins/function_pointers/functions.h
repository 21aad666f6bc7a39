// The compiled program's functions as this plug-in knows them, shared by discovery, the
// call commands and (later) coroutines and library loading.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Functions {

// Who entered an address into the valid set.
constexpr uint32_t FoundByDiscovery = 0;
constexpr uint32_t Registered = 1;  // other owners: the handle of a loaded library

struct Entry {
    uint32_t address;
    std::string name;
};

// Entry 0 is {0, ""}; entries 1 ... n are the discovered functions in address order.
extern std::vector<Entry> table;
// Callable addresses and who entered them; the first owner of an address stays.
extern std::map<uint32_t, uint32_t> validFunctions;
// Orders names as their lower-case forms (C locale), so that a name can be looked up in
// any case without making a lower-case copy of it first.
struct LowerCaseLess {
    using is_transparent = void;
    static bool Less(const char* a, const char* b);
    bool operator()(const std::string& a, const std::string& b) const { return Less(a.c_str(), b.c_str()); }
    bool operator()(const char* a, const std::string& b) const { return Less(a, b.c_str()); }
    bool operator()(const std::string& a, const char* b) const { return Less(a.c_str(), b); }
};
// Lower-case name -> address; of two names equal but for case, the later function.
extern std::map<std::string, uint32_t, LowerCaseLess> nameIndex;

// Finds the program's functions and their names, once.
void DiscoverOnce();

bool IsValid(uint32_t address);
// The address of a function by name (any case); 0 when there is none.
uint32_t AddressOfName(const char* name);

} // namespace Functions
