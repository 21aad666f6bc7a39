// What a built plug-in says about itself: its command table and its version resource.
// Everything the reference states about forms, types and parameter names comes from here.
#pragma once
#include <string>
#include <vector>

#include "host_runtime.h"

namespace Release {

// One command name with every entry that carries it, in table order. A line whose name
// begins with "!" is hidden; it is shown as a form of the name without the "!".
struct Command {
    std::string name;
    std::vector<StandIn::CommandEntry> forms;
};

struct Library {
    std::string path;
    std::string file;         // "BrenvikUtil_02.dll"
    std::string stem;         // "BrenvikUtil_02"
    std::string description;  // FileDescription
    std::string version;      // FileVersion
    std::vector<StandIn::CommandEntry> entries;
    std::vector<Command> commands;  // in the order of their first line
    const Command* find(const std::string& name) const;
};

// Reads a library's command table and version resource without running its code.
bool ReadLibrary(const std::string& path, Library& library, std::string& error);

// The entry's command name without a leading "!".
std::string CommandName(const StandIn::CommandEntry& entry);
bool IsHidden(const StandIn::CommandEntry& entry);

// The type letters spelled out: "integer", "string", ... ("H*" is one array parameter).
std::vector<std::string> ParameterTypes(const StandIn::CommandEntry& entry);
std::string TypeName(char letter);
// Parameter names from the help text; when it names too few, "Value" or "Value1", ...
std::vector<std::string> ParameterNames(const StandIn::CommandEntry& entry);

// The form in BASIC: "result = NAME(Name as type, ...)" or "NAME Name as type, ...".
std::string FormSyntax(const StandIn::CommandEntry& entry);

} // namespace Release
