/*
 * Catches MessageBoxA calls that reach user32's entry by patching that entry with a jump to a
 * recorder. The recorder stores each box's text, caption, style and owner, can echo them to a
 * stream, and answers IDOK without showing anything. Tests collect the boxes with
 * TakeMessageBoxes. RestoreMessageBoxImport points this executable's MessageBoxA import slot back
 * at user32's entry, and UnloadPlugin does that before freeing a plug-in.
 */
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
    // A null text or caption is stored as an empty string, so the echo and the record never hold a
    // null pointer.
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
    // Answers as if the user pressed OK, so the caller carries on.
    return IDOK;
}

} // namespace

void* User32MessageBoxA() {
    return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "MessageBoxA"));
}

// The entry of user32's MessageBoxA becomes a jump to the recorder. Import slots keep
// pointing into user32, as the plug-ins' filter expects of an untouched host.
void InstallMessageBoxRecorder(std::FILE* echo, bool detailed) {
    // The echo settings change on every call, even when the patch is already in place.
    echoStream = echo;
    echoDetails = detailed;
    static bool installed = false;
    auto* entry = static_cast<unsigned char*>(User32MessageBoxA());
    // The patch is written only once per process; later calls only change the echo settings.
    if (!entry || installed) return;
    installed = true;
    DWORD old = 0;
    VirtualProtect(entry, 5, PAGE_EXECUTE_READWRITE, &old);
    const auto target = reinterpret_cast<uintptr_t>(&RecordMessageBox);
    // The E9 jump's 32-bit offset is measured from the end of the 5-byte instruction. With the
    // entry at 0x1000 and the recorder at 0x3000, the offset is 0x3000 - 0x1005 = 0x1FFB; a lower
    // target wraps to a negative offset.
    const auto rel = static_cast<uint32_t>(target - (reinterpret_cast<uintptr_t>(entry) + 5));
    entry[0] = 0xE9;
    std::memcpy(entry + 1, &rel, 4);
    VirtualProtect(entry, 5, old, &old);
    // Keeps the processor from running cached bytes of the old entry.
    FlushInstructionCache(GetCurrentProcess(), entry, 5);
}

void** MessageBoxImportSlot() {
    const auto base = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(
        base + nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress);
    for (; d->Name; ++d) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), "user32.dll") != 0) continue;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
        // OriginalFirstThunk lists the names and FirstThunk the bound addresses, walked in step;
        // both lists end at a zero entry.
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // Imports by ordinal carry no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL32(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "MessageBoxA") == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

void RestoreMessageBoxImport() {
    void** slot = MessageBoxImportSlot();
    if (!slot) return;
    DWORD old = 0;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    *slot = User32MessageBoxA();
    VirtualProtect(slot, sizeof *slot, old, &old);
}

void UnloadPlugin(HMODULE& module) {
    if (!module) return;
    // A plug-in's filter may have taken over this slot; restoring it first keeps the slot from
    // pointing into the freed module.
    RestoreMessageBoxImport();
    FreeLibrary(module);
    // Nulls the caller's handle, so a second call does nothing.
    module = nullptr;
}

std::vector<RecordedBox> TakeMessageBoxes() {
    std::vector<RecordedBox> taken;
    taken.swap(boxes);
    return taken;
}

} // namespace StandIn
