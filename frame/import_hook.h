// Replacing functions in a module's import table, by imported module and function name.
#pragma once
#include <cstddef>

struct HINSTANCE__;

struct ImportHookEntry {
    const char* name;   // imported function name
    void* replacement;  // null: leave this one alone
};

// Replaces the named functions that `module` imports from `importedModule`.
// savedAddresses (count slots, optional) receives the replaced addresses and hookedCount
// (optional) the number of slots written. Returns true on success; on failure returns
// false with the thread's last error set to a Windows error code (none when the module
// has no imports or does not import from importedModule).
bool HookImportByName(HINSTANCE__* module, const char* importedModule, const ImportHookEntry* entries,
                      size_t count, void** savedAddresses, size_t* hookedCount);
