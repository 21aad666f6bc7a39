// What the host asks of every plug-in library: its dependency list.
#pragma once

// The host modules a plug-in depends on, defined by each plug-in that exports the list.
struct DependencyList {
    const char* const* names;
    int count;
};
extern const DependencyList PluginDependencies;

extern "C" {
int GetNumDependencies();             // "?GetNumDependencies@@YAHXZ"
const char* GetDependencyID(int index);  // "?GetDependencyID@@YAPBDH@Z"
}

// Set by a plug-in that must undo something before its code goes away when the library is
// unloaded by FreeLibrary (not at the end of the process); runs before static destructors.
extern void (*OnDynamicUnload)();
