#include <windows.h>

#include <cstdio>
#include <cstring>

#include "host_runtime.h"

namespace StandIn {
namespace {

std::vector<RecordedBox> boxes;
std::FILE* echoStream = nullptr;
bool echoDetails = false;

int WINAPI RecordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
    RecordedBox box{text ? text : "", caption ? caption : "", style, owner};
    if (echoStream) {
        std::fprintf(echoStream, "[MessageBox] %s: %s", box.caption.c_str(), box.text.c_str());
        if (echoDetails) {
            if (owner)
                std::fprintf(echoStream, " (style 0x%x, owner %p)", style, static_cast<void*>(owner));
            else
                std::fprintf(echoStream, " (style 0x%x, no owner)", style);
        }
        std::fprintf(echoStream, "\n");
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
void InstallMessageBoxRecorder(std::FILE* echo, bool detailed) {
    echoStream = echo;
    echoDetails = detailed;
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
