#include "window_routines.h"

#include "host_link.h"

namespace Window {

HWND Host() {
    Host::CoreData* core = GetCoreData();
    return core ? static_cast<HWND>(core->mainWindow) : nullptr;
}

namespace {

// The client rectangle, or for the desktop the work area that the taskbar leaves free.
// Asking first and testing after keeps the common case to one window-manager call.
bool ClientRect(HWND window, RECT& r) {
    // The desktop window of the host's thread does not change; asking for it on every
    // call would cost as much as the query itself.
    static const HWND desktop = GetDesktopWindow();
    if (window && window == desktop) return SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0) != 0;
    return GetClientRect(window, &r) != 0;
}

bool WindowRect(HWND window, RECT& r) { return GetWindowRect(window, &r) != 0; }

// Differences of coordinates the window manager handed out cannot overflow, but sums
// with BASIC's sizes can: wrap as the machine does instead.
int Span(LONG low, LONG high) { return static_cast<int>(static_cast<uint32_t>(high) - static_cast<uint32_t>(low)); }
int Add(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

int Width(const RECT& r) { return Span(r.left, r.right); }
int Height(const RECT& r) { return Span(r.top, r.bottom); }
int LeftEdge(const RECT& r) { return r.left; }
int TopEdge(const RECT& r) { return r.top; }

// One measure of one of the window's rectangles; 0 when there is no such window.
int Measure(bool (*rectangle)(HWND, RECT&), HWND window, int (*measure)(const RECT&)) {
    RECT r;
    return rectangle(window, r) ? measure(r) : 0;
}

} // namespace

int ClientWidth(HWND window) { return Measure(ClientRect, window, Width); }
int ClientHeight(HWND window) { return Measure(ClientRect, window, Height); }
int OuterWidth(HWND window) { return Measure(WindowRect, window, Width); }
int OuterHeight(HWND window) { return Measure(WindowRect, window, Height); }
int Left(HWND window) { return Measure(WindowRect, window, LeftEdge); }
int Top(HWND window) { return Measure(WindowRect, window, TopEdge); }

void SetClientSize(HWND window, int width, int height) {
    RECT client, outer;
    if (!GetClientRect(window, &client) || !GetWindowRect(window, &outer)) return;
    const int frameX = Span(outer.left, outer.right) - Span(client.left, client.right);
    const int frameY = Span(outer.top, outer.bottom) - Span(client.top, client.bottom);
    SetWindowPos(window, nullptr, 0, 0, Add(width, frameX), Add(height, frameY),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void SetOuterSize(HWND window, int width, int height) {
    if (!IsWindow(window)) return;
    SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void SetTaskbarButton(HWND window, bool shown) {
    if (!IsWindow(window)) return;
    // The taskbar only looks at the style again when the window reappears.
    const bool visible = IsWindowVisible(window) != 0;
    if (visible) ShowWindow(window, SW_HIDE);
    LONG style = GetWindowLongA(window, GWL_EXSTYLE);
    const LONG on = shown ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW;
    const LONG off = shown ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
    style = (style & ~off) | on;
    SetWindowLongA(window, GWL_EXSTYLE, style);
    SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    if (visible) ShowWindow(window, SW_SHOW);
}

void GrabFocus() {
    const HWND host = Host();
    HWND front = GetForegroundWindow();
    if (front == host || !IsWindow(host)) return;
    if (!SetForegroundWindow(host)) {
        // The foreground lock lets the thread that owns the input give it away; joined to
        // that thread's input, the host thread may take the foreground itself.
        if (!front) front = FindWindowA("Shell_TrayWnd", nullptr);
        const DWORD frontThread = front ? GetWindowThreadProcessId(front, nullptr) : 0;
        const DWORD hostThread = GetWindowThreadProcessId(host, nullptr);
        const bool attached = frontThread && AttachThreadInput(frontThread, hostThread, TRUE);
        SetForegroundWindow(host);
        if (attached) AttachThreadInput(frontThread, hostThread, FALSE);
    }
    BringWindowToTop(host);
}

} // namespace Window
