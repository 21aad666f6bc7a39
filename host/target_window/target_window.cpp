// target_window <title> <class> <RRGGBB> [x y width height]: a top-level window of its own
// class and title, filled with one colour, in a process of its own. It prints its window
// handle (decimal) and runs a message loop, so that calls from another process that wait
// on its thread return; it ends when the window is closed.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

HBRUSH fill = nullptr;

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(window, &r);
        FillRect(reinterpret_cast<HDC>(w), &r, fill);
        return 1;
    }
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcA(window, message, w, l);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 8) {
        std::fprintf(stderr, "usage: target_window <title> <class> <RRGGBB> [x y width height]\n");
        return 2;
    }
    const unsigned long rgb = std::strtoul(argv[3], nullptr, 16);
    fill = CreateSolidBrush(RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    WNDCLASSA c{};
    c.lpfnWndProc = Procedure;
    c.hInstance = GetModuleHandleA(nullptr);
    c.hCursor = LoadCursor(nullptr, IDC_ARROW);
    c.lpszClassName = argv[2];
    if (!RegisterClassA(&c)) return 3;
    int x = 100, y = 100, width = 320, height = 240;
    if (argc == 8) {
        x = std::atoi(argv[4]);
        y = std::atoi(argv[5]);
        width = std::atoi(argv[6]);
        height = std::atoi(argv[7]);
    }
    HWND window = CreateWindowExA(0, argv[2], argv[1], WS_OVERLAPPEDWINDOW, x, y, width, height, nullptr, nullptr,
                                  c.hInstance, nullptr);
    if (!window) return 4;
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    std::printf("%lu\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)));
    std::fflush(stdout);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return 0;
}
