/*
 * Finds host modules by name, loads them when needed and binds their functions. It also fetches
 * the host's core data record through DBProCore.dll's GetGlobPtr export and caches it. Host
 * strings are made and freed through the record's createDeleteString function. A required module
 * or function that cannot be found ends the program with a message box, after asking an already
 * loaded core to close its display and quit.
 */
#include "host_link.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

ModuleRecord::ModuleRecord(const char* name) : name_(_strdup(name)) {}

ModuleRecord::~ModuleRecord() {
    // Only a library this record loaded itself is freed; one found already loaded is left alone.
    if (handle_ && loadedHere_) FreeLibrary(handle_);
    std::free(name_);
}

ModuleRecord& CoreModule() {
    static ModuleRecord core(Host::CoreModuleName);
    return core;
}

namespace {

// The required-module path must not recurse into itself when DBProCore.dll is the module
// that is missing: only a core that is already loaded is asked to close and quit.
void CallCoreIfLoaded(const char* name) {
    HMODULE core = GetModuleHandleA(Host::CoreModuleName);
    if (!core) return;
    auto fn = reinterpret_cast<unsigned long (*)()>(GetProcAddress(core, name));
    if (fn) fn();
}

[[noreturn]] void EndProgram(const char* text, const char* caption) {
    CallCoreIfLoaded(Host::CloseDisplayName);
    MessageBoxA(nullptr, text, caption, MB_ICONERROR);
    CallCoreIfLoaded(Host::QuitName);
    ExitProcess(0);
}

Host::CoreData* coreCache = nullptr;

} // namespace

void LoadRequiredModule(ModuleRecord& record) {
    if (record.handle_) return;
    // A module already in the process is used as it is and not marked loadedHere_, so the
    // destructor will not free it.
    if (HMODULE h = GetModuleHandleA(record.name_)) {
        record.handle_ = h;
        return;
    }
    HMODULE h = LoadLibraryA(record.name_);
    // EndProgram never returns, so handle_ and loadedHere_ are set only when loading succeeded.
    if (!h) EndProgram("This library is required by this program", record.name_);
    record.handle_ = h;
    record.loadedHere_ = true;
}

void* BindFunction(ModuleRecord& record, const char* name) {
    LoadRequiredModule(record);
    void* fn = reinterpret_cast<void*>(GetProcAddress(record.handle(), name));
    if (!fn) {
        char text[512];
        _snprintf(text, sizeof text - 1, "This library has no function %s", name);
        text[sizeof text - 1] = '\0';
        EndProgram(text, record.name());
    }
    return fn;
}

Host::CoreData* GetCoreData() {
    // Only a non-null pointer is cached, so after a failure each call retries and shows the box
    // again.
    if (coreCache) return coreCache;
    ModuleRecord& core = CoreModule();
    LoadRequiredModule(core);
    auto getGlobPtr = reinterpret_cast<unsigned long (*)()>(GetProcAddress(core.handle(), Host::GetGlobPtrName));
    if (getGlobPtr) coreCache = reinterpret_cast<Host::CoreData*>(getGlobPtr());
    if (!coreCache) MessageBoxA(nullptr, "Unable to get core pointer", "No Core Pointer", MB_OK);
    return coreCache;
}

char* AllocHostString(size_t length) {
    Host::CoreData* core = GetCoreData();
    // The allocator takes a 32-bit size of length + 1, so 0xFFFFFFFF and above are refused; length
    // 5 asks for 6 bytes and byte 5 becomes the terminator.
    if (!core || !core->createDeleteString || length >= 0xFFFFFFFFu) return nullptr;
    char* s = nullptr;
    core->createDeleteString(&s, static_cast<uint32_t>(length + 1));
    if (s) s[length] = '\0';
    return s;
}

char* MakeHostString(const char* text, size_t length) {
    char* s = AllocHostString(length);
    // With length 0 nothing is copied and the string is just the terminator AllocHostString wrote.
    if (s && length) std::memcpy(s, text, length);
    return s;
}

char* MakeHostString(const char* text) {
    text = ArgText(text);
    return MakeHostString(text, std::strlen(text));
}

void FreeHostString(char* string) {
    if (!string) return;
    Host::CoreData* core = GetCoreData();
    // A size of 0 with the string's address makes the host free it.
    if (core && core->createDeleteString) core->createDeleteString(&string, 0);
}
