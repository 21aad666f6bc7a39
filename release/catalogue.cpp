/*
 * Reads a plug-in DLL's version resource and command table without running it, then groups the
 * table's entries into commands by name. It also turns an entry's type letters and help text into
 * the BASIC forms shown in the reference. ReadLibrary fills a Library first; the form helpers then
 * work on single CommandEntry values from its entries or its commands' forms. A line hidden with a
 * leading "!" joins the command of the same name without it.
 */
#include "catalogue.h"

#include <windows.h>

#include <algorithm>

namespace Release {
namespace {

// Strips spaces and tabs only, at both ends; a string of nothing but them gives an empty string.
std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Looks a string value up under each language and code page the resource lists in its Translation
// block, in that order, then under one fixed block. The first non-empty value wins, and no match
// gives an empty string.
std::string VersionValue(const std::vector<char>& data, const char* key) {
    struct Translation {
        WORD language, codePage;
    }* translations = nullptr;
    UINT size = 0;
    std::vector<std::string> paths;
    // size is in bytes and each pair is two WORDs, so size / sizeof(Translation) is the pair
    // count: 8 bytes give two paths.
    if (VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &size))
        for (UINT i = 0; i < size / sizeof(Translation); ++i) {
            char path[64];
            wsprintfA(path, "\\StringFileInfo\\%04x%04x\\%s", translations[i].language, translations[i].codePage, key);
            paths.push_back(path);
        }
    paths.push_back(std::string("\\StringFileInfo\\080904b0\\") + key);
    for (const std::string& path : paths) {
        char* value = nullptr;
        UINT length = 0;
        if (VerQueryValueA(data.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) && value && length)
            return value;
    }
    return "";
}

} // namespace

// Linear search by exact name; nullptr when the library has no such command.
const Command* Library::find(const std::string& name) const {
    for (const Command& c : commands)
        if (c.name == name) return &c;
    return nullptr;
}

// Relies on IsHidden, so "!FOO" gives "FOO", while "FOO" and an empty name come back unchanged.
std::string CommandName(const StandIn::CommandEntry& entry) {
    return IsHidden(entry) ? entry.name.substr(1) : entry.name;
}

bool IsHidden(const StandIn::CommandEntry& entry) { return !entry.name.empty() && entry.name[0] == '!'; }

bool ReadLibrary(const std::string& path, Library& library, std::string& error) {
    // Resets every field first, so a failed call leaves no data from a library read earlier into
    // the same object.
    library = Library{};
    library.path = path;
    const size_t slash = path.find_last_of("/\\");
    library.file = slash == std::string::npos ? path : path.substr(slash + 1);
    // Cuts at the last dot: "Util_02.dll" gives "Util_02". With no dot, rfind returns npos and the
    // whole file name is kept.
    library.stem = library.file.substr(0, library.file.rfind('.'));

    DWORD ignored = 0;
    // A size of zero means no version resource or an unreadable file; the empty vector then fails
    // the check below.
    std::vector<char> data(GetFileVersionInfoSizeA(path.c_str(), &ignored));
    if (data.empty() || !GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data())) {
        error = library.file + ": no version resource";
        return false;
    }
    library.description = VersionValue(data, "FileDescription");
    library.version = VersionValue(data, "FileVersion");

    // As data only: the reference must not run a plug-in's start-up code.
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        error = library.file + ": cannot be read (Windows error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    std::string problems;
    // The table is read while the module is loaded and freed before the results are checked, so
    // the error paths below have nothing left to release.
    library.entries = StandIn::ReadCommandTable(module, problems);
    FreeLibrary(module);
    if (!problems.empty()) {
        error = library.file + ": command table: " + problems;
        return false;
    }
    if (library.entries.empty()) {
        error = library.file + ": no command table";
        return false;
    }
    // Groups entries by their name without "!". Commands keep the order of each name's first line,
    // and forms keep table order, so "FOO" then "!FOO" make one command with two forms.
    for (const StandIn::CommandEntry& entry : library.entries) {
        const std::string name = CommandName(entry);
        auto it = std::find_if(library.commands.begin(), library.commands.end(),
                               [&](const Command& c) { return c.name == name; });
        if (it == library.commands.end()) it = library.commands.insert(library.commands.end(), Command{name, {}});
        it->forms.push_back(entry);
    }
    return true;
}

// Letters outside the list come back as themselves, one character long.
std::string TypeName(char letter) {
    switch (letter) {
    case 'L': return "integer";
    case 'D': return "dword";
    case 'F': return "float";
    case 'O': return "double float";
    case 'R': return "double integer";
    case 'S': return "string";
    case 'X': return "any type";
    case 'A': return "print list";
    case 'H': return "array";
    default: return std::string(1, letter);
    }
}

// Skipping '*' makes "H*" one array parameter: letters "LH*S" give integer, array, string.
std::vector<std::string> ParameterTypes(const StandIn::CommandEntry& entry) {
    std::vector<std::string> types;
    const std::string letters = entry.parameterTypes();
    for (size_t i = 0; i < letters.size(); ++i) {
        if (letters[i] == '*') continue;  // the "*" of "H*"
        types.push_back(TypeName(letters[i]));
    }
    return types;
}

// Splits the help text at commas, trims each piece and drops empty ones; these names are used only
// when their count equals the number of parameter types. Otherwise one parameter is "Value" and
// more are "Value1", "Value2", and so on. For example, help "X, Y" with types "LL" gives X, Y, but
// with types "LLL" gives Value1, Value2, Value3.
std::vector<std::string> ParameterNames(const StandIn::CommandEntry& entry) {
    const size_t count = ParameterTypes(entry).size();
    std::vector<std::string> names;
    size_t start = 0;
    // After the last piece, start moves past the end and the loop stops; a trailing comma yields
    // an empty piece that is dropped.
    while (!entry.help.empty() && start <= entry.help.size()) {
        size_t comma = entry.help.find(',', start);
        if (comma == std::string::npos) comma = entry.help.size();
        const std::string name = Trimmed(entry.help.substr(start, comma - start));
        if (!name.empty()) names.push_back(name);
        start = comma + 1;
    }
    if (names.size() != count) {
        names.clear();
        for (size_t i = 0; i < count; ++i) names.push_back(count == 1 ? "Value" : "Value" + std::to_string(i + 1));
    }
    return names;
}

std::string FormSyntax(const StandIn::CommandEntry& entry) {
    // ParameterNames returns as many names as there are types, so names[i] below stays in range.
    const std::vector<std::string> types = ParameterTypes(entry), names = ParameterNames(entry);
    std::string parameters;
    for (size_t i = 0; i < types.size(); ++i)
        parameters += (i ? ", " : "") + names[i] + " as " + types[i];
    const std::string name = CommandName(entry);
    // A command that is not a function is its name, then its parameters after a blank when it has
    // any.
    if (!entry.isFunction) return parameters.empty() ? name : name + " " + parameters;
    const char r = entry.resultType();
    // The result variable's suffix follows the result type. A function with types "LS", help "A,
    // B" and result 'F' reads "result# = NAME(A as integer, B as string)".
    const char* result = r == 'S' ? "result$" : r == 'F' || r == 'O' ? "result#" : "result";
    return std::string(result) + " = " + name + "(" + parameters + ")";
}

} // namespace Release
