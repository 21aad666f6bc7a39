// extractor_probe - looks at the running SarvikEntpacker from another process, for the
// window test:
//   window        checks the main window: found by class and title, its rectangle,
//                 styles and class; prints what differs, exit code 1 then
//   paint         prints where the client area is and the colours it should show
//   text <title>  prints the text of the message box with that title, in UTF-8
//   field <title> <id> <text>  waits for a dialog's control to hold the text
//   held <path>   exit code 0 when an open handle keeps writers out of the file (the
//                 program holds it as its archive), 1 when it can be written
//   end           ends the SarvikEntpacker process (a test that failed half-way)
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char WindowClass[] = "SARVIKWIN32";
const char WindowTitle[] = "Sarvik-Entpacker f\xFCr Win32 1.0";

int failures = 0;

void Expect(bool ok, const char* what, long got, long wanted) {
    if (ok) return;
    std::printf("%s: %ld, expected %ld\n", what, got, wanted);
    ++failures;
}

int CheckMainWindow() {
    const HWND window = FindWindowA(WindowClass, WindowTitle);
    if (window == nullptr) {
        std::printf("no window of class SARVIKWIN32 with the title\n");
        return 1;
    }
    RECT r;
    GetWindowRect(window, &r);
    Expect(r.left == 100, "left", r.left, 100);
    Expect(r.top == 50, "top", r.top, 50);
    Expect(r.right == 500, "right", r.right, 500);
    Expect(r.bottom == 200, "bottom", r.bottom, 200);
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    const LONG frame = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_POPUP | WS_CHILD;
    Expect((style & frame) == (WS_CAPTION | WS_SYSMENU), "frame styles", style & frame, WS_CAPTION | WS_SYSMENU);
    Expect(GetMenu(window) != nullptr, "has a menu", 0, 1);
    const DWORD classStyle = GetClassLongA(window, GCL_STYLE);
    Expect(classStyle == (CS_HREDRAW | CS_VREDRAW), "class style", long(classStyle), CS_HREDRAW | CS_VREDRAW);
    // Wine keeps the class's brush, icon and cursor from other processes: the window
    // test reads the colours off the screen instead.
    if (failures == 0) std::printf("main window as expected\n");
    return failures == 0 ? 0 : 1;
}

std::string Utf8(const char* ansi) {
    wchar_t wide[1024];
    char utf8[4096];
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide, 1024);
    WideCharToMultiByte(CP_UTF8, 0, wide, n, utf8, sizeof utf8, nullptr, nullptr);
    return utf8;
}

// Where the main window's client area is on the screen, and the colours it should
// show there: "x y background text-background", colours as RRGGBB.
int PrintPaintFacts() {
    const HWND window = FindWindowA(WindowClass, WindowTitle);
    if (window == nullptr) return 1;
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    const auto hex = [](COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); };
    std::printf("%ld %ld %06lx %06lx\n", origin.x, origin.y, hex(GetSysColor(COLOR_SCROLLBAR)),
                hex(GetSysColor(COLOR_BTNFACE)));
    return 0;
}

int PrintBoxText(const char* title) {
    const HWND box = FindWindowA("#32770", title);
    if (box == nullptr) {
        std::printf("no message box titled %s\n", title);
        return 1;
    }
    // The message box's text control.
    char text[1024] = {};
    GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
    const std::string utf8 = Utf8(text);
    _setmode(_fileno(stdout), _O_BINARY);  // the line breaks exactly as the box has them
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    return 0;
}

// Waits up to ten seconds for a control of a dialog to hold `text`: typed keys may
// still be on their way when the next key would act on the text.
int WaitForField(const char* title, int id, const char* text) {
    char got[1024] = {};
    for (int i = 0; i < 100; ++i) {
        const HWND dialog = FindWindowA("#32770", title);
        if (dialog != nullptr && GetDlgItemTextA(dialog, id, got, sizeof got) && std::strcmp(got, text) == 0) return 0;
        Sleep(100);
    }
    std::printf("control %d of %s holds \"%s\"\n", id, Utf8(title).c_str(), Utf8(got).c_str());
    return 1;
}

// The program opens its archive for reading and lets others only read: while it holds
// the file, an open for writing fails with a sharing violation.
int CheckHeld(const char* path) {
    const HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        std::printf("%s is not held\n", path);
        return 1;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) return 0;
    std::printf("%s cannot be opened: error %lu\n", path, error);
    return 2;
}

int EndProgram() {
    const HWND window = FindWindowA(WindowClass, nullptr);
    DWORD id = 0;
    if (window == nullptr || !GetWindowThreadProcessId(window, &id)) return 1;
    const HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, id);
    const bool ended = process != nullptr && TerminateProcess(process, 3);
    if (process != nullptr) CloseHandle(process);
    return ended ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "window") == 0) return CheckMainWindow();
    if (argc == 2 && std::strcmp(argv[1], "paint") == 0) return PrintPaintFacts();
    if (argc == 3 && std::strcmp(argv[1], "text") == 0) return PrintBoxText(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "field") == 0) return WaitForField(argv[2], std::atoi(argv[3]), argv[4]);
    if (argc == 3 && std::strcmp(argv[1], "held") == 0) return CheckHeld(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "end") == 0) return EndProgram();
    std::fprintf(stderr, "usage: extractor_probe window | paint | text <title> | field <title> <id> <text> | held <path> | end\n");
    return 2;
}
