#include <windows.h>

#include "entry.h"

void (*OnDynamicUnload)() = nullptr;

// The plug-ins run on the host's single thread and keep no per-thread state.
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    // Unloaded by FreeLibrary, not at the end of the process.
    if (reason == DLL_PROCESS_DETACH && !reserved && OnDynamicUnload) OnDynamicUnload();
    return TRUE;
}
