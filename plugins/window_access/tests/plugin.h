// The plug-in loaded once for the whole run, with its imports faked where the display
// cannot produce a case, and its exports as a compiled program calls them.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include "fakes.h"
#include "plugin_exports.h"
#include "setup_standin.h"
#include "standin.h"

inline HMODULE Plugin() {
    static HMODULE module = LoadLibraryA("BrenvikUtil_13.dll");
    return module;
}

using Query = int (*)();
using Flag = uint32_t (*)();
using HandleQuery = int (*)(uint32_t);
using HandleFlag = uint32_t (*)(uint32_t);
using HandleCommand = void (*)(uint32_t);
using HandleSize = void (*)(uint32_t, int, int);
using StringOfHandle = char* (*)(char*, uint32_t);

#define EXPORT PLUGIN_EXPORT
struct Exports {
    EXPORT(GetDisplayWidth, Query);
    EXPORT(GetDisplayHeight, Query);
    EXPORT(GetDisplayDepth, Query);
    EXPORT(GetWindowClientWidth, Query);
    EXPORT(GetWindowClientHeight, Query);
    EXPORT(GetWindowWidth, Query);
    EXPORT(GetWindowHeight, Query);
    EXPORT(WindowPositionX, Query);
    EXPORT(WindowPositionY, Query);
    EXPORT(IsMaximised, Flag);
    EXPORT(IsVisible, Flag);
    EXPORT(IsMinimised, Flag);
    EXPORT(HasFocus, Flag);
    EXPORT(ShowApplicationIcon, void (*)());
    EXPORT(HideApplicationIcon, void (*)());
    EXPORT(IsFullScreen, Flag);
    EXPORT(IsExclusive, Flag);
    EXPORT(GetScreenMode, Flag);
    EXPORT(GetDBProWindow, Flag);
    EXPORT(GetDTWindow, Flag);
    EXPORT(ChecklistMonitors, void (*)());
    EXPORT(SetWindowClientSize, void (*)(int, int));
    EXPORT(GrabFocus, void (*)());
    EXPORT(FirstWindow, Flag);
    EXPORT(FirstWindowTitle, uint32_t (*)(const char*));
    EXPORT(FirstWindowTitleMode, uint32_t (*)(const char*, uint32_t));
    EXPORT(FirstWindowClass, uint32_t (*)(const char*));
    EXPORT(FirstWindowClassMode, uint32_t (*)(const char*, uint32_t));
    EXPORT(NextWindow, Flag);
    EXPORT(WindowTitle, StringOfHandle);
    EXPORT(WindowClass, StringOfHandle);
    EXPORT(IsAWindow, HandleFlag);
    EXPORT(IsVisibleWindow, HandleFlag);
    EXPORT(IsMinimisedWindow, HandleFlag);
    EXPORT(IsMaximisedWindow, HandleFlag);
    EXPORT(ActivateWindow, HandleCommand);
    EXPORT(MinimiseWindow, HandleCommand);
    EXPORT(MaximiseWindow, HandleCommand);
    EXPORT(RestoreWindow, HandleCommand);
    EXPORT(PositionWindow, HandleSize);
    EXPORT(HideWindowIcon, HandleCommand);
    EXPORT(ShowWindowIcon, HandleCommand);
    EXPORT(GetWindowClientWidthOther, HandleQuery);
    EXPORT(GetWindowClientHeightOther, HandleQuery);
    EXPORT(GetWindowWidthOther, HandleQuery);
    EXPORT(GetWindowHeightOther, HandleQuery);
    EXPORT(WindowPositionXOther, HandleQuery);
    EXPORT(WindowPositionYOther, HandleQuery);
    EXPORT(SetWindowClientSizeOther, HandleSize);
    EXPORT(SetWindowSizeOther, HandleSize);
};
#undef EXPORT

// Every test starts with a fresh host window, pass-through fakes, a reset Direct3D
// stand-in and no pending error, and ends without leaked or badly freed host strings.
class WindowAccess : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The host window made for this test.
    HWND host = nullptr;
    uint32_t hostHandle() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host)); }
    Exports x;

private:
    int live_ = 0, badFrees_ = 0;
};

// A host string holding text, as the compiled program passes an old string.
char* HostString(const char* text);
// The text of a string result ("<null>" for none), which is freed.
std::string TakeString(char* s);
