#include <windows.h>

#include <cstdio>
#include <cstring>

#include "host_runtime.h"

namespace StandIn {
namespace {

std::vector<RecordedBox> boxes;
std::FILE* echoStream = nullptr;

int WINAPI RecordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    RecordedBox box{text ? text : "", caption ? caption : "", style, owner};
    if (echoStream) {
        std::fprintf(echoStream, "[MessageBox] %s: %s\n", box.caption.c_str(), box.text.c_str());
        std::fflush(echoStream);
    }
    boxes.push_back(std::move(box));
    return IDOK;
}

} // namespace

void* User32MessageBoxA() {
    return reinterpret_cast<void*>(GetProcAddress(LoadLibraryA("user32.dll"), "MessageBoxA"));
}

// The entry of user32's MessageBoxA becomes a jump to the recorder. Import slots keep
// pointing into user32, as the plug-ins' filter expects of an untouched host.
void InstallMessageBoxRecorder(std::FILE* echo) {
    echoStream = echo;
    static bool installed = false;
    auto* entry = static_cast<unsigned char*>(User32MessageBoxA());
    if (!entry || installed) return;
    installed = true;
    DWORD old = 0;
    VirtualProtect(entry, 5, PAGE_EXECUTE_READWRITE, &old);
    const auto target = reinterpret_cast<uintptr_t>(&RecordMessageBox);
    const auto rel = static_cast<uint32_t>(target - (reinterpret_cast<uintptr_t>(entry) + 5));
    entry[0] = 0xE9;
    std::memcpy(entry + 1, &rel, 4);
    VirtualProtect(entry, 5, old, &old);
    FlushInstructionCache(GetCurrentProcess(), entry, 5);
}

std::vector<RecordedBox> TakeMessageBoxes() {
    std::vector<RecordedBox> taken;
    taken.swap(boxes);
    return taken;
}

} // namespace StandIn
