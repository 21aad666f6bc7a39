// What a user sees of the console on an X screen (Wine under Xvfb): the window with its
// text and colours, photographed and read by pixel, and keys typed into it. The X tools
// (xdotool, ImageMagick's import and convert) are Unix programs, which Wine starts too.
// Usage: console_gui_tests.exe <folder for the screenshots, a Unix path>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "host_runtime.h"
#include "plugin_exports.h"

namespace {

std::string shots;  // Unix path of the folder for screenshots and tool output

HMODULE Plugin() {
    static HMODULE module = LoadLibraryA("BrenvikUtil_11.dll");
    return module;
}
#define EXPORT PLUGIN_EXPORT
struct Exports {
    EXPORT(CreateConsole, void (*)(const char*, int32_t, int32_t, int32_t));
    EXPORT(Delete, void (*)());
    EXPORT(SetColours, void (*)(uint32_t, uint32_t));
    EXPORT(SetPos, void (*)(int32_t, int32_t));
    EXPORT(PrintString, void (*)(const char*));
    EXPORT(PrintToConsole, void (*)());
    EXPORT(PrintToWindow, void (*)());
    EXPORT(ReadChar, char* (*)(char*));
    const StandIn::Type<void (*)(void*)> ReceiveCoreDataPtr =
        StandIn::ExportOf<void (*)(void*)>(Plugin(), "?ReceiveCoreDataPtr@@YAXPAX@Z");
    const StandIn::Type<void (*)()> PreDestructor = StandIn::ExportOf<void (*)()>(Plugin(), "?PreDestructor@@YAXXZ");
};
#undef EXPORT

std::string WindowsPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

// Runs a shell command line (no double quotes in it) and returns what it wrote, with a
// last line "exit=<status>". Wine starts a Unix program without a process handle to wait
// on, so the command's output file appears, complete, only when the command has ended.
std::string Shell(const std::string& command) {
    static int calls = 0;
    const std::string out = shots + "/shell-" + std::to_string(++calls) + ".out";
    std::string line = "/bin/sh -c \"mkdir -p '" + shots + "' && { " + command + "; } >'" + out + ".part' 2>&1; echo exit=$? >>'" +
                       out + ".part'; mv '" + out + ".part' '" + out + "'\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return "cannot start /bin/sh: error " + std::to_string(GetLastError());
    if (process.hProcess) CloseHandle(process.hProcess);
    if (process.hThread) CloseHandle(process.hThread);
    const std::string file = WindowsPath(out);
    for (int waited = 0; GetFileAttributesA(file.c_str()) == INVALID_FILE_ATTRIBUTES; waited += 20) {
        if (waited > 60000) return "timed out: " + command;
        Sleep(20);
    }
    std::stringstream text;
    {
        std::ifstream in(file);
        text << in.rdbuf();
    }
    DeleteFileA(file.c_str());
    return text.str();
}

bool Succeeded(const std::string& output) { return output.find("exit=0") != std::string::npos; }

// "KEY=value" from the output of xdotool getwindowgeometry --shell.
int Field(const std::string& output, const std::string& key) {
    const size_t at = output.find(key + "=");
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + key.size() + 1);
}

struct Geometry {
    int x = -1, y = -1, width = 0, height = 0;
};

// The console's X window, found by its title once it shows.
Geometry FindWindowByTitle(const std::string& title) {
    const std::string id = Shell("timeout 20 xdotool search --sync --limit 1 --name '^" + title + "$'");
    Geometry g;
    EXPECT_TRUE(Succeeded(id)) << id;
    const std::string shape = Shell("xdotool getwindowgeometry --shell " + id.substr(0, id.find('\n')));
    EXPECT_TRUE(Succeeded(shape)) << shape;
    g.x = Field(shape, "X");
    g.y = Field(shape, "Y");
    g.width = Field(shape, "WIDTH");
    g.height = Field(shape, "HEIGHT");
    return g;
}

// The colours in a rectangle of a screenshot, as "#RRGGBB" words.
std::string Colours(const std::string& png, int x, int y, int width, int height) {
    const std::string out =
        Shell("convert '" + png + "' -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
              std::to_string(x) + "+" + std::to_string(y) + " -depth 8 -unique-colors txt:- | grep -o '#[0-9A-F]\\{6\\}'");
    EXPECT_TRUE(Succeeded(out)) << out;
    return out.substr(0, out.rfind("exit="));
}

class ConsoleOnScreen : public ::testing::Test {
protected:
    void SetUp() override {
        x = std::make_unique<Exports>();
        x->ReceiveCoreDataPtr(StandIn_Core());
    }
    void TearDown() override {
        x->Delete();
        x->PreDestructor();
    }
    std::unique_ptr<Exports> x;
};

TEST_F(ConsoleOnScreen, ShowsItsTextInItsColours) {
    const std::string title = "Brenvik console " + std::to_string(GetCurrentProcessId());
    constexpr int Columns = 40, Rows = 10;
    x->CreateConsole(title.c_str(), Columns, Rows, Rows);  // no scroll bar beside the cells
    x->SetColours(15, 4);  // bright white on red
    x->PrintString("RED     ");
    x->SetColours(14, 1);  // yellow on blue
    x->PrintString("BLUE    ");
    x->SetColours(7, 0);
    x->SetPos(0, 2);
    x->PrintToConsole();
    StandIn_HostPrint(0, 2, const_cast<char*>("The host's PRINT, sent here"), 1);
    x->PrintToWindow();

    const Geometry g = FindWindowByTitle(title);
    ASSERT_GT(g.width, 0);
    const int cellWidth = g.width / Columns, cellHeight = g.height / Rows;
    ASSERT_EQ(cellWidth * Columns, g.width) << "the window is the cells and nothing else";
    ASSERT_EQ(cellHeight * Rows, g.height);
    Sleep(500);  // the console paints what it was told shortly after
    const std::string png = shots + "/console_colours.png";
    const std::string shot = Shell("import -window root '" + png + "'");
    ASSERT_TRUE(Succeeded(shot)) << shot;
    std::printf("screenshot: %s (console window at %d, %d, %d x %d)\n", png.c_str(), g.x, g.y, g.width, g.height);
    RecordProperty("screenshot", png);

    // One cell: its background, and whether a glyph in the given colour is drawn on it.
    auto cell = [&](int column, int row) {
        return Colours(png, g.x + column * cellWidth, g.y + row * cellHeight, cellWidth, cellHeight);
    };
    auto centre = [&](int column, int row) {
        return Colours(png, g.x + column * cellWidth + cellWidth / 2, g.y + row * cellHeight + cellHeight / 2, 1, 1);
    };
    EXPECT_EQ(centre(5, 0), "#800000\n") << "a blank on red";
    EXPECT_EQ(centre(13, 0), "#000080\n") << "a blank on blue";
    EXPECT_EQ(centre(20, 0), "#000000\n") << "untouched: black";
    EXPECT_NE(cell(0, 0).find("#FFFFFF"), std::string::npos) << "the R in bright white";
    EXPECT_NE(cell(0, 0).find("#800000"), std::string::npos);
    EXPECT_NE(cell(8, 0).find("#FFFF00"), std::string::npos) << "the B in yellow";
    EXPECT_NE(cell(0, 2).find("#C0C0C0"), std::string::npos) << "the host's T in grey";
    EXPECT_EQ(cell(0, 5), "#000000\n") << "an empty row";
}

// Waits until the console holds a key press with a character, so that reading it cannot block.
bool KeyWaiting(DWORD milliseconds) {
    HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    bool found = false;
    for (DWORD waited = 0; !found && waited < milliseconds; waited += 50) {
        INPUT_RECORD events[32];
        DWORD count = 0;
        PeekConsoleInputA(in, events, 32, &count);
        for (DWORD i = 0; i < count; ++i)
            found |= events[i].EventType == KEY_EVENT && events[i].Event.KeyEvent.bKeyDown &&
                     events[i].Event.KeyEvent.uChar.AsciiChar != 0;
        if (!found) Sleep(50);
    }
    CloseHandle(in);
    return found;
}

TEST_F(ConsoleOnScreen, KeysTypedIntoTheWindowAreRead) {
    const std::string title = "Brenvik keys " + std::to_string(GetCurrentProcessId());
    x->CreateConsole(title.c_str(), 40, 10, 10);
    const std::string id = Shell("timeout 20 xdotool search --sync --limit 1 --name '^" + title + "$'");
    ASSERT_TRUE(Succeeded(id)) << id;
    const std::string window = id.substr(0, id.find('\n'));
    struct Key {
        const char* name;  // as xdotool names it
        char c;
    } keys[] = {{"q", 'q'}, {"Return", '\r'}, {"shift+a", 'A'}};
    for (const Key& k : keys) {
        SCOPED_TRACE(k.name);
        const std::string typed = Shell("xdotool windowfocus " + window + " && xdotool key " + k.name);
        ASSERT_TRUE(Succeeded(typed)) << typed;
        ASSERT_TRUE(KeyWaiting(10000)) << "no key arrived";
        char* s = x->ReadChar(nullptr);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s[0], k.c);
        EXPECT_EQ(s[1], '\0');
        StandIn_Core()->createDeleteString(&s, 0);
    }
}

} // namespace

int main(int argc, char** argv) {
    FreeConsole();  // the host is a windowed program without a console of its own
    StandIn::InstallMessageBoxRecorder(nullptr);
    StandIn_EchoPrints(0);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: console_gui_tests.exe <screenshot folder>\n");
        return 2;
    }
    shots = argv[1];
    const std::string shell = Shell("true");
    if (!Succeeded(shell)) {
        std::fprintf(stderr, "cannot run /bin/sh: %s\n", shell.c_str());
        return 2;
    }
    return RUN_ALL_TESTS();
}
