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
