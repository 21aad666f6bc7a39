// Windows for the tests: another program's window, windows of this process, and
// screenshots of the X display.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

// A window of target_window.exe, in its own process; closed at the end of the scope.
class TargetWindow {
public:
    TargetWindow(const std::string& title, const std::string& className, COLORREF colour, int x = 100, int y = 100,
                 int width = 320, int height = 240);
    ~TargetWindow();
    TargetWindow(const TargetWindow&) = delete;
    TargetWindow& operator=(const TargetWindow&) = delete;
    HWND window() const { return window_; }
    uint32_t handle() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window_)); }
    DWORD thread() const { return GetWindowThreadProcessId(window_, nullptr); }
    // Closes the window and waits for the program to end.
    void close();

private:
    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
};

// A top-level window of this thread with its own class; destroyed at the end of the scope.
class LocalWindow {
public:
    explicit LocalWindow(const char* title, DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, int x = 200, int y = 150,
                         int width = 300, int height = 200);
    ~LocalWindow() { destroy(); }
    LocalWindow(const LocalWindow&) = delete;
    LocalWindow& operator=(const LocalWindow&) = delete;
    HWND window() const { return window_; }
    uint32_t handle() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window_)); }
    void destroy();
    static const char* ClassName();

private:
    HWND window_ = nullptr;
};

// The whole X display as an image. The PNG stays in the screenshot folder for a person to
// look at; the pixels are read back for the test.
class Screenshot {
public:
    // Unix path of the folder for the PNGs (created when missing).
    static void SetFolder(const std::string& unixFolder);
    explicit Screenshot(const std::string& name);
    bool ok() const { return !pixels_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& file() const { return png_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // 0xRRGGBB at screen coordinates; 0xFF000000 outside the image.
    uint32_t pixel(int x, int y) const;

private:
    std::string png_, error_;
    int width_ = 0, height_ = 0;
    std::vector<unsigned char> pixels_;
};

// Waits, dispatching this thread's messages, until done() or the time is up.
bool WaitFor(bool (*done)(void*), void* context, DWORD milliseconds = 3000);
template <class F> bool WaitUntil(F&& done, DWORD milliseconds = 3000) {
    return WaitFor([](void* f) { return (*static_cast<F*>(f))(); }, &done, milliseconds);
}
