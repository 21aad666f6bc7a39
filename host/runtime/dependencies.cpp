/*
 * Loads the modules named by a plug-in's exported dependency functions, through the usual search,
 * and returns the handles in list order. A loaded memblocks module is also recorded in the core
 * record.
 */
#include <windows.h>

#include <cstring>

#include "host_runtime.h"

namespace StandIn {

std::vector<HINSTANCE__*> LoadPluginDependencies(HINSTANCE__* plugin, std::string& missing) {
    std::vector<HINSTANCE__*> loaded;
    auto count = reinterpret_cast<int (*)()>(GetProcAddress(plugin, "?GetNumDependencies@@YAHXZ"));
    auto name = reinterpret_cast<const char* (*)(int)>(GetProcAddress(plugin, "?GetDependencyID@@YAPBDH@Z"));
    // A plug-in lacking either export has no dependencies.
    if (!count || !name) return loaded;
    const int n = count();
    for (int i = 0; i < n; ++i) {
        const char* file = name(i);
        if (!file) continue;
        HMODULE module = LoadLibraryA(file);
        if (!module) {
            // Names that fail are joined with ", ".
            missing += std::string(missing.empty() ? "" : ", ") + file;
            continue;
        }
        loaded.push_back(module);
        // The core record's fields for the modules the stand-in host knows.
        if (lstrcmpiA(file, "DBProMemblocksDebug.dll") == 0) {
            StandIn_Core()->memblockModule = module;
            StandIn_Core()->memblocksPresent = 1;
        }
    }
    return loaded;
}

} // namespace StandIn
