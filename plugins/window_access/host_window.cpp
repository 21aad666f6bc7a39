// The host's window and the display: sizes, state, focus and the taskbar button.
#include <windows.h>

#include <cstdint>

#include "entry.h"
#include "window_routines.h"

namespace {
const char* const dependencyNames[] = {"DBProSetupDebug.dll"};
}
const DependencyList PluginDependencies{dependencyNames, 1};

extern "C" {

int GetDisplayWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int GetDisplayHeight() { return GetSystemMetrics(SM_CYSCREEN); }

// Bits per pixel over all colour planes: a planar device reports its depth split up.
int GetDisplayDepth() {
    HDC screen = GetDC(nullptr);
    if (!screen) return 0;
    const int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return depth;
}

int GetWindowClientWidth() { return Window::ClientWidth(Window::Host()); }
int GetWindowClientHeight() { return Window::ClientHeight(Window::Host()); }
int GetWindowWidth() { return Window::OuterWidth(Window::Host()); }
int GetWindowHeight() { return Window::OuterHeight(Window::Host()); }
int WindowPositionX() { return Window::Left(Window::Host()); }
int WindowPositionY() { return Window::Top(Window::Host()); }

uint32_t IsMaximised() { return IsZoomed(Window::Host()) ? 1 : 0; }
uint32_t IsVisible() { return IsWindowVisible(Window::Host()) ? 1 : 0; }
uint32_t IsMinimised() { return IsIconic(Window::Host()) ? 1 : 0; }

// Without a host window nothing has the focus that could be the host's.
uint32_t HasFocus() {
    const HWND host = Window::Host();
    return host && GetForegroundWindow() == host ? 1 : 0;
}

void ShowApplicationIcon() { Window::SetTaskbarButton(Window::Host(), true); }
void HideApplicationIcon() { Window::SetTaskbarButton(Window::Host(), false); }

uint32_t GetDBProWindow() { return Window::ToDword(Window::Host()); }
uint32_t GetDTWindow() { return Window::ToDword(GetDesktopWindow()); }

void SetWindowClientSize(int width, int height) { Window::SetClientSize(Window::Host(), width, height); }
void GrabFocus() { Window::GrabFocus(); }

} // extern "C"
