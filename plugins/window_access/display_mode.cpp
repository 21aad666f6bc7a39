// How the host presents its display: exclusive full screen (asked of its Direct3D device),
// a window covering the desktop, or an ordinary window.
#include <windows.h>

#include <d3d9.h>

#include <cstdint>

#include "host_link.h"
#include "window_routines.h"

namespace {

ModuleRecord setupModule("DBProSetupDebug.dll");
BoundFunction<IDirect3DDevice9*()> GetDirect3DDevice(setupModule, "?GetDirect3DDevice@@YAPAUIDirect3DDevice9@@XZ");

// 1 exclusive, 0 windowed, -1 when the device cannot tell.
int32_t ExclusiveState() {
    IDirect3DDevice9* device = GetDirect3DDevice();
    if (!device) return -1;
    IDirect3DSwapChain9* chain = nullptr;
    if (FAILED(device->GetSwapChain(0, &chain)) || !chain) return -1;
    D3DPRESENT_PARAMETERS parameters{};
    const HRESULT read = chain->GetPresentParameters(&parameters);
    chain->Release();
    if (FAILED(read)) return -1;
    return parameters.Windowed ? 0 : 1;
}

// Edges of the host window that differ from the desktop's; -1 without a host window.
int EdgesOffDesktop(HWND host) {
    RECT window, desktop;
    if (!GetWindowRect(host, &window) || !GetWindowRect(GetDesktopWindow(), &desktop)) return -1;
    return (window.top != desktop.top) + (window.bottom != desktop.bottom) + (window.left != desktop.left) +
           (window.right != desktop.right);
}

} // namespace

extern "C" {

uint32_t IsExclusive() { return static_cast<uint32_t>(ExclusiveState()); }

uint32_t IsFullScreen() { return EdgesOffDesktop(Window::Host()) == 0 ? 1 : 0; }

// 4 hidden, 0 exclusive full screen, 3 covering the desktop, 2 one edge off, 1 windowed.
// A device that cannot be asked says nothing about the window, which is then measured.
uint32_t GetScreenMode() {
    const HWND host = Window::Host();
    if (!IsWindowVisible(host)) return 4;
    if (ExclusiveState() == 1) return 0;
    switch (EdgesOffDesktop(host)) {
    case 0: return 3;
    case 1: return 2;
    default: return 1;
    }
}

} // extern "C"
