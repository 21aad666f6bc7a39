/*
 * Redirects named imports of one module to replacement functions, and reports success only when
 * the list is non-empty and every entry in it was redirected.
 */
#include <windows.h>

#include "host_runtime.h"
#include "import_hook.h"

namespace StandIn {

bool RedirectImports(HINSTANCE__* module, const char* importedModule, const std::vector<ImportRedirect>& redirects) {
    std::vector<ImportHookEntry> entries;
    for (const ImportRedirect& r : redirects) entries.push_back({r.name, r.replacement});
    size_t redirected = 0;
    return !entries.empty() &&
           HookImportByName(module, importedModule, entries.data(), entries.size(), nullptr, &redirected) &&
           redirected == entries.size();
}

} // namespace StandIn
