// The routines both halves of the plug-in apply to a window: sizes, position, client
// size, the taskbar button and bringing the host window to the front.
#pragma once
#include <windows.h>

#include <cstdint>

namespace Window {

// A window handle as BASIC holds it (a dword).
inline HWND FromDword(uint32_t handle) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(handle)); }
inline uint32_t ToDword(HWND window) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)); }

// The host's window, read from the core record on every call: the host may replace it.
HWND Host();

// 0 for a handle that is not a window; the desktop window answers with its work area.
int ClientWidth(HWND window);
int ClientHeight(HWND window);
// The window rectangle, frame included; 0 for a handle that is not a window.
int OuterWidth(HWND window);
int OuterHeight(HWND window);
int Left(HWND window);
int Top(HWND window);

// Client area of width x height with the frame kept as thick as it is now.
void SetClientSize(HWND window, int width, int height);
// Outer size, without moving, reordering or activating the window.
void SetOuterSize(HWND window, int width, int height);
// Taskbar button on or off by swapping the application-window and tool-window styles.
void SetTaskbarButton(HWND window, bool shown);

// The host window to the front, past the system's foreground lock.
void GrabFocus();

} // namespace Window
