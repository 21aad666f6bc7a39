// The console window: opening and closing it, its cursor, size, colours, window, and
// single key presses.
#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "console_state.h"
#include "errors.h"
#include "host_link.h"

namespace Console {

HANDLE consoleOutput = nullptr;
HANDLE consoleInput = nullptr;
HWND consoleWindow = nullptr;
bool consoleOpen = false;
WORD consoleAttribute = 7;
CONSOLE_SCREEN_BUFFER_INFO bufferInfo;

namespace {

// Handles this plug-in opened itself ("CONOUT$", "CONIN$") and so must close.
bool ownsOutput = false, ownsInput = false;

bool IsConsole(HANDLE h) {
    DWORD mode;
    return h && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

// The console's own handle when the standard one is not a console: the standard handles
// of a process that already had a console may have been redirected to files or pipes.
HANDLE ConsoleHandle(DWORD standard, const char* device, bool& owned) {
    owned = false;
    HANDLE h = GetStdHandle(standard);
    if (IsConsole(h)) return h;
    h = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                    nullptr);
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    owned = true;
    return h;
}

void ForgetHandles() {
    if (ownsOutput) CloseHandle(consoleOutput);
    if (ownsInput && consoleInput) CloseHandle(consoleInput);
    ownsOutput = ownsInput = false;
    consoleOutput = consoleInput = nullptr;
}

// A console buffer has at most this many rows.
constexpr int MostRows = 32767;

void Open(const char* title, int width, int height, int bufferLength) {
    if (width < 1 || height < 1) {
        ReportError("Invalid console size: %d x %d", width, height);
        return;
    }
    if (consoleOutput) return;
    AllocConsole();
    consoleOutput = ConsoleHandle(STD_OUTPUT_HANDLE, "CONOUT$", ownsOutput);
    consoleInput = ConsoleHandle(STD_INPUT_HANDLE, "CONIN$", ownsInput);
    if (!consoleOutput) {
        // No console to write to: the host's print output must not be sent into nothing.
        ForgetHandles();
        return;
    }
    const COORD largest = GetLargestConsoleWindowSize(consoleOutput);
    const SHORT columns = static_cast<SHORT>(std::min<int>(width, largest.X));
    const SHORT rows = static_cast<SHORT>(std::min<int>(height, largest.Y));
    const COORD buffer = {columns, static_cast<SHORT>(std::min(std::max<int>(bufferLength, rows), MostRows))};
    SetConsoleScreenBufferSize(consoleOutput, buffer);
    const SMALL_RECT window = {0, 0, static_cast<SHORT>(columns - 1), static_cast<SHORT>(rows - 1)};
    SetConsoleWindowInfo(consoleOutput, TRUE, &window);
    SetConsoleScreenBufferSize(consoleOutput, buffer);
    SetConsoleMode(consoleInput, 0);  // each key at once: no line input, no echo
    SetConsoleTextAttribute(consoleOutput, consoleAttribute);
    if (title) SetConsoleTitleA(title);
    consoleOpen = true;
}

void SetAttribute(unsigned attribute) {
    consoleAttribute = static_cast<WORD>(attribute & 0xFF);
    if (consoleOutput) SetConsoleTextAttribute(consoleOutput, consoleAttribute);
}

bool IsWindows9x() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

// Windows 9x has no GetConsoleWindow: give the console a title no other window has and
// look for a window with it.
HWND FindByUniqueTitle() {
    char saved[1024] = "";
    GetConsoleTitleA(saved, sizeof saved);
    const int ticks = static_cast<int>(GetTickCount());
    const int process = static_cast<int>(GetCurrentProcessId());
    char unique[1024];
    wsprintfA(unique, "%d/%d", ticks, process);
    SetConsoleTitleA(unique);
    Sleep(40);  // the console's window takes a moment to show the new title
    HWND found = FindWindowA(nullptr, unique);
    SetConsoleTitleA(saved);
    return found;
}

} // namespace

bool RefreshBufferInfo() { return consoleOutput && GetConsoleScreenBufferInfo(consoleOutput, &bufferInfo); }

bool MoveCursorClamped(int x, int y) {
    if (!RefreshBufferInfo()) return false;
    x = std::min(std::max(x, 0), bufferInfo.dwSize.X - 1);
    y = std::min(std::max(y, 0), bufferInfo.dwSize.Y - 1);
    return SetConsoleCursorPosition(consoleOutput, COORD{static_cast<SHORT>(x), static_cast<SHORT>(y)});
}

void WriteText(const char* text, DWORD length) {
    DWORD written;
    WriteConsoleA(consoleOutput, text, length, &written, nullptr);
}

HWND FindConsoleWindow() { return IsWindows9x() ? FindByUniqueTitle() : GetConsoleWindow(); }

} // namespace Console

using namespace Console;

namespace {

// A query of the buffer information: 0 without a console.
template <class Read> int32_t Query(Read read) { return RefreshBufferInfo() ? read(bufferInfo) : 0; }

} // namespace

extern "C" {

void CreateConsole(const char* title, int32_t width, int32_t height, int32_t bufferLength) {
    Open(title, width, height, bufferLength);
}
void CreateConsole0() { Open(nullptr, 80, 25, 500); }
void CreateConsoleT1(const char* title) { Open(title, 80, 25, 500); }
void CreateConsoleT3(const char* title, int32_t width, int32_t height) { Open(title, width, height, 500); }
void CreateConsole3(int32_t width, int32_t height, int32_t bufferLength) { Open(nullptr, width, height, bufferLength); }
void CreateConsole2(int32_t width, int32_t height) { Open(nullptr, width, height, 500); }

void Delete() {
    if (!consoleOutput) return;
    ForgetHandles();
    FreeConsole();
    consoleWindow = nullptr;
    consoleOpen = false;
}

void SetPos(int32_t x, int32_t y) { MoveCursorClamped(x, y); }

int32_t GetXPos() { return Query([](const CONSOLE_SCREEN_BUFFER_INFO& i) { return i.dwCursorPosition.X; }); }
int32_t GetYPos() { return Query([](const CONSOLE_SCREEN_BUFFER_INFO& i) { return i.dwCursorPosition.Y; }); }
int32_t GetMaxXPos() { return Query([](const CONSOLE_SCREEN_BUFFER_INFO& i) { return i.dwMaximumWindowSize.X; }); }
int32_t GetMaxYPos() { return Query([](const CONSOLE_SCREEN_BUFFER_INFO& i) { return i.dwMaximumWindowSize.Y; }); }

void Clear() {
    if (!RefreshBufferInfo()) return;
    const DWORD cells = static_cast<DWORD>(bufferInfo.dwSize.X) * static_cast<DWORD>(bufferInfo.dwSize.Y);
    DWORD done;
    if (!FillConsoleOutputCharacterA(consoleOutput, ' ', cells, COORD{0, 0}, &done)) return;
    if (!RefreshBufferInfo()) return;
    if (!FillConsoleOutputAttribute(consoleOutput, bufferInfo.wAttributes, cells, COORD{0, 0}, &done)) return;
    SetConsoleCursorPosition(consoleOutput, COORD{0, 0});
}

void SetForeground(uint32_t colour) { SetAttribute((consoleAttribute & 0xF0) | (colour & 0x0F)); }
void SetBackground(uint32_t colour) { SetAttribute(((colour & 0x0F) << 4) | (consoleAttribute & 0x0F)); }
void SetColours(uint32_t foreground, uint32_t background) { SetAttribute(((background & 0x0F) << 4) | (foreground & 0x0F)); }

uint32_t GetConsoleHwnd() { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(FindConsoleWindow())); }

void SetConsoleToTop(uint32_t onTop) {
    if (!consoleWindow) consoleWindow = FindConsoleWindow();
    if (!consoleWindow) return;
    SetWindowPos(consoleWindow, onTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

char* ReadChar(char* old) {
    FreeHostString(old);
    char* s = AllocHostString(1);
    if (!s) return nullptr;
    s[0] = '\0';
    if (consoleOpen && consoleInput) {
        DWORD read;
        ReadConsoleA(consoleInput, s, 1, &read, nullptr);
    }
    return s;
}

} // extern "C"
