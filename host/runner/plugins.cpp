/*
 * Keeps the list of loaded modules and turns each module's command table into Signatures. The
 * modules are the host modules, a module with no handle for the host's own commands, the plug-ins
 * and their dependencies. Each Signature goes into its module's forms and into the shared
 * catalogue, filed as a function when it has a result and as a command otherwise. Modules are
 * found by base name or handle, so a file already present is only marked as a plug-in and never
 * loaded twice. start() and stop() call optional exports of every module that has a handle, and
 * list() renders the recorded forms as text.
 */
#include "plugins.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "host_runtime.h"
#include "standin.h"

namespace Runner {

namespace {

// Either separator counts: "C:\a/b.dll" gives "b.dll", and a path with no separator is returned
// whole.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Case is ignored, as Windows does for file names, so "X.DLL" and "x.dll" find the same module.
bool SameName(const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) == 0; }

// Letters a script can pass and take.
bool Callable(const StandIn::CommandEntry& entry) {
    // Entries whose name starts with '!' or whose export name is "?" still appear in the catalogue
    // and in listings, but they never get an address.
    if (entry.name[0] == '!' || entry.exportName == "?") return false;
    // find_first_not_of gives npos only when every letter is in the accepted set; an empty type
    // string passes as well.
    return entry.types.find_first_not_of("LDFSORX0") == std::string::npos;
}

} // namespace

// Extraction with >> splits on any whitespace, so "  print \t text " becomes "PRINT TEXT", and a
// blank name becomes "".
std::string NormalName(const std::string& name) {
    std::string normal;
    std::istringstream words(name);
    for (std::string word; words >> word;) normal += (normal.empty() ? "" : " ") + word;
    for (char& c : normal) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return normal;
}

// Linear search; the returned pointer points into modules_ and is invalidated by the next
// push_back.
Plugins::Module* Plugins::find(const std::string& baseName) {
    for (Module& m : modules_)
        if (SameName(m.file, baseName)) return &m;
    return nullptr;
}

Plugins::Module* Plugins::find(HINSTANCE__* handle) {
    for (Module& m : modules_)
        if (m.handle == handle) return &m;
    return nullptr;
}

void Plugins::addModule(HINSTANCE__* handle) {
    // A handle that is already recorded is skipped, so a dependency shared by two plug-ins has its
    // table read only once.
    if (find(handle)) return;
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(handle, path, MAX_PATH);
    // When GetModuleFileNameA fails (0) or truncates (MAX_PATH), the stored name is empty rather
    // than partial.
    modules_.push_back({BaseName(std::string(path, n < MAX_PATH ? n : 0)), handle, false, {}});
    readTable(modules_.back());
}

void Plugins::loadHostModules() {
    for (HINSTANCE__* handle : StandIn::LoadHostModules()) addModule(handle);
}

void Plugins::addHostCommands(const std::vector<StandIn::BuiltinCommand>& commands) {
    // The host commands sit under a module with no handle, so start() and stop() skip it, and
    // list() shows it among the non-plug-in modules.
    modules_.push_back({"host commands", nullptr, false, {}});
    for (const StandIn::BuiltinCommand& command : commands) {
        StandIn::CommandEntry entry;
        std::string why;
        if (!StandIn::ParseCommandEntry(command.entry, entry, why)) throw LoadFailure{"host command: " + why};
        addForm(modules_.back(), entry, command.function);
    }
}

void Plugins::load(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        const std::string base = BaseName(file);
        if (Module* loaded = find(base)) {
            // Named twice, or loaded already as another plug-in's dependency: one copy.
            loaded->plugin = true;
            continue;
        }
        // A module of that base name already in the process is reused, so the given path is not
        // loaded as a second copy.
        HMODULE handle = GetModuleHandleA(base.c_str());
        if (!handle) handle = LoadLibraryA(file.c_str());
        if (!handle)
            throw LoadFailure{"cannot load plug-in " + file + " (Windows error " + std::to_string(GetLastError()) + ")"};
        modules_.push_back({base, handle, true, {}});
        readTable(modules_.back());
        std::string missing;
        // Dependencies are added after the plug-in's own table. Names that cannot be loaded only
        // collect in `missing` for the warning and never stop the loading.
        for (HINSTANCE__* dependency : StandIn::LoadPluginDependencies(handle, missing)) addModule(dependency);
        if (!missing.empty())
            std::fprintf(stderr, "warning: %s depends on %s, which cannot be loaded\n", base.c_str(), missing.c_str());
    }
}

void Plugins::addForm(Module& m, const StandIn::CommandEntry& entry, void* address) {
    Signature s;
    // Names are normalized here so that lookups match script text put through NormalName.
    s.name = NormalName(entry.name);
    s.parameters = entry.parameterTypes();
    s.result = entry.resultType();
    s.help = entry.help;
    s.library = m.file;
    s.exportName = entry.exportName;
    s.callable = Callable(entry);
    // A non-callable entry keeps a null address even when its export exists. A callable entry
    // whose export is missing also has null, which ListLine reports.
    s.address = s.callable ? address : nullptr;
    // The same Signature is copied into the module's table-order list and into the catalogue,
    // under the function or the command map according to whether it has a result.
    m.forms.push_back(s);
    (s.result ? catalogue_.functions : catalogue_.commands)[s.name].push_back(s);
}

void Plugins::readTable(Module& m) {
    std::string problems;
    // Entries that fail ParseCommandEntry are skipped without a message; only problems that
    // ReadCommandTable itself reports make up the warning.
    for (const StandIn::CommandEntry& entry : StandIn::ReadCommandTable(m.handle, problems)) {
        StandIn::CommandEntry checked;
        std::string why;
        if (!StandIn::ParseCommandEntry(entry.text, checked, why)) continue;
        addForm(m, entry, reinterpret_cast<void*>(GetProcAddress(m.handle, entry.exportName.c_str())));
    }
    if (!problems.empty()) std::fprintf(stderr, "warning: %s: command table: %s\n", m.file.c_str(), problems.c_str());
}

void Plugins::start() {
    // Modules are visited in modules_ order, the order in which they were added; modules without a
    // handle and those lacking the export are passed over.
    started_ = true;
    for (const Module& m : modules_)
        if (FARPROC receive = m.handle ? GetProcAddress(m.handle, "?ReceiveCoreDataPtr@@YAXPAX@Z") : nullptr)
            reinterpret_cast<void (*)(void*)>(receive)(StandIn_Core());
}

void Plugins::stop() {
    // Clearing the flag makes a second stop() do nothing.
    if (!started_) return;
    started_ = false;
    // The hook loop is outside the module loop, so every module gets PreDestructor before any
    // module gets Destructor.
    for (const char* hook : {"?PreDestructor@@YAXXZ", "?Destructor@@YAXXZ"})
        for (const Module& m : modules_)
            if (FARPROC f = m.handle ? GetProcAddress(m.handle, hook) : nullptr) reinterpret_cast<void (*)()>(f)();
}

namespace {

std::string ListLine(const Signature& s) {
    std::string line = "  " + Describe(s);
    // Help follows a backquote; a form is marked not callable first, and only a callable
    // non-built-in form with no address is marked as a missing export.
    if (!s.help.empty()) line += "  ` " + s.help;
    if (!s.callable) line += "  (not callable from a script)";
    else if (s.builtin < 0 && !s.address) line += "  (the library has no export " + s.exportName + ")";
    return line + "\n";
}

// The forms in table order, the forms of one name together where the name first appears.
std::string ListGroup(const std::string& title, const std::vector<Signature>& forms, const std::string& only) {
    // Quadratic in the number of forms; an empty `only` means no filter, and a group with no
    // matching form returns "" so no bare title is printed.
    std::string body;
    std::vector<std::string> done;
    for (const Signature& first : forms) {
        if ((!only.empty() && first.name != only) || std::find(done.begin(), done.end(), first.name) != done.end())
            continue;
        done.push_back(first.name);
        for (const Signature& s : forms)
            if (s.name == first.name) body += ListLine(s);
    }
    return body.empty() ? "" : title + "\n" + body;
}

} // namespace

bool Plugins::list(const std::string& name, std::string& out) const {
    // Plug-in modules come first, then host modules and dependencies, then the catalogue functions
    // marked built-in (builtin >= 0).
    const std::string only = NormalName(name);
    out.clear();
    for (const Module& m : modules_)
        if (m.plugin) out += ListGroup(m.file, m.forms, only);
    for (const Module& m : modules_)
        if (!m.plugin) out += ListGroup(m.file, m.forms, only);
    std::vector<Signature> builtins;
    for (const auto& [n, forms] : catalogue_.functions)
        for (const Signature& s : forms)
            if (s.builtin >= 0) builtins.push_back(s);
    out += ListGroup("built-in functions", builtins, only);
    // True when any group produced text, so a name that matches nothing gives false and an empty
    // out.
    return !out.empty();
}

} // namespace Runner
