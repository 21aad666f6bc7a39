/*
 * Creates the grey host window that plug-ins act on, with a 640 by 480 client area, and logs as
 * text the show, style-change and position-change messages it receives. MakeHostWindow registers
 * the class once, creates and shows the window, stores it as the core's main window, pumps pending
 * messages and then empties the log, so the log starts empty. Tests read and empty the log with
 * TakeHostWindowMessages. DestroyHostWindow clears the core's pointer, then destroys the window
 * and pumps the messages that follow.
 */
#include <windows.h>

#include <cstdio>

#include "host_runtime.h"

namespace StandIn {
namespace {

constexpr char HostWindowClass[] = "BrenvikStandInHost";
std::vector<std::string> hostMessages;

// Formats as lowercase hex with a 0x prefix, e.g. 255 gives "0xff"; unsigned long is 32 bits on
// Windows, so 16 characters hold the longest "0xffffffff" and its terminator.
std::string Hex(unsigned long value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%lx", value);
    return text;
}

// Records what a plug-in's window calls do to the host window, in the order it happens.
LRESULT CALLBACK HostWindowProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_SHOWWINDOW: hostMessages.push_back(w ? "WM_SHOWWINDOW 1" : "WM_SHOWWINDOW 0"); break;
    case WM_STYLECHANGED: {
        const auto* change = reinterpret_cast<const STYLESTRUCT*>(l);
        // wParam says which style word changed: GWL_EXSTYLE means the extended style, anything
        // else is logged as the plain style.
        hostMessages.push_back(std::string(static_cast<int>(w) == GWL_EXSTYLE ? "WM_STYLECHANGED exstyle " : "WM_STYLECHANGED style ") +
                               Hex(change->styleOld) + " -> " + Hex(change->styleNew));
        break;
    }
    case WM_WINDOWPOSCHANGED:
        hostMessages.push_back("WM_WINDOWPOSCHANGED " + Hex(reinterpret_cast<const WINDOWPOS*>(l)->flags));
        break;
    case WM_CLOSE: return 0;  // only the host ends its window
    }
    return DefWindowProcA(window, message, w, l);
}

} // namespace

HWND__* MakeHostWindow() {
    // Registration happens once per process; if it fails the atom stays 0 and the next call tries
    // again.
    static ATOM atom = 0;
    if (!atom) {
        WNDCLASSA c{};
        c.lpfnWndProc = HostWindowProcedure;
        c.hInstance = GetModuleHandleA(nullptr);
        c.hCursor = LoadCursor(nullptr, IDC_ARROW);
        // Grey, so that a screenshot shows where the host window is.
        c.hbrBackground = static_cast<HBRUSH>(GetStockObject(DKGRAY_BRUSH));
        c.lpszClassName = HostWindowClass;
        atom = RegisterClassA(&c);
    }
    const DWORD style = WS_OVERLAPPEDWINDOW;
    RECT r{0, 0, 640, 480};
    // Grows the rectangle by the frame and caption, so the client area rather than the whole
    // window is 640 by 480.
    AdjustWindowRectEx(&r, style, FALSE, 0);
    HWND window = CreateWindowExA(0, HostWindowClass, HostWindowTitle, style, 40, 40, r.right - r.left,
                                  r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) return nullptr;
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
    StandIn_Core()->mainWindow = window;
    PumpMessages();
    // Creating and showing the window sends its own show and position messages; pumping and then
    // clearing drops them, so the log holds only what happens afterwards.
    hostMessages.clear();
    return window;
}

void DestroyHostWindow() {
    auto window = static_cast<HWND>(StandIn_Core()->mainWindow);
    // Cleared first, so the core no longer names the window once destruction starts; with no
    // window, the call only pumps messages.
    StandIn_Core()->mainWindow = nullptr;
    if (window) DestroyWindow(window);
    PumpMessages();
}

std::vector<std::string> TakeHostWindowMessages() {
    std::vector<std::string> taken;
    // Swapping hands over the whole log and leaves it empty, so each message is returned once.
    taken.swap(hostMessages);
    return taken;
}

void PumpMessages() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

} // namespace StandIn
