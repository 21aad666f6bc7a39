// BrenvikUtil_13 under Wine with real windows under Xvfb: the stand-in host's window, windows
// of this process and of another one, screenshots of the display, and the fakes of the
// plug-in's imports for what the display cannot produce.
#include <cstdio>
#include <string>
#include <vector>

#include <d3d9.h>

#include "host_runtime.h"
#include "plugin.h"
#include "test_windows.h"

// Allocates the string through the host's createDeleteString with room for the terminating nul,
// then copies the text in, as the host itself would.
char* HostString(const char* text) {
    char* s = nullptr;
    StandIn_Core()->createDeleteString(&s, static_cast<uint32_t>(strlen(text) + 1));
    strcpy(s, text);
    return s;
}

std::string TakeString(char* s) {
    const std::string text = s ? s : "<null>";
    // A size of 0 releases the string. A null result is returned as "<null>", so it shows up in a
    // failure message.
    if (s) StandIn_Core()->createDeleteString(&s, 0);
    return text;
}

// Runs before each test: it resets the fakes and the host state, then puts the shared host window
// back to a 640 × 480 client area at (40, 40), on top and in the foreground.
void WindowAccess::SetUp() {
    ASSERT_NE(Plugin(), nullptr);
    Fake::Reset();
    StandIn_SetupReset();
    StandIn_ClearError();
    // One host window for the run (destroying an active window costs Wine two seconds),
    // put back into its first state for each test.
    static HWND window = StandIn::MakeHostWindow();
    host = window;
    ASSERT_NE(host, nullptr);
    // The plug-in finds the host window in the core data, so this must point at the shared window
    // again for each test.
    StandIn_Core()->mainWindow = host;
    if (IsIconic(host) || IsZoomed(host)) ShowWindow(host, SW_RESTORE);
    // Tests change the styles, so without this reset a borderless or tool-window frame would carry
    // over to the next test.
    SetWindowLongA(host, GWL_STYLE, WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPSIBLINGS);
    SetWindowLongA(host, GWL_EXSTYLE, 0);
    RECT frame{0, 0, 640, 480};
    // Turns the 640 × 480 client area into the size of the whole frame for this style.
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    SetWindowPos(host, HWND_TOP, 40, 40, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    SetForegroundWindow(host);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == host && IsWindowVisible(host); }));
    // Drops the messages this reset caused, so a test sees only the messages its own calls cause.
    StandIn::TakeHostWindowMessages();
    // These counts are the baseline TearDown compares with, so strings made before the test are
    // not counted.
    live_ = StandIn_LiveStrings();
    badFrees_ = StandIn_BadFrees();
}

void WindowAccess::TearDown() {
    // The checklist is cleared first, so its strings are not counted as a leak.
    StandIn::ClearChecklist();
    Fake::Reset();
    EXPECT_EQ(StandIn_LiveStrings(), live_) << "host strings leaked";
    EXPECT_EQ(StandIn_BadFrees(), badFrees_) << "a string was released twice or was not a host string";
    EXPECT_EQ(StandIn_D3DReferences("swap chain"), 0) << "a swap-chain reference was kept";
    StandIn_ClearError();
}

namespace {

RECT WindowRectOf(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
}
bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
std::string Text(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}
SIZE ClientSize(HWND w) {
    RECT r{};
    GetClientRect(w, &r);
    return {r.right - r.left, r.bottom - r.top};
}

// Gives the window a frame of this style with a client area of width x height.
void Restyle(HWND w, DWORD style, DWORD exStyle, int width, int height) {
    // WS_VISIBLE is taken from the current style, so restyling neither shows nor hides the window.
    SetWindowLongA(w, GWL_STYLE, style | (GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE));
    SetWindowLongA(w, GWL_EXSTYLE, exStyle);
    RECT r{0, 0, width, height};
    AdjustWindowRectEx(&r, style, FALSE, exStyle);
    // SWP_FRAMECHANGED makes the new frame take effect. The other flags keep the position, the Z
    // order and the activation.
    SetWindowPos(w, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    StandIn::PumpMessages();
}

// The window directly above w in the Z order.
HWND Above(HWND w) { return GetWindow(w, GW_HWNDPREV); }

} // namespace

// For every frame style the plug-in must report the 640 × 480 client size. Resizing must keep the
// window's corner, its place behind `front`, and `front`'s focus.
TEST_F(WindowAccess, HostWindowSizesWhateverTheFrame) {
    struct Frame {
        const char* name;
        DWORD style, exStyle;
    } frames[] = {
        {"overlapped", WS_OVERLAPPEDWINDOW, 0},
        {"borderless", WS_POPUP, 0},
        {"tool window", WS_OVERLAPPEDWINDOW, WS_EX_TOOLWINDOW},
        {"dialog frame", WS_CAPTION | WS_SYSMENU, WS_EX_DLGMODALFRAME},
    };
    // A window in front, so that keeping the Z order and not activating can be seen.
    LocalWindow front("in front");
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        Restyle(host, f.style, f.exStyle, 640, 480);
        SetForegroundWindow(front.window());
        // Puts the host directly behind `front` without activating it.
        SetWindowPos(host, front.window(), 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == front.window() && Above(host) == front.window(); }));
        const RECT before = WindowRectOf(host);
        EXPECT_EQ(x.GetWindowClientWidth(), 640);
        EXPECT_EQ(x.GetWindowClientHeight(), 480);
        // The outer size differs with the style, so it is compared with the system's own
        // rectangle.
        EXPECT_EQ(x.GetWindowWidth(), before.right - before.left);
        EXPECT_EQ(x.GetWindowHeight(), before.bottom - before.top);
        EXPECT_EQ(x.WindowPositionX(), before.left);
        EXPECT_EQ(x.WindowPositionY(), before.top);
        EXPECT_EQ(x.GetWindowClientWidthOther(hostHandle()), 640);
        EXPECT_EQ(x.WindowPositionYOther(hostHandle()), before.top);

        x.SetWindowClientSize(800, 600);
        StandIn::PumpMessages();
        EXPECT_EQ(ClientSize(host).cx, 800);
        EXPECT_EQ(ClientSize(host).cy, 600);
        const RECT after = WindowRectOf(host);
        EXPECT_EQ(after.left, before.left);
        EXPECT_EQ(after.top, before.top);
        EXPECT_EQ(Above(host), front.window()) << "the Z order changed";
        EXPECT_EQ(GetForegroundWindow(), front.window()) << "the host window was activated";

        x.SetWindowClientSizeOther(hostHandle(), 320, 200);
        EXPECT_EQ(ClientSize(host).cx, 320);
        EXPECT_EQ(ClientSize(host).cy, 200);
        x.SetWindowSizeOther(hostHandle(), 500, 400);
        // SetWindowSizeOther sets the outer size, here 500 × 400 from the unchanged top-left
        // corner.
        EXPECT_TRUE(WindowRectOf(host) == RECT({before.left, before.top, before.left + 500, before.top + 400}))
            << Text(WindowRectOf(host));
        EXPECT_EQ(Above(host), front.window());
        EXPECT_EQ(GetForegroundWindow(), front.window());
    }
    // Sizes BASIC can pass but no window can have: the window manager clamps them.
    x.SetWindowClientSize(0x7FFFFFFF, -5);
    x.SetWindowClientSizeOther(hostHandle(), -0x7FFFFFFF - 1, 0x7FFFFFFF);
    x.SetWindowSizeOther(hostHandle(), -1, -1);
    StandIn::PumpMessages();
    EXPECT_TRUE(IsWindow(host));
    // Only survival and a non-negative width are required; the exact clamped size is left to the
    // system.
    EXPECT_GE(x.GetWindowWidth(), 0);
}

// Without a display there is no taskbar: a refused request without a foreground window
// joins no thread and asks once more.
TEST_F(WindowAccess, GrabFocusWithoutATaskbar) {
    // A taskbar would be joined instead, so this case runs only on a desktop without one.
    if (FindWindowA("Shell_TrayWnd", nullptr)) GTEST_SKIP() << "this desktop has a taskbar";
    Fake::Control().noForeground = true;
    // With one refusal the first foreground request fails, and the second request is the retry.
    Fake::Control().refuseForeground = 1;
    x.GrabFocus();
    // The host is asked for twice and no thread is joined, since there was neither a foreground
    // window nor a taskbar to join.
    EXPECT_EQ(Fake::Recorded().setForeground, std::vector<HWND>({host, host}));
    EXPECT_TRUE(Fake::Recorded().attaches.empty());
    EXPECT_EQ(GetTopWindow(nullptr), host);
}

// A handle that is not a window, as the host's window or as an argument: every query
// answers 0 and every command leaves the windows alone.
TEST_F(WindowAccess, NoWindowGivesZeroAndChangesNothing) {
    LocalWindow closed("closed");
    const uint32_t closedHandle = closed.handle();
    closed.destroy();
    const RECT hostBefore = WindowRectOf(host);
    // The handles are null, a destroyed window's handle, and the largest 32-bit value.
    for (uint32_t handle : {0u, closedHandle, 0xFFFFFFFFu}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(x.IsAWindow(handle), 0u);
        for (HandleQuery q : {x.GetWindowClientWidthOther, x.GetWindowClientHeightOther, x.GetWindowWidthOther,
                              x.GetWindowHeightOther, x.WindowPositionXOther, x.WindowPositionYOther})
            EXPECT_EQ(q(handle), 0);
        for (HandleFlag q : {x.IsVisibleWindow, x.IsMinimisedWindow, x.IsMaximisedWindow}) EXPECT_EQ(q(handle), 0u);
        for (HandleCommand c : {x.MinimiseWindow, x.MaximiseWindow, x.RestoreWindow, x.HideWindowIcon, x.ShowWindowIcon,
                                x.ActivateWindow})
            c(handle);
        x.PositionWindow(handle, 5, 5);
        x.SetWindowClientSizeOther(handle, 10, 10);
        x.SetWindowSizeOther(handle, 10, 10);

        // The same handle as the host's window.
        StandIn_Core()->mainWindow = reinterpret_cast<void*>(static_cast<uintptr_t>(handle));
        for (Query q : {x.GetWindowClientWidth, x.GetWindowClientHeight, x.GetWindowWidth, x.GetWindowHeight,
                        x.WindowPositionX, x.WindowPositionY})
            EXPECT_EQ(q(), 0);
        for (Flag q : {x.IsVisible, x.IsMinimised, x.IsMaximised, x.HasFocus, x.IsFullScreen}) EXPECT_EQ(q(), 0u);
        // A host without a window reads as screen mode 4, the same value DisplayModes expects for
        // a hidden window.
        EXPECT_EQ(x.GetScreenMode(), 4u);
        // The handle comes back exactly as stored, even though it is not a window.
        EXPECT_EQ(x.GetDBProWindow(), handle);
        x.SetWindowClientSize(10, 10);
        x.HideApplicationIcon();
        x.ShowApplicationIcon();
        x.GrabFocus();
        // The real host is put back before the next handle and before the checks below.
        StandIn_Core()->mainWindow = host;
    }
    StandIn::PumpMessages();
    EXPECT_TRUE(WindowRectOf(host) == hostBefore);
    EXPECT_TRUE(IsWindowVisible(host));
    EXPECT_EQ(GetForegroundWindow(), host);
    EXPECT_EQ(GetWindowLongA(host, GWL_EXSTYLE) & (WS_EX_TOOLWINDOW | WS_EX_APPWINDOW), 0);
    // None of the commands may have reached the real host window.
    EXPECT_TRUE(StandIn::TakeHostWindowMessages().empty());
}

TEST_F(WindowAccess, DesktopWindowAnswersWithItsWorkArea) {
    const uint32_t desktop = x.GetDTWindow();
    EXPECT_EQ(desktop, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(GetDesktopWindow())));
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // For the desktop window the client size is the work area, not the whole display.
    EXPECT_EQ(x.GetWindowClientWidthOther(desktop), work.right - work.left);
    EXPECT_EQ(x.GetWindowClientHeightOther(desktop), work.bottom - work.top);
    // A taskbar at the left edge takes width from the work area, not from the display.
    auto& fake = Fake::Control();
    fake.fakeWorkArea = true;
    // With the work area starting at x = 48, the client width is the display width minus 48; on a
    // 1024-wide display that is 976.
    fake.workArea = {48, 0, x.GetDisplayWidth(), x.GetDisplayHeight()};
    EXPECT_EQ(x.GetWindowClientWidthOther(desktop), x.GetDisplayWidth() - 48);
    EXPECT_EQ(x.GetWindowClientHeightOther(desktop), x.GetDisplayHeight());
    EXPECT_LT(x.GetWindowClientWidthOther(desktop), x.GetDisplayWidth());
    // The outer size of the desktop is the whole display all the same.
    EXPECT_EQ(x.GetWindowWidthOther(desktop), x.GetDisplayWidth());
    EXPECT_EQ(x.GetWindowHeightOther(desktop), x.GetDisplayHeight());
}

TEST_F(WindowAccess, DisplaySizeAndDepth) {
    Screenshot shot("display");
    ASSERT_TRUE(shot.ok()) << shot.error();
    // The display size must match the dimensions of the X screenshot.
    EXPECT_EQ(x.GetDisplayWidth(), shot.width());
    EXPECT_EQ(x.GetDisplayHeight(), shot.height());
    EXPECT_EQ(x.GetDisplayDepth(), 32);  // Xvfb's 24-bit screen, as Windows sees it
    // Every screen device context that was taken must have been released, leaving none
    // outstanding.
    EXPECT_EQ(Fake::Recorded().screenDCs, 0) << "the screen's device context was not released";
    auto& fake = Fake::Control();
    fake.planes = 2;
    fake.bitsPerPixel = 4;
    // The expected 8 is the planes times the bits per pixel, 2 × 4.
    EXPECT_EQ(x.GetDisplayDepth(), 8);
    EXPECT_EQ(Fake::Recorded().screenDCs, 0);
}

TEST_F(WindowAccess, DependencyOnTheSetUpModule) {
    // Looks the functions up by their decorated export names, as the host would.
    auto count = StandIn::ExportOf<int (*)()>(Plugin(), "?GetNumDependencies@@YAHXZ");
    auto id = StandIn::ExportOf<const char* (*)(int)>(Plugin(), "?GetDependencyID@@YAPBDH@Z");
    ASSERT_TRUE(count && id);
    EXPECT_EQ(count(), 1);
    EXPECT_STREQ(id(0), "DBProSetupDebug.dll");
    // An index past the only dependency gives null.
    EXPECT_EQ(id(1), nullptr);
    // These two entry points must not be exported.
    EXPECT_EQ(GetProcAddress(Plugin(), "?ReceiveCoreDataPtr@@YAXPAX@Z"), nullptr);
    EXPECT_EQ(GetProcAddress(Plugin(), "?Destructor@@YAXXZ"), nullptr);
}

namespace {

// The events of the taskbar-button sequence, without the moves and activations around them.
std::vector<std::string> TaskbarEvents(const std::vector<std::string>& messages) {
    std::vector<std::string> events;
    for (const std::string& m : messages) {
        // Keeps show messages and extended-style changes. A WM_WINDOWPOSCHANGED counts only when
        // its flags, read as hex after the 20-character prefix, include SWP_FRAMECHANGED.
        if (m.rfind("WM_SHOWWINDOW", 0) == 0 || m.rfind("WM_STYLECHANGED exstyle", 0) == 0) events.push_back(m);
        else if (m.rfind("WM_WINDOWPOSCHANGED", 0) == 0 && (std::stoul(m.substr(20), nullptr, 16) & SWP_FRAMECHANGED))
            events.push_back("frame changed");
    }
    return events;
}

std::string Hex(LONG v) {
    char t[16];
    // For example, WS_EX_TOOLWINDOW prints as 0x80.
    std::snprintf(t, sizeof t, "0x%lx", static_cast<unsigned long>(v));
    return t;
}

constexpr LONG Tool = WS_EX_TOOLWINDOW, App = WS_EX_APPWINDOW;

} // namespace

// Each case must switch the button's style bit while keeping the visibility and every other
// extended style unchanged.
TEST_F(WindowAccess, TaskbarButtonOfTheHostWindow) {
    struct Case {
        const char* name;
        bool visible, show;
        bool viaHandle;
    } cases[] = {
        {"HIDE APP ICON, visible", true, false, false},  {"SHOW APP ICON, visible", true, true, false},
        {"HIDE APP ICON, hidden", false, false, false},  {"SHOW APP ICON, hidden", false, true, false},
        {"HIDE WINDOW ICON, visible", true, false, true}, {"SHOW WINDOW ICON, hidden", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window starts as a tool window when the icon is to be shown and as an app window
        // when it is to be hidden, so every call has something to change.
        SetWindowLongA(host, GWL_EXSTYLE, c.show ? Tool : App);
        ShowWindow(host, c.visible ? SW_SHOW : SW_HIDE);
        StandIn::PumpMessages();
        const LONG before = GetWindowLongA(host, GWL_EXSTYLE);
        // Empties the message record, so only the call's own messages are checked.
        StandIn::TakeHostWindowMessages();
        if (c.viaHandle) (c.show ? x.ShowWindowIcon : x.HideWindowIcon)(hostHandle());
        else (c.show ? x.ShowApplicationIcon : x.HideApplicationIcon)();
        StandIn::PumpMessages();
        const LONG after = GetWindowLongA(host, GWL_EXSTYLE);
        EXPECT_EQ(after & (Tool | App), c.show ? App : Tool) << Hex(after);
        EXPECT_EQ(after & ~(Tool | App), before & ~(Tool | App)) << "other extended styles changed";
        EXPECT_EQ(IsWindowVisible(host) != 0, c.visible);
        const std::string restyle = "WM_STYLECHANGED exstyle " + Hex(before) + " -> " + Hex(after);
        // A visible window is expected to be hidden, restyled, given a new frame and shown again.
        // A hidden one is only restyled and reframed.
        const std::vector<std::string> expected =
            c.visible ? std::vector<std::string>{"WM_SHOWWINDOW 0", restyle, "frame changed", "WM_SHOWWINDOW 1"}
                      : std::vector<std::string>{restyle, "frame changed"};
        EXPECT_EQ(TaskbarEvents(StandIn::TakeHostWindowMessages()), expected);
    }
}

TEST_F(WindowAccess, TaskbarButtonOfAnotherProgramsWindow) {
    TargetWindow target("Brenvik Taskbar Target", "BrenvikTaskbarTarget", RGB(200, 40, 40), 760, 100);
    ASSERT_TRUE(IsWindow(target.window()));
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "visible" : "hidden");
        // SW_SHOWNA shows the target without activating it.
        ShowWindow(target.window(), visible ? SW_SHOWNA : SW_HIDE);
        ASSERT_TRUE(WaitUntil([&] { return (IsWindowVisible(target.window()) != 0) == visible; }));
        x.HideWindowIcon(target.handle());
        EXPECT_EQ(GetWindowLongA(target.window(), GWL_EXSTYLE) & (Tool | App), Tool);
        // Switching the button must not change whether the window is shown.
        EXPECT_EQ(x.IsVisibleWindow(target.handle()), visible ? 1u : 0u);
        x.ShowWindowIcon(target.handle());
        EXPECT_EQ(GetWindowLongA(target.window(), GWL_EXSTYLE) & (Tool | App), App);
        EXPECT_EQ(x.IsVisibleWindow(target.handle()), visible ? 1u : 0u);
    }
}

TEST_F(WindowAccess, StateOfTheHostWindow) {
    // SetUp leaves the host visible and in the foreground, so both queries start at 1.
    EXPECT_EQ(x.IsVisible(), 1u);
    EXPECT_EQ(x.HasFocus(), 1u);
    EXPECT_EQ(x.GetDBProWindow(), hostHandle());
    struct Case {
        const char* name;
        int show;
        uint32_t visible, minimised, maximised;
    } cases[] = {
        {"minimised", SW_MINIMIZE, 1, 1, 0},
        {"maximised", SW_MAXIMIZE, 1, 0, 1},
        {"restored", SW_RESTORE, 1, 0, 0},
        {"hidden", SW_HIDE, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowWindow(host, c.show);
        StandIn::PumpMessages();
        EXPECT_EQ(x.IsVisible(), c.visible);
        EXPECT_EQ(x.IsMinimised(), c.minimised);
        EXPECT_EQ(x.IsMaximised(), c.maximised);
        // For the host, the forms that take a handle must agree with the forms that take none.
        EXPECT_EQ(x.IsVisibleWindow(hostHandle()), c.visible);
        EXPECT_EQ(x.IsMinimisedWindow(hostHandle()), c.minimised);
        EXPECT_EQ(x.IsMaximisedWindow(hostHandle()), c.maximised);
    }
}

// This program's window goes through the placement record itself.
TEST_F(WindowAccess, PlacementOfTheHostWindow) {
    const RECT normal = WindowRectOf(host);
    const uint32_t h = hostHandle();
    // Each restore must bring back the rectangle taken before the first change.
    x.MaximiseWindow(h);
    EXPECT_EQ(x.IsMaximised(), 1u);
    EXPECT_FALSE(WindowRectOf(host) == normal);
    x.RestoreWindow(h);
    EXPECT_EQ(x.IsMaximised(), 0u);
    EXPECT_TRUE(WindowRectOf(host) == normal) << Text(WindowRectOf(host));
    x.MinimiseWindow(h);
    EXPECT_EQ(x.IsMinimised(), 1u);
    EXPECT_EQ(x.WindowPositionX(), -32000);
    x.RestoreWindow(h);
    EXPECT_EQ(x.IsMinimised(), 0u);
    EXPECT_TRUE(WindowRectOf(host) == normal) << Text(WindowRectOf(host));
}

TEST_F(WindowAccess, PlacementOfAnotherProgramsWindow) {
    TargetWindow target("Brenvik Placement Target", "BrenvikPlacementTarget", RGB(40, 40, 200), 760, 100, 300, 200);
    ASSERT_TRUE(IsWindow(target.window()));
    const uint32_t t = target.handle();
    // This is the rectangle from before any placement change, and each restore must return to it.
    const RECT normal = WindowRectOf(target.window());
    EXPECT_EQ(x.IsAWindow(t), 1u);
    EXPECT_EQ(x.IsVisibleWindow(t), 1u);
    // The position and outer size given to target_window.exe on its command line.
    EXPECT_EQ(x.GetWindowWidthOther(t), 300);
    EXPECT_EQ(x.GetWindowHeightOther(t), 200);
    EXPECT_EQ(x.WindowPositionXOther(t), 760);
    EXPECT_EQ(x.WindowPositionYOther(t), 100);
    RECT client{};
    GetClientRect(target.window(), &client);
    EXPECT_EQ(x.GetWindowClientWidthOther(t), client.right);
    EXPECT_EQ(x.GetWindowClientHeightOther(t), client.bottom);

    // The other program's thread carries the placement out when it gets to it.
    x.MaximiseWindow(t);
    EXPECT_TRUE(WaitUntil([&] { return x.IsMaximisedWindow(t) == 1u; }));
    EXPECT_FALSE(WindowRectOf(target.window()) == normal);
    x.RestoreWindow(t);
    EXPECT_TRUE(WaitUntil([&] { return x.IsMaximisedWindow(t) == 0u && WindowRectOf(target.window()) == normal; }))
        << Text(WindowRectOf(target.window()));
    x.MinimiseWindow(t);
    EXPECT_TRUE(WaitUntil([&] { return x.IsMinimisedWindow(t) == 1u; }));
    // The queries that take no handle still look only at the host.
    EXPECT_EQ(x.IsMinimised(), 0u) << "the host window is not the one minimised";
    x.RestoreWindow(t);
    EXPECT_TRUE(WaitUntil([&] { return x.IsMinimisedWindow(t) == 0u && WindowRectOf(target.window()) == normal; }))
        << Text(WindowRectOf(target.window()));

    x.SetWindowClientSizeOther(t, 250, 150);
    GetClientRect(target.window(), &client);
    EXPECT_EQ(client.right, 250);
    EXPECT_EQ(client.bottom, 150);
    x.SetWindowSizeOther(t, 280, 190);
    EXPECT_EQ(x.GetWindowWidthOther(t), 280);
    EXPECT_EQ(x.GetWindowHeightOther(t), 190);

    // Behind the host window, POSITION WINDOW moves it and puts it on top.
    SetForegroundWindow(host);
    SetWindowPos(target.window(), host, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Waits until the target is no longer the top window and the host has the foreground.
    ASSERT_TRUE(WaitUntil([&] { return GetTopWindow(nullptr) != target.window() && GetForegroundWindow() == host; }));
    x.PositionWindow(t, 700, 520);
    EXPECT_TRUE(WaitUntil([&] { return GetTopWindow(nullptr) == target.window(); }));
    // The size of 280 × 190 from the call before, placed at (700, 520), gives (700, 520)-(980,
    // 710).
    EXPECT_TRUE(WindowRectOf(target.window()) == RECT({700, 520, 980, 710})) << Text(WindowRectOf(target.window()));
}

TEST_F(WindowAccess, HasFocusFollowsTheForegroundWindow) {
    TargetWindow target("Brenvik Focus Target", "BrenvikFocusTarget", RGB(40, 200, 40), 760, 100);
    ASSERT_TRUE(IsWindow(target.window()));
    SetForegroundWindow(target.window());
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == target.window(); }));
    // Another program has the foreground, so the host reports no focus.
    EXPECT_EQ(x.HasFocus(), 0u);
    x.GrabFocus();
    EXPECT_TRUE(WaitUntil([&] { return x.HasFocus() == 1u; }));
    // One request, which is accepted, so no thread is joined.
    EXPECT_EQ(Fake::Recorded().setForeground, std::vector<HWND>{host});
    EXPECT_TRUE(Fake::Recorded().attaches.empty());
    EXPECT_EQ(GetTopWindow(nullptr), host);
}

TEST_F(WindowAccess, GrabFocusWhenTheHostIsInFrontDoesNothing) {
    LocalWindow behind("behind", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // `behind` sits directly under the host, so any Z-order change by the calls would show in
    // GW_HWNDNEXT.
    SetWindowPos(behind.window(), host, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetForegroundWindow(host);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == host; }));
    StandIn::TakeHostWindowMessages();
    // Clears what the setup above recorded, so only the two calls below are checked.
    Fake::Reset();
    x.GrabFocus();
    x.ActivateWindow(hostHandle());
    // With the host already in front, neither call asks for the foreground, joins threads or sends
    // the host any messages.
    EXPECT_TRUE(Fake::Recorded().setForeground.empty());
    EXPECT_TRUE(Fake::Recorded().attaches.empty());
    EXPECT_TRUE(StandIn::TakeHostWindowMessages().empty());
    EXPECT_EQ(GetWindow(host, GW_HWNDNEXT), behind.window());
}

// The system refuses the host window the foreground: the input of the foreground window's
// thread (or, without one, the taskbar's) is joined to the host thread for a second
// request and parted again; the host window comes to the top either way.
TEST_F(WindowAccess, GrabFocusPastARefusal) {
    TargetWindow target("Brenvik Refusal Target", "BrenvikRefusalTarget", RGB(200, 200, 40), 760, 100);
    ASSERT_TRUE(IsWindow(target.window()));
    HWND tray = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (tray = FindWindowA("Shell_TrayWnd", nullptr)) != nullptr; }, 10000))
        << "no taskbar window on this desktop";
    const DWORD hostThread = GetCurrentThreadId();
    struct Case {
        const char* name;
        bool noForeground;
        bool viaActivate;
        // The thread whose input the plug-in is expected to join to the host thread for the second
        // request.
        DWORD joined;
    } cases[] = {
        {"GRAB FOCUS, another program in front", false, false, target.thread()},
        {"SET ACTIVE WINDOW host, another program in front", false, true, target.thread()},
        {"GRAB FOCUS, no foreground window", true, false, GetWindowThreadProcessId(tray, nullptr)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetForegroundWindow(target.window());
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == target.window(); }));
        Fake::Reset();
        Fake::Control().noForeground = c.noForeground;
        // With one refusal the first request fails, and the second, made after joining, succeeds.
        Fake::Control().refuseForeground = 1;
        if (c.viaActivate) x.ActivateWindow(hostHandle());
        else x.GrabFocus();
        const auto& r = Fake::Recorded();
        EXPECT_EQ(r.setForeground, std::vector<HWND>({host, host}));
        // There must be exactly two attach calls from the same thread: one joining before the
        // retry and one parting after it.
        ASSERT_EQ(r.attaches.size(), 2u);
        EXPECT_EQ(r.attaches[0].from, c.joined);
        EXPECT_EQ(r.attaches[0].to, hostThread);
        EXPECT_TRUE(r.attaches[0].attach);
        EXPECT_TRUE(r.attaches[0].result) << "the threads were not joined";
        EXPECT_EQ(r.attaches[1].from, c.joined);
        EXPECT_EQ(r.attaches[1].to, hostThread);
        EXPECT_FALSE(r.attaches[1].attach);
        EXPECT_TRUE(r.attaches[1].result);
        EXPECT_EQ(GetTopWindow(nullptr), host);
        // Gives the foreground query its real answer again, so HasFocus can see the host in front.
        Fake::Control().noForeground = false;
        EXPECT_TRUE(WaitUntil([&] { return x.HasFocus() == 1u; }));
    }
}

TEST_F(WindowAccess, SetActiveWindowAsksOnceForAnotherWindow) {
    TargetWindow target("Brenvik Activate Target", "BrenvikActivateTarget", RGB(40, 200, 200), 760, 100);
    ASSERT_TRUE(IsWindow(target.window()));
    SetForegroundWindow(host);
    ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == host; }));
    // A refused request for another window is not retried and joins no thread, so the host keeps
    // the foreground.
    Fake::Control().refuseForeground = 1;
    x.ActivateWindow(target.handle());
    EXPECT_EQ(Fake::Recorded().setForeground, std::vector<HWND>{target.window()});
    EXPECT_TRUE(Fake::Recorded().attaches.empty());
    EXPECT_EQ(GetForegroundWindow(), host);
    // No refusal is left, so this second call succeeds.
    x.ActivateWindow(target.handle());
    EXPECT_TRUE(WaitUntil([&] { return GetForegroundWindow() == target.window(); }));
    EXPECT_EQ(x.HasFocus(), 0u);
}

// SCREEN MODE and its parts: the device's answer first, then the host window against the
// desktop.
TEST_F(WindowAccess, DisplayModes) {
    // A covering borderless window matches this desktop rectangle exactly.
    const RECT desktop = WindowRectOf(GetDesktopWindow());
    enum Window { Ordinary, Maximised, Covering, OneEdgeShort, Hidden };
    // The table expects mode 0 for exclusive full screen, 1 for an ordinary or maximised window, 2
    // for a borderless window one pixel short, 3 for a borderless window covering the desktop, and
    // 4 for a hidden window. IsFullScreen is 1 only in mode 3.
    struct Case {
        const char* name;
        Window window;
        int device, swapChain, parameters, windowed;  // device present; results; Windowed
        // Without a device, IsExclusive gives 0xFFFFFFFF and no swap chain is asked for. When
        // GetSwapChain fails there is nothing to release. A hidden window is asked for its swap
        // chain only once.
        uint32_t exclusive, mode, fullScreen;
        int asks, releases;  // GetSwapChain and Release calls of IS EXCLUSIVE + SCREEN MODE
    } cases[] = {
        {"ordinary window", Ordinary, 1, S_OK, S_OK, TRUE, 0, 1, 0, 2, 2},
        {"maximised window", Maximised, 1, S_OK, S_OK, TRUE, 0, 1, 0, 2, 2},
        {"borderless, covering the desktop", Covering, 1, S_OK, S_OK, TRUE, 0, 3, 1, 2, 2},
        {"borderless, one edge a pixel short", OneEdgeShort, 1, S_OK, S_OK, TRUE, 0, 2, 0, 2, 2},
        {"hidden", Hidden, 1, S_OK, S_OK, TRUE, 0, 4, 0, 1, 1},
        {"exclusive full screen", Ordinary, 1, S_OK, S_OK, FALSE, 1, 0, 0, 2, 2},
        {"no device", Ordinary, 0, S_OK, S_OK, TRUE, 0xFFFFFFFF, 1, 0, 0, 0},
        {"GetSwapChain fails", Covering, 1, D3DERR_INVALIDCALL, S_OK, TRUE, 0xFFFFFFFF, 3, 1, 2, 0},
        {"GetPresentParameters fails", OneEdgeShort, 1, S_OK, D3DERR_INVALIDCALL, TRUE, 0xFFFFFFFF, 2, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWindowLongA(host, GWL_STYLE, (c.window == Covering || c.window == OneEdgeShort ? WS_POPUP : WS_OVERLAPPEDWINDOW) |
                                            WS_VISIBLE);
        ShowWindow(host, SW_RESTORE);
        if (c.window == Covering || c.window == OneEdgeShort)
            SetWindowPos(host, nullptr, desktop.left, desktop.top, desktop.right - desktop.left,
                         desktop.bottom - desktop.top - (c.window == OneEdgeShort ? 1 : 0), SWP_NOZORDER | SWP_FRAMECHANGED);
        else
            SetWindowPos(host, nullptr, 40, 40, 660, 500, SWP_NOZORDER | SWP_FRAMECHANGED);
        if (c.window == Maximised) ShowWindow(host, SW_MAXIMIZE);
        if (c.window == Hidden) ShowWindow(host, SW_HIDE);
        StandIn::PumpMessages();
        // Resets the device state after the window changes, then sets this case's device answers.
        StandIn_SetupReset();
        StandIn_SetDevicePresent(c.device);
        StandIn_SetGetSwapChainResult(c.swapChain);
        StandIn_SetGetPresentParametersResult(c.parameters);
        StandIn_SetWindowed(c.windowed);

        EXPECT_EQ(x.IsExclusive(), c.exclusive);
        EXPECT_EQ(x.GetScreenMode(), c.mode);
        EXPECT_EQ(x.IsFullScreen(), c.fullScreen);
        EXPECT_EQ(StandIn_D3DCalls("GetSwapChain"), c.asks);
        EXPECT_EQ(StandIn_D3DCalls("Release"), c.releases) << "every swap chain got is released once";
        EXPECT_EQ(StandIn_D3DCalls("AddRef"), 0);
        EXPECT_EQ(StandIn_D3DReferences("swap chain"), 0);
        EXPECT_EQ(StandIn_D3DReferences("device"), 0);
    }
    // Leaves the host restored after the hidden and borderless cases.
    ShowWindow(host, SW_RESTORE);
}

TEST_F(WindowAccess, IsExclusiveAsksTheDeviceInOrder) {
    // Windowed is FALSE in the present parameters, so IsExclusive must report 1.
    StandIn_SetWindowed(FALSE);
    EXPECT_EQ(x.IsExclusive(), 1u);
    std::vector<std::string> log;
    for (int i = 0; i < StandIn_D3DLogSize(); ++i) log.push_back(StandIn_D3DLogLine(i));
    // The swap chain is taken, its parameters are read, and it is released exactly once, in that
    // order.
    EXPECT_EQ(log, std::vector<std::string>({"GetDirect3DDevice() → device 1", "GetSwapChain(device 1, 0) → swap chain 2",
                                             "GetPresentParameters(swap chain 2) → Windowed 0",
                                             "Release(swap chain 2) → 1"}));
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // An optional first argument sets the screenshot folder; otherwise pictures go to /tmp.
    if (argc > 1) Screenshot::SetFolder(argv[1]);
    StandIn::InstallMessageBoxRecorder(nullptr);
    std::string why;
    // Without the plug-in and its fakes in place no test could run, so the program ends with 1.
    if (!Plugin() || !Fake::Install(Plugin(), why)) {
        std::fprintf(stderr, "cannot prepare BrenvikUtil_13.dll: %s\n", Plugin() ? why.c_str() : "not loaded");
        return 1;
    }
    return RUN_ALL_TESTS();
}
