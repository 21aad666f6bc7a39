#include <windows.h>

#include "host_runtime.h"

namespace StandIn {

namespace {

// The host's own modules that the stand-in has: the core record field that holds each
// one's handle, and whether a program has it before any plug-in (otherwise it comes only
// as a plug-in's dependency). A new stand-in module is one more line here.
struct HostModule {
    const char* file;
    void* Host::CoreData::*handle;
    bool withProgram;
};
constexpr HostModule Modules[] = {
    {"DBProBasic3DDebug.dll", &Host::CoreData::objectModule, true},
    {"DBProVectorsDebug.dll", &Host::CoreData::vectorModule, true},
    {"DBProMemblocksDebug.dll", &Host::CoreData::memblockModule, false},
    {"DBProSetupDebug.dll", nullptr, true},
    {"DBProImageDebug.dll", &Host::CoreData::imageModule, true},
    {"DBProBitmapDebug.dll", &Host::CoreData::bitmapModule, true},
    {"DBProCameraDebug.dll", &Host::CoreData::cameraModule, true},
};

void Record(const char* file, HMODULE module) {
    Host::CoreData* core = StandIn_Core();
    for (const HostModule& m : Modules) {
        if (lstrcmpiA(file, m.file) != 0 || !m.handle) continue;
        core->*m.handle = module;
        if (m.handle == &Host::CoreData::memblockModule) core->memblocksPresent = 1;
    }
}

std::string FolderOf(HMODULE module) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return "";
    std::string p(path, n);
    const size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? "" : p.substr(0, slash);
}

} // namespace

std::vector<HINSTANCE__*> LoadHostModules() {
    std::vector<HINSTANCE__*> loaded;
    for (const HostModule& m : Modules) {
        if (!m.withProgram) continue;
        HMODULE module = LoadLibraryA(m.file);
        if (!module) continue;
        Record(m.file, module);
        loaded.push_back(module);
    }
    // As the host starts a program: 2D drawing goes to bitmap 0.
    if (HMODULE bitmaps = static_cast<HMODULE>(StandIn_Core()->bitmapModule))
        if (FARPROC setCurrentBitmap = GetProcAddress(bitmaps, "?SetCurrentBitmap@@YAXH@Z"))
            reinterpret_cast<void (*)(int)>(setCurrentBitmap)(0);
    return loaded;
}

std::vector<HINSTANCE__*> LoadPluginDependencies(HINSTANCE__* plugin, std::string& missing) {
    std::vector<HINSTANCE__*> loaded;
    auto count = reinterpret_cast<int (*)()>(GetProcAddress(plugin, "?GetNumDependencies@@YAHXZ"));
    auto name = reinterpret_cast<const char* (*)(int)>(GetProcAddress(plugin, "?GetDependencyID@@YAPBDH@Z"));
    if (!count || !name) return loaded;
    const std::string folder = FolderOf(plugin);
    const int n = count();
    for (int i = 0; i < n; ++i) {
        const char* file = name(i);
        if (!file || !*file) continue;
        // One copy of each module: the one loaded already, else the plug-in's own
        // folder's, else whatever the usual search finds.
        HMODULE module = GetModuleHandleA(file);
        if (!module && !folder.empty()) module = LoadLibraryA((folder + "\\" + file).c_str());
        if (!module) module = LoadLibraryA(file);
        if (!module) {
            missing += std::string(missing.empty() ? "" : ", ") + file;
            continue;
        }
        loaded.push_back(module);
        Record(file, module);
    }
    return loaded;
}

} // namespace StandIn
