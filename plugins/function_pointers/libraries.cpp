// Outside libraries loaded by the BASIC program, whose functions it calls through
// CALL FUNCTION PTR. Their addresses are valid while the library stays loaded.
#include <windows.h>

#include <map>

#include "errors.h"
#include "functions.h"
#include "host_link.h"

namespace {

// Module handle -> how many times LOAD DLL loaded it (at least 1 while listed).
std::map<uint32_t, int32_t> loadedLibraries;

HMODULE Module(uint32_t handle) { return reinterpret_cast<HMODULE>(handle); }

bool Empty(const char* s) { return !s || !*s; }

} // namespace

extern "C" {

uint32_t LoadDll(const char* name) {
    if (Empty(name)) {
        ReportError("DLL name must be provided");
        return 0;
    }
    HMODULE module = LoadLibraryA(name);
    if (!module) return 0;
    const auto handle = reinterpret_cast<uint32_t>(module);
    ++loadedLibraries[handle];
    return handle;
}

void ForceUnloadDll(uint32_t handle, uint32_t force) {
    auto it = loadedLibraries.find(handle);
    if (it == loadedLibraries.end()) {
        ReportError("Unknown DLL Handle provided");
        return;
    }
    if (force) {
        for (int32_t i = 0; i < it->second; ++i) FreeLibrary(Module(handle));
        it->second = 0;
    } else {
        FreeLibrary(Module(handle));
        --it->second;
    }
    if (it->second >= 1) return;
    loadedLibraries.erase(it);
    // Its functions can no longer be called; addresses found or registered otherwise stay.
    for (auto f = Functions::validFunctions.begin(); f != Functions::validFunctions.end();)
        f = f->second == handle ? Functions::validFunctions.erase(f) : std::next(f);
}

void UnloadDll(uint32_t handle) { ForceUnloadDll(handle, 0); }

uint32_t GetDllLoadCount(uint32_t handle) {
    auto it = loadedLibraries.find(handle);
    return it == loadedLibraries.end() ? 0 : static_cast<uint32_t>(it->second);
}

uint32_t IsValidDllHandle(uint32_t handle) { return loadedLibraries.count(handle) ? 1 : 0; }

uint32_t GetDllFunctionPtr(uint32_t handle, const char* name) {
    if (Empty(name)) {
        ReportError("DLL function name must be provided");
        return 0;
    }
    if (!loadedLibraries.count(handle)) {
        ReportError("Unknown DLL Handle provided");
        return 0;
    }
    const auto address = reinterpret_cast<uint32_t>(GetProcAddress(Module(handle), name));
    if (address) Functions::validFunctions.emplace(address, handle);
    return address;
}

char* GetDllPathname(char* old, uint32_t handle) {
    FreeHostString(old);
    if (!loadedLibraries.count(handle)) {
        ReportError("Unknown DLL Handle provided");
        return nullptr;
    }
    // Room for the longest path Windows knows; a name cut at the buffer's end is not
    // terminated by every system, so only the characters written are taken.
    static char name[32768];
    const DWORD length = GetModuleFileNameA(Module(handle), name, sizeof name);
    if (length == 0) {
        ReportError("Unknown DLL Handle provided");
        return nullptr;
    }
    return MakeHostString(name, length < sizeof name ? length : sizeof name);
}

} // extern "C"
