// Walking and searching the desktop's windows, titles and class names, the monitor
// checklist, and screenshots of another program's window being moved and minimised.
#include <shlwapi.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host_runtime.h"
#include "plugin.h"
#include "test_windows.h"

namespace {

// Appends each handle EnumWindows reports to the vector passed through p. Returning TRUE lets the
// enumeration run through the whole list.
BOOL CALLBACK Collect(HWND w, LPARAM p) {
    reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
    return TRUE;
}
// Collects the system's own top-level window list, front to back, which a walk is compared
// against.
std::vector<HWND> EnumeratedWindows() {
    std::vector<HWND> all;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&all));
    return all;
}

// The rest of the walk that `first` began.
std::vector<HWND> Walk(uint32_t first, const Exports& x) {
    std::vector<HWND> seen;
    // A zero handle ends the walk, so a first handle of 0 gives an empty vector. Each nonzero
    // 32-bit value is widened back to an HWND.
    for (uint32_t h = first; h; h = x.NextWindow()) seen.push_back(reinterpret_cast<HWND>(static_cast<uintptr_t>(h)));
    return seen;
}

bool Contains(const std::vector<HWND>& v, HWND w) { return std::find(v.begin(), v.end(), w) != v.end(); }

} // namespace

// The walk begun by FirstWindow and continued by NextWindow must give exactly the handles
// EnumWindows gives, in the same order, and must include the host window.
TEST_F(WindowAccess, WalkMatchesTheSystemsWindowList) {
    std::vector<HWND> walked, listed;
    // Another program may open a window at any moment: take the two within one unchanged list.
    for (int attempt = 0; attempt < 5; ++attempt) {
        listed = EnumeratedWindows();
        walked = Walk(x.FirstWindow(), x);
        // If the list taken after the walk equals the one taken before, no window came or went in
        // between, so the comparison is fair. After five unequal tries the last pair is compared
        // anyway.
        if (EnumeratedWindows() == listed) break;
    }
    EXPECT_EQ(walked, listed);
    EXPECT_TRUE(Contains(walked, host));
    // Once the walk has returned 0, further NextWindow calls keep returning 0.
    EXPECT_EQ(x.NextWindow(), 0u);
    EXPECT_EQ(x.NextWindow(), 0u) << "an exhausted walk stays exhausted";
}

TEST_F(WindowAccess, WalkSkipsClosedWindowsAndDoesNotSeeNewOnes) {
    LocalWindow behind("Brenvik walk one"), front("Brenvik walk two");
    // Front to back: the newer window first, then the one behind it.
    EXPECT_EQ(x.FirstWindowTitleMode("Brenvik walk", 2), front.handle());
    // This window is made after the search handed out its first result, so the walk already under
    // way must not reach it.
    LocalWindow later("Brenvik walk three");
    // Destroying the only window left in the old walk leaves NextWindow with nothing to give.
    behind.destroy();
    EXPECT_EQ(x.NextWindow(), 0u) << "a closed window or one made after the snapshot was handed out";
    // A new search sees the windows as they are now: `later`, the newest, in front of `front`,
    // while `behind` is gone.
    EXPECT_EQ(Walk(x.FirstWindowTitleMode("Brenvik walk", 2), x), std::vector<HWND>({later.window(), front.window()}));
    // A title that no window has gives 0 at once, and the walk it began is already empty.
    EXPECT_EQ(x.FirstWindowTitle("no window has this title"), 0u);
    EXPECT_EQ(x.NextWindow(), 0u);
}

TEST_F(WindowAccess, TitleSearchModes) {
    // These are probes a to e, in this order. The fourth title holds a non-ASCII byte and the
    // fifth is empty.
    const char* const titles[] = {"Brenvik Probe", "brenvik probe", "An Brenvik Probe here", "\xC4rger", ""};
    std::vector<std::unique_ptr<LocalWindow>> probes;
    for (const char* t : titles) probes.push_back(std::make_unique<LocalWindow>(t));
    // Which probes each search finds, as letters a-e in the order of `titles`.
    struct Case {
        const char* search;
        // The four strings are the expected matches for modes 0 to 3. Across the first row, mode 0
        // finds only the exact title (a), mode 1 also ignores case (ab), mode 2 finds the text
        // inside a title (ac), and mode 3 does both (abc).
        const char* byMode[4];
    } cases[] = {
        {"Brenvik Probe", {"a", "ab", "ac", "abc"}},
        {"", {"e", "e", "abcde", "abcde"}},
        {nullptr, {"e", "e", "abcde", "abcde"}},
        {"\xE4rger", {"", "d", "", "d"}},
        {"PROBE", {"", "", "", "abc"}},
    };
    // A null search is expected to behave like the empty one: in the exact modes only the empty
    // title e matches, and in the containing modes every probe does. Probe d is found only by the
    // case-ignoring modes 1 and 3.
    for (const Case& c : cases) {
        for (uint32_t mode = 0; mode < 4; ++mode) {
            SCOPED_TRACE(std::string("search \"") + (c.search ? c.search : "<null>") + "\", mode " + std::to_string(mode));
            const std::vector<HWND> seen = Walk(x.FirstWindowTitleMode(c.search, mode), x);
            std::string found;
            for (size_t i = 0; i < probes.size(); ++i) {
                // Other windows on the desktop may match as well, so only the probes are counted,
                // and each may come at most once in one walk.
                const auto n = std::count(seen.begin(), seen.end(), probes[i]->window());
                EXPECT_LE(n, 1) << "a window came twice";
                if (n) found += static_cast<char>('a' + i);
            }
            EXPECT_EQ(found, c.byMode[mode]);
        }
    }
    // The one-parameter form is mode 0.
    const std::vector<HWND> exact = Walk(x.FirstWindowTitle("Brenvik Probe"), x);
    EXPECT_TRUE(Contains(exact, probes[0]->window()));
    EXPECT_FALSE(Contains(exact, probes[1]->window()));
    // No search in the table, the null one included, may leave an error code set.
    EXPECT_EQ(StandIn_ErrorCode(), 0);
}

TEST_F(WindowAccess, ClassSearch) {
    // The target belongs to another process, so the class search has to find classes this program
    // never registered.
    TargetWindow target("Brenvik Class Target", "BrenvikClassTarget", RGB(90, 90, 90), 760, 100);
    ASSERT_TRUE(IsWindow(target.window()));
    EXPECT_EQ(Walk(x.FirstWindowClass("BrenvikClassTarget"), x), std::vector<HWND>{target.window()});
    // The one-parameter form compares case-sensitively, so the lowercase class name finds nothing.
    EXPECT_EQ(x.FirstWindowClass("brenvikclasstarget"), 0u);
    EXPECT_EQ(Walk(x.FirstWindowClassMode("brenvikclasstarget", 1), x), std::vector<HWND>{target.window()});
    // Modes 2 and 3 accept part of the class name, and mode 3 also ignores case.
    EXPECT_EQ(Walk(x.FirstWindowClassMode("ClassTarg", 2), x), std::vector<HWND>{target.window()});
    EXPECT_EQ(Walk(x.FirstWindowClassMode("CLASSTARG", 3), x), std::vector<HWND>{target.window()});
    HWND tray = nullptr;
    // The taskbar may appear some time after the tests start, so up to ten seconds are allowed for
    // it.
    ASSERT_TRUE(WaitUntil([&] { return (tray = FindWindowA("Shell_TrayWnd", nullptr)) != nullptr; }, 10000));
    // A shell class matched case-insensitively shows that the search is not limited to test
    // windows.
    EXPECT_EQ(x.FirstWindowClassMode("shell_traywnd", 1), reinterpret_cast<uintptr_t>(tray));
}

// A mode out of range is reported before anything changes: the walk already begun goes on.
TEST_F(WindowAccess, SearchModeOutOfRange) {
    LocalWindow one("Brenvik range one"), two("Brenvik range two"), three("Brenvik range three");
    // Mode 2 with the shared prefix gives exactly the three range windows. Their order is the
    // reference for every case below.
    const std::vector<HWND> all = Walk(x.FirstWindowTitleMode("Brenvik range", 2), x);
    ASSERT_EQ(all.size(), 3u);
    struct Case {
        bool title;
        uint32_t mode;
    } cases[] = {{true, 4}, {true, 5}, {true, 0xFFFFFFFF}, {false, 4}, {false, 5}, {false, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title ? "title" : "class") + " mode " + std::to_string(c.mode));
        // Each case starts a fresh walk and takes its first window, so a walk is under way when
        // the bad mode arrives.
        EXPECT_EQ(x.FirstWindowTitleMode("Brenvik range", 2), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(all[0])));
        const uint32_t result =
            c.title ? x.FirstWindowTitleMode("", c.mode) : x.FirstWindowClassMode(LocalWindow::ClassName(), c.mode);
        EXPECT_EQ(result, 0u);
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), std::string("Runtime Error - Window ") + (c.title ? "title" : "class") +
                                                       " search mode must be from 0 to 3");
        // The rejected call must neither restart nor end that walk: NextWindow goes on with the
        // second and third windows.
        EXPECT_EQ(Walk(x.NextWindow(), x), std::vector<HWND>(all.begin() + 1, all.end()));
    }
}

TEST_F(WindowAccess, TitlesAndClassNames) {
    // The target gets one more character than this, so its title differs from the local window's.
    const std::string longTitle(5000, 'T');
    TargetWindow target(longTitle + "!", "BrenvikTitleTarget", RGB(120, 60, 30), 760, 100);
    ASSERT_TRUE(IsWindow(target.window()));
    LocalWindow local(longTitle.c_str()), untitled("");
    // This handle was once a window but no longer is one.
    LocalWindow closed("closed");
    const uint32_t closedHandle = closed.handle();
    closed.destroy();
    struct Case {
        const char* name;
        uint32_t handle;
        std::string title, className;
    } cases[] = {
        {"another program's window, 5,001 characters", target.handle(), longTitle + "!", "BrenvikTitleTarget"},
        {"this program's window, 5,000 characters", local.handle(), longTitle, LocalWindow::ClassName()},
        {"empty title", untitled.handle(), "", LocalWindow::ClassName()},
        {"handle 0", 0, "", ""},
        {"closed window", closedHandle, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both getters take the previous result string and a handle, and they return a new host
        // string.
        for (StringOfHandle f : {x.WindowTitle, x.WindowClass}) {
            const int live = StandIn_LiveStrings();
            char* result = f(HostString("the previous result"), c.handle);
            // The count is taken before HostString, which adds one string. The getter must free
            // that string and add its own, so the net change is exactly one.
            EXPECT_EQ(StandIn_LiveStrings(), live + 1) << "the old string was not freed, or no string came back";
            ASSERT_NE(result, nullptr) << "a string is always returned";
            // TakeString frees the result, which brings the count back to `live`.
            EXPECT_EQ(TakeString(result), f == x.WindowTitle ? c.title : c.className);
            // A null previous string is accepted and gives the same text.
            EXPECT_EQ(TakeString(f(nullptr, c.handle)), f == x.WindowTitle ? c.title : c.className);
        }
    }
}

TEST_F(WindowAccess, MonitorsThroughTheHostChecklist) {
    auto& fake = Fake::Control();
    const Host::CoreData& core = *StandIn_Core();
    auto item = [](int i) { return StandIn::ReadChecklistEntry(i); };

    // The real display: one monitor as large as the screen.
    x.ChecklistMonitors();
    // On the real display the checklist gets a text and four values for each monitor: its left and
    // top, then its width and height.
    EXPECT_EQ(core.checklistValid, 1);
    EXPECT_EQ(core.checklistHasTexts, 1);
    EXPECT_EQ(core.checklistHasValues, 1);
    EXPECT_EQ(core.checklistCount, 1);
    EXPECT_EQ(item(0).text, "\\\\.\\DISPLAY1");
    EXPECT_EQ(item(0).a, 0);
    EXPECT_EQ(item(0).b, 0);
    EXPECT_EQ(item(0).c, x.GetDisplayWidth());
    EXPECT_EQ(item(0).d, x.GetDisplayHeight());
    ASSERT_FALSE(Fake::Recorded().monitorInfoSizes.empty());
    EXPECT_EQ(Fake::Recorded().monitorInfoSizes[0], 72u);
    // Cleared so the next part starts from an empty checklist.
    StandIn::ClearChecklist();

    // Two monitors, then one: the count follows, the capacity stays.
    fake.fakeMonitors = true;
    // The second monitor's size comes from its rectangle: 3200 − 1920 = 1280 wide and 824 − (−200)
    // = 1024 high. Its top is 200 pixels above the first monitor's.
    fake.monitors = {{"\\\\.\\DISPLAY1", {0, 0, 1920, 1080}}, {"\\\\.\\DISPLAY2", {1920, -200, 3200, 824}}};
    x.ChecklistMonitors();
    EXPECT_EQ(core.checklistCount, 2);
    EXPECT_EQ(core.checklistCapacity, 2);
    EXPECT_EQ(item(1).text, "\\\\.\\DISPLAY2");
    EXPECT_EQ(item(1).a, 1920);
    EXPECT_EQ(item(1).b, -200);
    EXPECT_EQ(item(1).c, 1280);
    EXPECT_EQ(item(1).d, 1024);
    // Fewer monitors lower the count only, and the array keeps room for two.
    fake.monitors.pop_back();
    x.ChecklistMonitors();
    EXPECT_EQ(core.checklistCount, 1);
    EXPECT_EQ(core.checklistCapacity, 2);
    EXPECT_EQ(item(0).text, "\\\\.\\DISPLAY1");
    EXPECT_EQ(item(0).c, 1920);
    EXPECT_EQ(item(0).d, 1080);

    // A name longer than the text's buffer grows it.
    const std::string longName = "\\\\.\\DISPLAY_WITH_A_LONG_NAME_31";
    // 31 characters plus the terminating nul need at least 32 bytes, more than the earlier
    // 12-character names used.
    ASSERT_EQ(longName.size(), 31u);
    fake.monitors = {{longName, {-1280, 0, 0, 1024}}};
    x.ChecklistMonitors();
    EXPECT_EQ(item(0).text, longName);
    EXPECT_GE(item(0).textCapacity, 32u);
    EXPECT_EQ(item(0).a, -1280);

    // Repeated calls keep what they have: no new host strings, nothing freed twice.
    const int live = StandIn_LiveStrings(), badFrees = StandIn_BadFrees();
    // The live-string count must not move, so each call with the same list works with the strings
    // already in place.
    for (int i = 0; i < 100; ++i) x.ChecklistMonitors();
    EXPECT_EQ(StandIn_LiveStrings(), live);
    EXPECT_EQ(StandIn_BadFrees(), badFrees);
    EXPECT_EQ(item(0).text, longName);
}

// The host may leave a checklist of its own: a larger array, entries without texts, texts
// too short for a device name.
TEST_F(WindowAccess, MonitorsIntoAChecklistTheHostLeft) {
    auto& fake = Fake::Control();
    fake.fakeMonitors = true;
    // Three side-by-side 800 × 600 monitors, so entry i is expected at x = 800 × i.
    fake.monitors = {{"\\\\.\\DISPLAY1", {0, 0, 800, 600}}, {"\\\\.\\DISPLAY2", {800, 0, 1600, 600}},
                     {"\\\\.\\DISPLAY3", {1600, 0, 2400, 600}}};
    struct Case {
        const char* name;
        int capacity;
        std::vector<StandIn::PrefilledText> texts;
        int capacityAfter;
    } cases[] = {
        {"larger array, null and short texts", 5, {{nullptr, 0}, {"ab", 3}, {"xyz", 0}, {"kept", 8}}, 5},
        {"smaller array, its text kept", 1, {{"old", 16}}, 3},
        {"array without texts", 3, {{nullptr, 0}, {nullptr, 0}, {nullptr, 0}}, 3},
    };
    const Host::CoreData& core = *StandIn_Core();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandIn::PrefillChecklist(c.capacity, c.texts);
        const int badFrees = StandIn_BadFrees();
        x.ChecklistMonitors();
        // Whatever texts the host left, none may be freed twice or freed as a string the host did
        // not make.
        EXPECT_EQ(StandIn_BadFrees(), badFrees);
        EXPECT_EQ(core.checklistCount, 3);
        EXPECT_EQ(core.checklistCapacity, c.capacityAfter);
        for (int i = 0; i < 3; ++i) {
            const StandIn::ChecklistItem e = StandIn::ReadChecklistEntry(i);
            EXPECT_EQ(e.text, "\\\\.\\DISPLAY" + std::to_string(i + 1));
            // The device names have 12 characters, so each buffer needs at least 13 bytes.
            EXPECT_GE(e.textCapacity, 13u);
            EXPECT_EQ(e.a, 800 * i);
            EXPECT_EQ(e.c, 800);
            EXPECT_EQ(e.d, 600);
            // Values beyond the four compared ones are expected to be zero.
            for (uint32_t v : e.extra) EXPECT_EQ(v, 0u);
        }
        // Entries past the monitor count must keep what the host put there.
        if (c.capacity > 3) {
            EXPECT_EQ(StandIn::ReadChecklistEntry(3).text, "kept");
        }
        StandIn::ClearChecklist();
    }
}

// What a person sees: the target's colour where its client area is, before and after it
// moves, gone while it is minimised, back when it is restored.
TEST_F(WindowAccess, ScreenshotsOfAnotherProgramsWindow) {
    const COLORREF colour = RGB(0x20, 0xA0, 0x60);
    // This is the same colour in the 0xRRGGBB form that Screenshot::pixel returns.
    const uint32_t rgb = 0x20A060;
    TargetWindow target("Brenvik Screenshot Target", "BrenvikScreenshotTarget", colour, 760, 80, 320, 240);
    ASSERT_TRUE(IsWindow(target.window()));
    const uint32_t t = target.handle();
    // Points well inside the client area, in screen coordinates.
    auto inside = [&] {
        RECT c{};
        GetClientRect(target.window(), &c);
        // The points are the centre and two points four pixels in from opposite corners, in client
        // coordinates until they are converted.
        std::vector<POINT> points = {{c.right / 2, c.bottom / 2}, {4, 4}, {c.right - 5, c.bottom - 5}};
        for (POINT& p : points) ClientToScreen(target.window(), &p);
        return points;
    };
    // With `shown` true every point must have the target's colour; with false, every point must
    // have some other colour.
    auto check = [&](const char* name, bool shown, const std::vector<POINT>& points) {
        Screenshot shot(name);
        ASSERT_TRUE(shot.ok()) << shot.error();
        std::printf("screenshot: %s\n", shot.file().c_str());
        for (const POINT& p : points)
            EXPECT_EQ(shot.pixel(p.x, p.y) == rgb, shown)
                << name << " at (" << p.x << ", " << p.y << "): " << std::hex << shot.pixel(p.x, p.y);
    };
    ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(target.window()) != 0; }));
    const std::vector<POINT> before = inside();
    check("target-before", true, before);
    x.PositionWindow(t, 900, 600);
    // The other program's thread carries out the move, so the test polls until the new x is
    // reported.
    ASSERT_TRUE(WaitUntil([&] { return x.WindowPositionXOther(t) == 900; }));
    const std::vector<POINT> moved = inside();
    check("target-moved", true, moved);
    // Once the window has moved away, its old client area must no longer show the colour.
    check("target-moved-old-place", false, before);
    x.MinimiseWindow(t);
    ASSERT_TRUE(WaitUntil([&] { return x.IsMinimisedWindow(t) == 1u; }));
    // Windows puts a minimised window out of sight; Wine leaves hiding its X window to a
    // window manager, and Xvfb has none, so the picture still shows the colour there.
    EXPECT_EQ(x.WindowPositionXOther(t), -32000);
    // This picture is kept for a person to look at; its pixels are not checked.
    Screenshot minimised("target-minimised");
    ASSERT_TRUE(minimised.ok()) << minimised.error();
    std::printf("screenshot: %s (the X window stays where it was)\n", minimised.file().c_str());
    x.RestoreWindow(t);
    ASSERT_TRUE(WaitUntil([&] { return x.IsMinimisedWindow(t) == 0u; }));
    // Restoring brings back the position set by PositionWindow, not the starting one.
    EXPECT_EQ(x.WindowPositionXOther(t), 900);
    EXPECT_EQ(x.WindowPositionYOther(t), 600);
    check("target-restored", true, moved);
}
