// Start, the main window, its painting and the message loop.
#include "program.h"
#include "resource_ids.h"

// Fields in declaration order: no instance, window or archive yet, not open, zero entries, an
// empty name and folder, and digits "000". Constant data needs no constructor to run.
ProgramState state = {nullptr, nullptr, nullptr, false, 0, "", "", "000"};

namespace {

const char WindowClass[] = "SARVIKWIN32";
const char WindowTitle[] = "Sarvik-Entpacker f\xFCr Win32 1.0";

// Draws three rows, each a label at x 10 and its value to the right of it.
void Paint(HWND window) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window, &paint);
    // Text cells get the button-face colour, while the window class erases to the scroll-bar
    // colour.
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    const int nameLength = lstrlenA(state.archiveName);
    const struct {
        int y;
        const char* label;
        int valueX;
        const char* value;
        int valueLength;
    } rows[] = {
        {20, "Archivname :", 100, state.archiveName, nameLength < 12 ? nameLength : 12},
        {40, "Derzeitiger Entpackpfad :", 175, state.targetFolder, lstrlenA(state.targetFolder)},
        {60, "Anzahl der Datein im Archiev :", 210, state.digits, 3},
    };
    SIZE space;
    GetTextExtentPoint32A(dc, " ", 1, &space);
    for (const auto& row : rows) {
        const int labelLength = lstrlenA(row.label);
        TextOutA(dc, 10, row.y, row.label, labelLength);
        // A value never covers its label, whatever the font's width.
        SIZE label;
        GetTextExtentPoint32A(dc, row.label, labelLength, &label);
        // A label 160 pixels wide with a 4-pixel space gives after = 174, so the name row's value
        // moves from x 100 to 174.
        const int after = 10 + label.cx + space.cx;
        TextOutA(dc, row.valueX > after ? row.valueX : after, row.y, row.value, row.valueLength);
    }
    EndPaint(window, &paint);
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_COMMAND:
        // Commands that RunCommand does not know fall through to DefWindowProcA.
        if (RunCommand(LOWORD(wParam))) return 0;
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int Run(HINSTANCE instance) {
    state.instance = instance;
    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_MAIN_ICON));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A system colour index plus one, as a class brush expects.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_SCROLLBAR + 1);
    windowClass.lpszMenuName = MAKEINTRESOURCEA(IDR_MAIN_MENU);
    windowClass.lpszClassName = WindowClass;
    if (!RegisterClassA(&windowClass)) return -1;

    // With no sizing border and no maximize box, the window keeps its 400 by 150 size at 100, 50.
    const HWND window = CreateWindowA(WindowClass, WindowTitle, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                                      100, 50, 400, 150, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return -1;
    state.mainWindow = window;
    SetMenu(window, LoadMenuA(instance, MAKEINTRESOURCEA(IDR_MAIN_MENU)));
    ShowWindow(window, SW_SHOWDEFAULT);
    UpdateWindow(window);

    MSG message;
    for (;;) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        // GetMessageA returns 0 for WM_QUIT, whose wParam carries PostQuitMessage's code, and -1
        // on error.
        if (got == 0) return int(message.wParam);
        if (got == -1) return -1;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

} // namespace

// Erasing the whole client area means a shorter text leaves no trace of a longer one.
void Repaint() { InvalidateRect(state.mainWindow, nullptr, TRUE); }

// The process starts here: the program links no runtime library.
extern "C" void WinMainCRTStartup() { ExitProcess(UINT(Run(GetModuleHandleA(nullptr)))); }
