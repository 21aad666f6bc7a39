// What both object groups test programs share: the plug-in loaded afresh, its exports by
// name, and the stand-in 3D objects module.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host_runtime.h"
#include "standin_objects.h"

namespace ObjectGroupsTest {

inline HMODULE ObjectModule() { return GetModuleHandleA("DBProBasic3DDebug.dll"); }

// The first bytes of the six intercepted functions.
struct Entries {
    uint8_t bytes[6][16];
    bool operator==(const Entries& other) const { return std::memcmp(bytes, other.bytes, sizeof bytes) == 0; }
    bool operator!=(const Entries& other) const { return !(*this == other); }
};
inline Entries ReadEntries() {
    Entries e;
    for (int i = 0; i < 6; ++i)
        std::memcpy(e.bytes[i], reinterpret_cast<void*>(GetProcAddress(ObjectModule(), StandIn_ExportNames[i])), 16);
    return e;
}

// True when PostQuitMessage was called since the last look; the quit is taken off the queue.
inline bool QuitPosted() {
    MSG message;
    return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) && message.wParam == 0;
}

// BrenvikUtil_19 loaded afresh, not yet started.
class Plugin {
public:
    Plugin() : module_(LoadLibraryA("BrenvikUtil_19.dll")) {}
    ~Plugin() { Unload(); }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    bool loaded() const { return module_ != nullptr; }
    HMODULE module() const { return module_; }
    void* Export(const char* name) const {
        void* f = reinterpret_cast<void*>(GetProcAddress(module_, name));
        if (!f) ADD_FAILURE() << "missing export " << name;
        return f;
    }
    // A command taking up to two integers and returning one (extra arguments are harmless
    // with the C convention).
    int32_t operator()(const char* name, int32_t a = 0, int32_t b = 0) const {
        return reinterpret_cast<int32_t (*)(int32_t, int32_t)>(Export(name))(a, b);
    }
    void Receive(void* core) const { reinterpret_cast<void (*)(void*)>(Export("?ReceiveCoreDataPtr@@YAXPAX@Z"))(core); }
    void PreDestructor() const { reinterpret_cast<void (*)()>(Export("?PreDestructor@@YAXXZ"))(); }
    // The end of the run as the host ends it, then the library goes.
    void Unload() {
        if (!module_) return;
        PreDestructor();
        Release();
    }
    // The library goes without its end-of-run hook.
    void Release() { StandIn::UnloadPlugin(module_); }

private:
    HMODULE module_;
};

} // namespace ObjectGroupsTest
