// Any top-level window by its handle: title, class, state, placement, size and activation.
#include <windows.h>

#include <cstdint>

#include "host_link.h"
#include "text_buffer.h"
#include "window_routines.h"

namespace {

// Placement keeps the restored rectangle, whatever state the window goes to.
void Place(uint32_t handle, UINT showCommand) {
    const HWND window = Window::FromDword(handle);
    if (!IsWindow(window)) return;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement)) return;
    // Wine leaves "restore to maximised" set after a maximised window was restored; written
    // back, it would make the next restore from a minimise maximise the window instead.
    if (!IsIconic(window) && !IsZoomed(window)) placement.flags &= ~WPF_RESTORETOMAXIMIZED;
    placement.showCmd = showCommand;
    // Wine refuses placement records for windows of other processes; showing the window
    // in the new state keeps the restored rectangle as well.
    if (!SetWindowPlacement(window, &placement)) ShowWindow(window, showCommand);
}
static_assert(sizeof(WINDOWPLACEMENT) == 44, "the placement record");

} // namespace

extern "C" {

// Always a string, empty for a handle that is not a window.
// Wine's GetWindowTextA answers a handle that is not a window with whatever its scratch
// buffer held, so the handle is tested first.
char* WindowTitle(char* old, uint32_t handle) {
    FreeHostString(old);
    const HWND window = Window::FromDword(handle);
    return MakeHostString(IsWindow(window) ? WindowText::Title(window) : "");
}

char* WindowClass(char* old, uint32_t handle) {
    FreeHostString(old);
    const HWND window = Window::FromDword(handle);
    return MakeHostString(IsWindow(window) ? WindowText::ClassName(window) : "");
}

uint32_t IsAWindow(uint32_t handle) { return IsWindow(Window::FromDword(handle)) ? 1 : 0; }
uint32_t IsVisibleWindow(uint32_t handle) { return IsWindowVisible(Window::FromDword(handle)) ? 1 : 0; }
uint32_t IsMinimisedWindow(uint32_t handle) { return IsIconic(Window::FromDword(handle)) ? 1 : 0; }
uint32_t IsMaximisedWindow(uint32_t handle) { return IsZoomed(Window::FromDword(handle)) ? 1 : 0; }

// The host window gets past the foreground lock; another window is asked for once.
void ActivateWindow(uint32_t handle) {
    const HWND window = Window::FromDword(handle);
    if (window == Window::Host())
        Window::GrabFocus();
    else if (IsWindow(window))
        SetForegroundWindow(window);
}

void MinimiseWindow(uint32_t handle) { Place(handle, SW_MINIMIZE); }
void MaximiseWindow(uint32_t handle) { Place(handle, SW_SHOWMAXIMIZED); }
void RestoreWindow(uint32_t handle) { Place(handle, SW_RESTORE); }

// Moving also raises and activates the window.
void PositionWindow(uint32_t handle, int x, int y) {
    const HWND window = Window::FromDword(handle);
    if (IsWindow(window)) SetWindowPos(window, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_FRAMECHANGED);
}

void HideWindowIcon(uint32_t handle) { Window::SetTaskbarButton(Window::FromDword(handle), false); }
void ShowWindowIcon(uint32_t handle) { Window::SetTaskbarButton(Window::FromDword(handle), true); }

int GetWindowClientWidthOther(uint32_t handle) { return Window::ClientWidth(Window::FromDword(handle)); }
int GetWindowClientHeightOther(uint32_t handle) { return Window::ClientHeight(Window::FromDword(handle)); }
int GetWindowWidthOther(uint32_t handle) { return Window::OuterWidth(Window::FromDword(handle)); }
int GetWindowHeightOther(uint32_t handle) { return Window::OuterHeight(Window::FromDword(handle)); }
int WindowPositionXOther(uint32_t handle) { return Window::Left(Window::FromDword(handle)); }
int WindowPositionYOther(uint32_t handle) { return Window::Top(Window::FromDword(handle)); }

void SetWindowClientSizeOther(uint32_t handle, int width, int height) {
    Window::SetClientSize(Window::FromDword(handle), width, height);
}
void SetWindowSizeOther(uint32_t handle, int width, int height) {
    Window::SetOuterSize(Window::FromDword(handle), width, height);
}

} // extern "C"
