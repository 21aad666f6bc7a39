// For test programs: a plug-in loaded once for the whole run, and its exports by name,
// typed as the compiled program would call them.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

namespace StandIn {

template <class F> F ExportOf(HMODULE module, const char* name) {
    auto f = reinterpret_cast<F>(GetProcAddress(module, name));
    if (!f) ADD_FAILURE() << "missing export " << name;
    return f;
}

template <class T> using Type = T;

} // namespace StandIn

// A member holding the export of that name: PLUGIN_EXPORT(Name, type).
#define PLUGIN_EXPORT(name, ...) \
    const StandIn::Type<__VA_ARGS__> name = StandIn::ExportOf<__VA_ARGS__>(Plugin(), #name)
