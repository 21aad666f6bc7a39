/*
 * Helpers that create and observe real windows for the tests. TargetWindow starts
 * target_window.exe from this program's folder and reads the new window's handle from its standard
 * output. LocalWindow makes windows of this thread from one class, registered on first use.
 * Screenshot captures the whole X display with a shell command and reads the pixels back into
 * memory. Screenshot::SetFolder changes the shared folder that every later Screenshot writes to.
 * WaitFor polls a condition while dispatching this thread's messages, so this thread's windows
 * keep working during waits.
 */
#include "test_windows.h"

#include <cstdio>
#include <cstring>

#include "host_runtime.h"

namespace {

std::string screenshotFolder = "/tmp";

// Starts a Unix command line through the shell. Wine gives no handle to wait on for a
// Unix process, so callers wait for the file it makes.
bool StartUnixShell(const std::string& command) {
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The whole command sits inside double quotes, so it may hold single quotes but no double
    // quotes of its own.
    std::string line = "/bin/sh -c \"" + command + "\"";
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
    if (pi.hProcess) CloseHandle(pi.hProcess);
    if (pi.hThread) CloseHandle(pi.hThread);
    return true;
}

// A Unix path as this Windows program opens it (the root is drive Z:).
std::string DosPath(const std::string& unixPath) {
    // For example, /tmp/shot.ppm becomes Z:\tmp\shot.ppm.
    std::string p = "Z:" + unixPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

std::string ModuleFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    // The trailing separator is kept. With no separator, npos + 1 wraps to 0 and the result is
    // empty.
    return s.substr(0, s.find_last_of("\\/") + 1);
}

LRESULT CALLBACK LocalProcedure(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

} // namespace

TargetWindow::TargetWindow(const std::string& title, const std::string& className, COLORREF colour, int x, int y,
                           int width, int height) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return;
    // Only the write end may reach the child. The read end stays with this process.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    char rgb[16];
    // Uppercase hex in RRGGBB order, so RGB(0x20, 0xA0, 0x60) becomes 20A060.
    std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", GetRValue(colour), GetGValue(colour), GetBValue(colour));
    std::string line = "\"" + ModuleFolder() + "target_window.exe\" \"" + title + "\" \"" + className + "\" " + rgb + " " +
                       std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
                       std::to_string(height);
    const BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &process_);
    // After this close, the child holds the pipe's only write end, so the read below ends if the
    // child exits without writing a line.
    CloseHandle(writeEnd);
    if (started) {
        std::string out;
        char c;
        DWORD n = 0;
        while (ReadFile(readEnd, &c, 1, &n, nullptr) && n == 1 && c != '\n') out += c;
        // The line holds the handle as a decimal number. Without digits, strtoul gives 0, a null
        // window.
        window_ = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::strtoul(out.c_str(), nullptr, 10)));
    }
    CloseHandle(readEnd);
}

void TargetWindow::close() {
    // After a failed start or an earlier close there is nothing to do, so the destructor can
    // follow close().
    if (!process_.hProcess) return;
    if (IsWindow(window_)) PostMessageA(window_, WM_CLOSE, 0, 0);
    // The program gets ten seconds to exit on its own before it is ended forcibly.
    if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
    CloseHandle(process_.hProcess);
    CloseHandle(process_.hThread);
    process_ = {};
}

TargetWindow::~TargetWindow() { close(); }

const char* LocalWindow::ClassName() {
    // The class is registered on the first call only, and every later call returns the same name.
    static const char* name = [] {
        WNDCLASSA c{};
        c.lpfnWndProc = LocalProcedure;
        c.hInstance = GetModuleHandleA(nullptr);
        c.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        c.lpszClassName = "BrenvikTestLocalWindow";
        RegisterClassA(&c);
        return c.lpszClassName;
    }();
    return name;
}

LocalWindow::LocalWindow(const char* title, DWORD style, int x, int y, int width, int height) {
    window_ = CreateWindowExA(0, ClassName(), title, style, x, y, width, height, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
    // Lets the creation's messages be handled before the test looks at the window.
    StandIn::PumpMessages();
}

void LocalWindow::destroy() {
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    StandIn::PumpMessages();
}

void Screenshot::SetFolder(const std::string& unixFolder) {
    screenshotFolder = unixFolder;
    CreateDirectoryA(DosPath(unixFolder).c_str(), nullptr);
}

Screenshot::Screenshot(const std::string& name) {
    png_ = screenshotFolder + "/" + name + ".png";
    const std::string ppm = screenshotFolder + "/" + name + ".ppm";
    // Whatever this process still has to draw is drawn before the picture is taken.
    StandIn::PumpMessages();
    GdiFlush();
    Sleep(300);
    const std::string dosPpm = DosPath(ppm);
    // Removing any earlier file keeps the wait below from accepting a picture from an earlier run.
    DeleteFileA(dosPpm.c_str());
    // The pixels arrive under their final name only once both programs are done.
    if (!StartUnixShell("/usr/bin/import -window root '" + png_ + "' && /usr/bin/convert '" + png_ + "' -depth 8 'ppm:" + ppm +
                        ".part' && mv '" + ppm + ".part' '" + ppm + "'")) {
        error_ = "cannot start /bin/sh for import and convert";
        return;
    }
    // The file appears only through mv, after convert has finished, so finding it means the data
    // is complete.
    if (!WaitUntil([&] { return GetFileAttributesA(dosPpm.c_str()) != INVALID_FILE_ATTRIBUTES; }, 20000)) {
        error_ = "no screenshot from import -window root " + png_;
        return;
    }
    FILE* f = std::fopen(dosPpm.c_str(), "rb");
    if (!f) {
        error_ = "cannot read " + ppm;
        return;
    }
    int maxValue = 0;
    // The header must be P6, width, height and a maxval of 255. The single fgetc consumes the one
    // whitespace byte before the binary pixels.
    if (std::fscanf(f, "P6 %d %d %d", &width_, &height_, &maxValue) == 3 && maxValue == 255 && std::fgetc(f) != EOF &&
        width_ > 0 && height_ > 0) {
        pixels_.resize(static_cast<size_t>(width_) * height_ * 3);
        if (std::fread(pixels_.data(), 1, pixels_.size(), f) != pixels_.size()) pixels_.clear();
    }
    std::fclose(f);
    DeleteFileA(dosPpm.c_str());
    if (pixels_.empty()) error_ = ppm + " is not a 24-bit PPM";
}

uint32_t Screenshot::pixel(int x, int y) const {
    // Outside the image the result has its top byte set, so it can never equal a 0xRRGGBB colour.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0xFF000000;
    // Rows are width × 3 bytes, so in a 1024-wide picture the point (2, 1) starts at byte (1 ×
    // 1024 + 2) × 3 = 3078.
    const unsigned char* p = &pixels_[(static_cast<size_t>(y) * width_ + x) * 3];
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
}

bool WaitFor(bool (*done)(void*), void* context, DWORD milliseconds) {
    const DWORD start = GetTickCount();
    for (;;) {
        StandIn::PumpMessages();
        if (done(context)) return true;
        // done() is checked before the time, so it runs at least once. The unsigned subtraction
        // stays correct when the tick count wraps.
        if (GetTickCount() - start > milliseconds) return false;
        Sleep(10);
    }
}
