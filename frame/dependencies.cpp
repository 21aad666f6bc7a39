/*
 * Host dependency queries from PluginDependencies; out-of-range indexes give null.
 */
#include "entry.h"

int GetNumDependencies() { return PluginDependencies.count; }

const char* GetDependencyID(int index) {
    return index >= 0 && index < PluginDependencies.count ? PluginDependencies.names[index] : nullptr;
}
