// BrenvikUtil_11 under Wine, through its exports: what the console holds is read back
// through the console functions, what the host printed through the stand-in's text grid
// and its core record. Each test loads the plug-in afresh, as the host would start it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host_runtime.h"
#include "import_hook.h"
#include "plugin_exports.h"

namespace {

// The module of the current load; it is null between Unload and Load.
HMODULE plugin = nullptr;
HMODULE Plugin() { return plugin; }
HANDLE standardHandles[3];  // the pipes CTest gave us, put back after each test

#define EXPORT PLUGIN_EXPORT
using Text = char* (*)(char*);
using Query = int32_t (*)();
using Colour = void (*)(uint32_t);
// One member per export; the two host entry points are looked up by their decorated names through
// Plugin(), so an Exports is made anew after each load.
struct Exports {
    EXPORT(CreateConsole, void (*)(const char*, int32_t, int32_t, int32_t));
    EXPORT(CreateConsole0, void (*)());
    EXPORT(CreateConsoleT1, void (*)(const char*));
    EXPORT(CreateConsoleT3, void (*)(const char*, int32_t, int32_t));
    EXPORT(CreateConsole3, void (*)(int32_t, int32_t, int32_t));
    EXPORT(CreateConsole2, void (*)(int32_t, int32_t));
    EXPORT(Delete, void (*)());
    EXPORT(ReadChar, Text);
    EXPORT(SetPos, void (*)(int32_t, int32_t));
    EXPORT(GetXPos, Query);
    EXPORT(GetYPos, Query);
    EXPORT(GetMaxXPos, Query);
    EXPORT(GetMaxYPos, Query);
    EXPORT(Clear, void (*)());
    EXPORT(SetForeground, Colour);
    EXPORT(SetBackground, Colour);
    EXPORT(SetColours, void (*)(uint32_t, uint32_t));
    EXPORT(GetConsoleHwnd, uint32_t (*)());
    EXPORT(SetConsoleToTop, void (*)(uint32_t));
    EXPORT(PrintNewLine, void (*)());
    EXPORT(PrintDoubleFloat, void (*)(double));
    EXPORT(PrintDoubleInteger, void (*)(int64_t));
    EXPORT(PrintString, void (*)(const char*));
    EXPORT(PrintToConsole, void (*)());
    EXPORT(PrintToWindow, void (*)());
    EXPORT(PrintAt, char* (*)(char*, int32_t, int32_t));
    const StandIn::Type<void (*)(void*)> ReceiveCoreDataPtr =
        StandIn::ExportOf<void (*)(void*)>(Plugin(), "?ReceiveCoreDataPtr@@YAXPAX@Z");
    const StandIn::Type<void (*)()> PreDestructor = StandIn::ExportOf<void (*)()>(Plugin(), "?PreDestructor@@YAXXZ");
};
#undef EXPORT

// The host's two functions, called through their exported entries as the compiled program does.
HMODULE Core() { return GetModuleHandleA("DBProCore.dll"); }
// The core's exported entry; once interception is installed its first bytes are rewritten, so
// calls through it reach the plug-in's replacement.
void* CoreEntry(const char* name) { return reinterpret_cast<void*>(GetProcAddress(Core(), name)); }
// Calls the exported entry as a compiled program would, so the call passes through any
// interception in place.
void HostPrint(const char* text, bool lineBreak) {
    reinterpret_cast<void (*)(char*, bool)>(CoreEntry("?PrintSomething@@YAXPAD_N@Z"))(const_cast<char*>(text), lineBreak);
}
void HostSetCursor(int column, int row) {
    reinterpret_cast<void (*)(int, int)>(CoreEntry("?SetCursor@@YAXHH@Z"))(column, row);
}

struct Cell {
    int column, row;
};
bool operator==(const Cell& a, const Cell& b) { return a.column == b.column && a.row == b.row; }
std::ostream& operator<<(std::ostream& out, const Cell& c) { return out << "(" << c.column << ", " << c.row << ")"; }
// The host's text cursor as the core record holds it; the plug-in's replacements write these two
// fields.
Cell HostCursor() { return {StandIn_Core()->cursorColumn, StandIn_Core()->cursorRow}; }
std::string Grid(int row) { return StandIn_GridRow(row); }

// The process's console as a user of the console functions sees it.
struct ConsoleView {
    // Opens the console directly, apart from the plug-in's handles, so it sees whatever console
    // the process has; it is INVALID_HANDLE_VALUE when there is none.
    HANDLE output = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ~ConsoleView() {
        if (exists()) CloseHandle(output);
    }
    bool exists() const { return output != INVALID_HANDLE_VALUE; }
    CONSOLE_SCREEN_BUFFER_INFO info() const {
        CONSOLE_SCREEN_BUFFER_INFO i = {};
        // A failed read fails the test but still returns the zeroed record.
        EXPECT_TRUE(GetConsoleScreenBufferInfo(output, &i));
        return i;
    }
    Cell cursor() const { return {info().dwCursorPosition.X, info().dwCursorPosition.Y}; }
    // By default the length is the rest of the row from column; the result holds only what was
    // read, so it is empty without a console.
    std::string text(int row, int column = 0, int length = -1) const {
        if (length < 0) length = info().dwSize.X - column;
        std::string s(length, '\0');
        DWORD read = 0;
        ReadConsoleOutputCharacterA(output, &s[0], length, COORD{SHORT(column), SHORT(row)}, &read);
        s.resize(read);
        return s;
    }
    // The row without its trailing blanks.
    std::string row(int row) const {
        std::string s = text(row);
        // For a row of blanks, find_last_not_of gives npos, and npos + 1 wraps to 0, so the row
        // reads "".
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    std::vector<WORD> attributes(int row, int column, int length) const {
        std::vector<WORD> a(length);
        DWORD read = 0;
        ReadConsoleOutputAttribute(output, a.data(), length, COORD{SHORT(column), SHORT(row)}, &read);
        a.resize(read);
        return a;
    }
    WORD attribute(int row, int column) const {
        const std::vector<WORD> a = attributes(row, column, 1);
        // Gives 0xFFFF when nothing was read; the plug-in masks attributes to eight bits, so no
        // real cell compares equal.
        return a.empty() ? 0xFFFF : a[0];
    }
    std::string title() const {
        char t[1024] = "";
        GetConsoleTitleA(t, sizeof t);
        return t;
    }
    DWORD inputMode() const {
        HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
        // Stays 0xFFFFFFFF when the mode cannot be read, so a failure never passes for mode 0.
        DWORD mode = 0xFFFFFFFF;
        EXPECT_TRUE(GetConsoleMode(in, &mode));
        CloseHandle(in);
        return mode;
    }
    // A key pressed and released, as the console receives it.
    void press(char c, WORD virtualKey) const {
        HANDLE in = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
        // A key-down and a key-up carry the same character; only the key-down gives ReadConsoleA a
        // character, so each press is read once.
        INPUT_RECORD keys[2] = {};
        for (int i = 0; i < 2; ++i) {
            keys[i].EventType = KEY_EVENT;
            keys[i].Event.KeyEvent.bKeyDown = i == 0;
            keys[i].Event.KeyEvent.wRepeatCount = 1;
            keys[i].Event.KeyEvent.wVirtualKeyCode = virtualKey;
            keys[i].Event.KeyEvent.uChar.AsciiChar = c;
        }
        DWORD written = 0;
        EXPECT_TRUE(WriteConsoleInputA(in, keys, 2, &written));
        EXPECT_EQ(written, 2u);
        CloseHandle(in);
    }
};

// Replaces functions that the plug-in imports from kernel32, to show it a different system.
void FakeImport(const char* name, void* replacement) {
    const ImportHookEntry entry = {name, replacement};
    size_t hooked = 0;
    // Exactly one import entry must be patched; only the plug-in's table changes, so the test's
    // own calls still reach the real functions.
    ASSERT_TRUE(HookImportByName(Plugin(), "kernel32.dll", &entry, 1, nullptr, &hooked)) << name << " " << GetLastError();
    ASSERT_EQ(hooked, 1u) << name;
}
// The real function, used to put a faked import back.
void* Kernel32(const char* name) { return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), name)); }

class Console : public ::testing::Test {
protected:
    // Clears what earlier tests left in the recorders and notes the live host strings, so TearDown
    // can see a leak as a difference.
    void SetUp() override {
        StandIn::TakeMessageBoxes();
        StandIn_ClearError();
        StandIn_ResetPrints();
        live = StandIn_LiveStrings();
        Load(true);
    }
    void TearDown() override {
        Unload();
        // STD_INPUT_HANDLE, STD_OUTPUT_HANDLE and STD_ERROR_HANDLE are -10, -11 and -12, so i = 0,
        // 1, 2 restores input, output and error in turn.
        for (DWORD i = 0; i < 3; ++i) SetStdHandle(STD_INPUT_HANDLE - i, standardHandles[i]);
        EXPECT_EQ(StandIn_LiveStrings(), live) << "host strings leaked";
        EXPECT_EQ(StandIn_BadFrees(), 0);
        // Every message box the plug-in showed must have been taken and checked by the test
        // itself.
        EXPECT_EQ(StandIn::TakeMessageBoxes().size(), 0u) << "boxes nobody looked at";
    }
    void Load(bool install) {
        plugin = LoadLibraryA("BrenvikUtil_11.dll");
        ASSERT_NE(plugin, nullptr);
        x = std::make_unique<Exports>();
        // Passing false leaves the core entries untouched, for tests that watch the installation
        // itself.
        if (install) x->ReceiveCoreDataPtr(StandIn_Core());
    }
    void Unload() {
        if (!plugin) return;
        // Closes the console and removes the interception before the module is freed, so no core
        // entry is left leading into unloaded code; FreeConsole then drops any console the test
        // opened itself.
        x->Delete();
        x->PreDestructor();
        StandIn::RestoreMessageBoxImport();
        FreeLibrary(plugin);
        plugin = nullptr;
        x.reset();
        FreeConsole();
    }
    // A fresh plug-in that has not installed its interception yet.
    void Reload() {
        Unload();
        Load(false);
    }
    // Copies the character and the byte after it, so an empty result reads as two NULs; the host
    // string is handed back with size 0.
    std::string Char() {
        char* s = x->ReadChar(nullptr);
        std::string text = s ? std::string(s, 2) : "<null>";
        if (s) StandIn_Core()->createDeleteString(&s, 0);
        return text;
    }

    std::unique_ptr<Exports> x;
    int live = 0;
};

// ---- Command table ----

TEST_F(Console, CommandTableHasEveryEntryWithItsId) {
    // Listed in table order; each id and text must match one for one.
    const std::pair<unsigned, const char*> expected[] = {
        {302, "CLOSE CONSOLE%0%Delete%"},
        {303, "GET CONSOLE CHAR$[%S%ReadChar%"},
        {304, "SET CONSOLE CURSOR%LL%SetPos%X Position, Y Position"},
        {305, "GET CONSOLE X[%L%GetXPos%"},
        {306, "GET CONSOLE Y[%L%GetYPos%"},
        {307, "GET CONSOLE WIDTH[%L%GetMaxXPos%"},
        {308, "GET CONSOLE HEIGHT[%L%GetMaxYPos%"},
        {309, "CLEAR CONSOLE%0%Clear%"},
        {310, "SET CONSOLE FOREGROUND%D%SetForeground%Colour index"},
        {311, "SET CONSOLE BACKGROUND%D%SetBackground%Colour index"},
        {312, "SET CONSOLE COLOUR%DD%SetColours%Foreground, Background"},
        {313, "GET CONSOLE HANDLE[%D%GetConsoleHwnd%"},
        {314, "SET CONSOLE ON TOP%D%SetConsoleToTop%OnTop"},
        {351, "OPEN CONSOLE%0%CreateConsole0%"},
        {352, "OPEN CONSOLE%S%CreateConsoleT1%Console Title"},
        {353, "OPEN CONSOLE%SLLL%CreateConsole%Console Title, Width, Height, Buffer Length"},
        {354, "OPEN CONSOLE%SLL%CreateConsoleT3%Console Title, Width, Height"},
        {355, "OPEN CONSOLE%LLL%CreateConsole3%Width, Height, Buffer Length"},
        {356, "OPEN CONSOLE%LL%CreateConsole2%Width, Height"},
        {400, "PRINT CONSOLE%A%?%Printlist"},
        {401, "PRINT CONSOLE%0%PrintNewLine%"},
        {402, "PRINT CONSOLE%O%PrintDoubleFloat%Value"},
        {403, "PRINT CONSOLE%R%PrintDoubleInteger%Value"},
        {404, "PRINT CONSOLE%S%PrintString%Value"},
        {501, "PRINT TO CONSOLE%0%PrintToConsole%"},
        {502, "PRINT TO WINDOW%0%PrintToWindow%"},
        {503, "AT[%SLL%PrintAt%x, y"},
    };
    std::string errors;
    const std::vector<StandIn::CommandEntry> entries = StandIn::ReadCommandTable(Plugin(), errors);
    EXPECT_EQ(errors, "");
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].id, expected[i].first);
        EXPECT_EQ(entries[i].text, expected[i].second);
    }
    // The host's entry points, and no others.
    EXPECT_NE(GetProcAddress(Plugin(), "?ReceiveCoreDataPtr@@YAXPAX@Z"), nullptr);
    EXPECT_NE(GetProcAddress(Plugin(), "?PreDestructor@@YAXXZ"), nullptr);
    for (const char* absent : {"?Destructor@@YAXXZ", "?GetNumDependencies@@YAHXZ", "?GetDependencyID@@YAPBDH@Z"})
        EXPECT_EQ(GetProcAddress(Plugin(), absent), nullptr) << absent;
}

// ---- Opening and closing ----

TEST_F(Console, OpenSizesTitlesAndTheSizeError) {
    struct Case {
        const char* what;
        std::function<void(Exports&)> open;
        int width, height, rows;  // asked for; -1: as large as the screen allows
        const char* title;        // null: the title the console was given
    } cases[] = {
        {"all four", [](Exports& x) { x.CreateConsole("Four", 80, 25, 500); }, 80, 25, 500, "Four"},
        {"no arguments", [](Exports& x) { x.CreateConsole0(); }, 80, 25, 500, nullptr},
        {"title", [](Exports& x) { x.CreateConsoleT1("One"); }, 80, 25, 500, "One"},
        {"title and size", [](Exports& x) { x.CreateConsoleT3("Three", 60, 20); }, 60, 20, 500, "Three"},
        {"size and buffer", [](Exports& x) { x.CreateConsole3(50, 10, 40); }, 50, 10, 40, nullptr},
        {"size", [](Exports& x) { x.CreateConsole2(70, 15); }, 70, 15, 500, nullptr},
        {"buffer shorter than the window", [](Exports& x) { x.CreateConsole3(60, 20, 5); }, 60, 20, 20, nullptr},
        {"larger than the screen", [](Exports& x) { x.CreateConsole3(1000, 1000, 10); }, -1, -1, -1, nullptr},
        {"longest buffer", [](Exports& x) { x.CreateConsole3(40, 10, 100000); }, 40, 10, 32767, nullptr},
        {"empty title", [](Exports& x) { x.CreateConsole("", 80, 25, 500); }, 80, 25, 500, ""},
    };
    // Each case opens, checks and then closes, so the next case starts without a console.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.open(*x);
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
        const ConsoleView view;
        ASSERT_TRUE(view.exists());
        const COORD largest = GetLargestConsoleWindowSize(view.output);
        // -1 asks for the largest window the screen allows; the rows then follow the height,
        // because a buffer is never shorter than its window.
        const int width = c.width < 0 ? largest.X : c.width, height = c.height < 0 ? largest.Y : c.height;
        // Worked values: a buffer of 5 under a 20-row window becomes 20 rows, and 100000 is cut to
        // 32767.
        const int rows = c.rows < 0 ? height : c.rows;
        const CONSOLE_SCREEN_BUFFER_INFO info = view.info();
        EXPECT_EQ(info.dwSize.X, width);
        EXPECT_EQ(info.dwSize.Y, rows);
        EXPECT_EQ(info.srWindow.Left, 0);
        EXPECT_EQ(info.srWindow.Top, 0);
        EXPECT_EQ(info.srWindow.Right, width - 1);
        EXPECT_EQ(info.srWindow.Bottom, height - 1);
        // The attribute is 7 because no colours were set in this test.
        EXPECT_EQ(info.wAttributes, 7);
        // Mode 0 delivers each key at once, without echo.
        EXPECT_EQ(view.inputMode(), 0u);
        if (c.title) {
            EXPECT_EQ(view.title(), c.title);
        } else {
            EXPECT_NE(view.title(), "") << "the console's own title stays";
        }

        // Open already: a second OPEN changes neither size nor title, but the size is
        // still checked first.
        const std::string title = view.title();
        x->CreateConsole("Another", 30, 12, 200);
        x->CreateConsole0();
        x->CreateConsole3(0, 10, 10);
        // Only the size error is reported; the two valid OPENs before it are ignored without a
        // message.
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Invalid console size: 0 x 10");
        EXPECT_EQ(view.info().dwSize.X, width);
        EXPECT_EQ(view.info().dwSize.Y, rows);
        EXPECT_EQ(view.title(), title);

        x->Delete();
        EXPECT_FALSE(ConsoleView().exists());
        // Delete freed the process's console, so both the view and the console window are gone.
        EXPECT_EQ(GetConsoleWindow(), nullptr);
    }

    // Without a console, a bad size opens none.
    struct Bad {
        std::function<void()> open;
        const char* message;
    } bad[] = {
        {[&] { x->CreateConsole2(0, 10); }, "Runtime Error - Invalid console size: 0 x 10"},
        {[&] { x->CreateConsole("T", -1, 5, 100); }, "Runtime Error - Invalid console size: -1 x 5"},
        {[&] { x->CreateConsoleT3("T", 10, 0); }, "Runtime Error - Invalid console size: 10 x 0"},
        {[&] { x->CreateConsole3(-7, -8, 100); }, "Runtime Error - Invalid console size: -7 x -8"},
    };
    for (const Bad& b : bad) {
        // Each bad size is reported with the values as given, and no console opens.
        b.open();
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), b.message);
        EXPECT_FALSE(ConsoleView().exists());
    }
}

// With no output handle, every write, move and query returns early, and the queries give 0.
TEST_F(Console, CommandsNeedingAConsoleDoNothingWithoutOne) {
    x->SetPos(3, 3);
    x->Clear();
    x->PrintString("text");
    x->PrintDoubleFloat(1.5);
    x->PrintDoubleInteger(7);
    x->PrintNewLine();
    for (Query q : {x->GetXPos, x->GetYPos, x->GetMaxXPos, x->GetMaxYPos}) EXPECT_EQ(q(), 0);
    EXPECT_EQ(x->GetConsoleHwnd(), 0u);
    x->SetConsoleToTop(1);
    x->Delete();
    // ReadChar still returns a string, but an empty one: two NULs.
    EXPECT_EQ(Char(), std::string(2, '\0'));
    EXPECT_FALSE(ConsoleView().exists()) << "nothing opened a console";
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");

    // After a console was open and closed, the same.
    x->CreateConsole2(40, 10);
    x->SetPos(5, 6);
    ASSERT_EQ(x->GetXPos(), 5);
    x->Delete();
    // After Delete the output handle is null again, so the queries give 0 rather than the last
    // record read.
    for (Query q : {x->GetXPos, x->GetYPos, x->GetMaxXPos, x->GetMaxYPos}) EXPECT_EQ(q(), 0);
}

// ---- Cursor, size, clearing, colours ----

TEST_F(Console, CursorIsClampedToTheBufferAndReadBack) {
    // The buffer is 40 by 30 under a 10-row window; clamping follows the buffer, so (1000, 1000)
    // lands on (39, 29).
    x->CreateConsole3(40, 10, 30);
    const ConsoleView view;
    struct Case {
        int x, y;
        Cell at;
    } cases[] = {{-5, 3, {0, 3}}, {7, -1, {7, 0}}, {1000, 1000, {39, 29}}, {39, 29, {39, 29}}, {12, 4, {12, 4}}};
    for (const Case& c : cases) {
        x->SetPos(c.x, c.y);
        EXPECT_EQ(view.cursor(), c.at) << c.x << ", " << c.y;
        EXPECT_EQ(x->GetXPos(), c.at.column);
        EXPECT_EQ(x->GetYPos(), c.at.row);
    }
    // Moved by someone else: the queries read the console anew.
    SetConsoleCursorPosition(view.output, COORD{2, 8});
    EXPECT_EQ(x->GetXPos(), 2);
    EXPECT_EQ(x->GetYPos(), 8);
    // WIDTH and HEIGHT report the largest window the console allows, not the buffer size.
    EXPECT_EQ(x->GetMaxXPos(), view.info().dwMaximumWindowSize.X);
    EXPECT_EQ(x->GetMaxYPos(), view.info().dwMaximumWindowSize.Y);
    EXPECT_GT(x->GetMaxXPos(), 0);
    // SET CONSOLE CURSOR moves only the console's cursor.
    EXPECT_EQ(HostCursor(), (Cell{0, 0})) << "the host's text cursor is not the console's";
}

TEST_F(Console, ColoursSetBeforeOpeningApplyWhenItOpensAndLaterOnesToNewText) {
    x->SetColours(7, 1);  // grey on blue, kept for the console to come
    x->SetForeground(0x3E);  // yellow: only the low four bits count
    x->CreateConsole3(40, 10, 20);
    const ConsoleView view;
    // At opening, 0x17 with its foreground replaced by 0xE gives 0x1E.
    EXPECT_EQ(view.info().wAttributes, 0x1E);
    // Worked cases: SetBackground(0x12) keeps foreground E, giving (2 << 4) | 0xE = 0x2E;
    // SetColours(0x35, 0xF0) gives background 0 and foreground 5, which is 0x05.
    struct Case {
        std::function<void()> set;
        WORD attribute;
    } cases[] = {
        {[] {}, 0x1E},
        {[&] { x->SetForeground(14); }, 0x1E},
        {[&] { x->SetColours(7, 1); }, 0x17},
        {[&] { x->SetForeground(14); }, 0x1E},
        {[&] { x->SetBackground(0x12); }, 0x2E},  // only the low four bits
        {[&] { x->SetColours(15, 4); }, 0x4F},
        {[&] { x->SetColours(0x35, 0xF0); }, 0x05},
        {[&] { x->SetBackground(9); }, 0x95},
        {[&] { x->SetForeground(0xA3); }, 0x93},
    };
    std::vector<WORD> written;
    for (const Case& c : cases) {
        c.set();
        // Each "#" lands one column further on, so column i holds the attribute of case i.
        x->PrintString("#");
        written.push_back(c.attribute);
        // Text written earlier keeps its colours.
        EXPECT_EQ(view.attributes(0, 0, static_cast<int>(written.size())), written);
    }
    EXPECT_EQ(view.row(0), std::string(written.size(), '#'));
}

// Takes the place of FillConsoleOutputCharacterA, fails and reports no cells filled.
BOOL WINAPI RefuseFill(HANDLE, CHAR, DWORD, COORD, DWORD* done) {
    *done = 0;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

TEST_F(Console, ClearBlanksEveryCellInTheBufferAttributeAndHomesTheCursor) {
    x->CreateConsole3(30, 8, 12);
    x->SetColours(14, 1);
    x->PrintString("yellow on blue");
    x->SetPos(20, 11);
    x->SetColours(15, 4);
    x->PrintString("white on red, past the last column of the last row");
    // Green on black, the attribute Clear reads back and fills every cell with.
    x->SetColours(2, 0);
    x->Clear();
    const ConsoleView view;
    EXPECT_EQ(view.cursor(), (Cell{0, 0}));
    // All twelve buffer rows are checked, not only the eight shown in the window.
    for (int row = 0; row < 12; ++row) {
        EXPECT_EQ(view.text(row), std::string(30, ' ')) << row;
        EXPECT_EQ(view.attributes(row, 0, 30), std::vector<WORD>(30, 0x02)) << row;
    }

    // A step that fails ends the clearing there.
    x->SetColours(15, 4);
    x->PrintString("kept");
    FakeImport("FillConsoleOutputCharacterA", reinterpret_cast<void*>(&RefuseFill));
    // Clear stops after the refused fill: the text, its 0x4F attribute and the cursor after "kept"
    // at (4, 0) all stay.
    x->Clear();
    EXPECT_EQ(view.row(0), "kept");
    EXPECT_EQ(view.attribute(0, 0), 0x4F);
    EXPECT_EQ(view.cursor(), (Cell{4, 0}));
}

// ---- Printing ----

TEST_F(Console, PrintConsoleWritesEachItemAtTheConsoleCursor) {
    x->CreateConsole3(60, 10, 20);
    // Output is not redirected, so this reaches the host and sets its cursor to (4, 4).
    HostSetCursor(4, 4);
    // The host calls made so far, to show that PRINT CONSOLE adds none.
    const int before = StandIn_PrintCalls() + StandIn_SetCursorCalls();
    x->PrintString("text");
    // Null and empty strings write nothing.
    x->PrintString(nullptr);
    x->PrintString("");
    x->PrintNewLine();
    x->PrintDoubleFloat(2.5);
    x->PrintString(" ");
    x->PrintDoubleInteger(-42);
    x->PrintNewLine();
    x->PrintDoubleFloat(3.0);
    x->PrintString(" ");
    x->PrintDoubleFloat(1e20);
    x->PrintString(" ");
    x->PrintDoubleFloat(-1.0 / 3.0);
    x->PrintString(" ");
    x->PrintDoubleInteger(INT64_MIN);
    const ConsoleView view;
    EXPECT_EQ(view.row(0), "text");
    EXPECT_EQ(view.row(1), "2.5 -42");
    // 3.0 keeps its point, 1e20 takes exponent form with three digits, and INT64_MIN prints its
    // full magnitude.
    EXPECT_EQ(view.row(2), "3. 1e+020 -0.333333333333 -9223372036854775808");
    // Row 2 is 2 + 1 + 6 + 1 + 15 + 1 + 20 = 46 characters long.
    EXPECT_EQ(view.cursor(), (Cell{46, 2})) << "no line break of their own";
    EXPECT_EQ(HostCursor(), (Cell{4, 4}));
    EXPECT_EQ(StandIn_PrintCalls() + StandIn_SetCursorCalls(), before);
    EXPECT_EQ(Grid(4), "");

    // Also while the host's output goes to the console (which starts again at (0, 0)).
    x->PrintToConsole();
    // PRINT TO CONSOLE put the console cursor back at the saved (0, 0), so "T" overwrites the "t"
    // of "text".
    x->PrintString("T");
    EXPECT_EQ(view.row(0), "Text");
}

// ---- Key presses ----

TEST_F(Console, GetConsoleCharReadsOneKeyAtOnce) {
    char* old = nullptr;
    // An old result of size 8, which ReadChar must free.
    StandIn_Core()->createDeleteString(&old, 8);
    std::strcpy(old, "before");
    // Without a console: an empty string at once; the old string is freed either way.
    const int made = StandIn_StringsMade();
    char* s = x->ReadChar(old);
    // One string freed and one made leaves the count one above the start.
    EXPECT_EQ(StandIn_LiveStrings(), live + 1) << "the old string freed, a new one made";
    EXPECT_EQ(StandIn_StringsMade(), made + 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s, 2), std::string(2, '\0'));
    StandIn_Core()->createDeleteString(&s, 0);

    x->CreateConsole0();
    const ConsoleView view;
    struct Key {
        char c;
        WORD virtualKey;
    } keys[] = {{'\r', VK_RETURN}, {'q', 'Q'}, {' ', VK_SPACE}};
    // All three keys are queued before any read, and each read takes exactly one.
    for (const Key& k : keys) view.press(k.c, k.virtualKey);
    for (const Key& k : keys) EXPECT_EQ(Char(), std::string(1, k.c) + '\0');
    // Mode 0 has no echo, so the keys leave the console blank.
    EXPECT_EQ(view.row(0), "") << "no echo";
}

// ---- The console's window ----

TEST_F(Console, ConsoleHandleIsTheConsoleWindow) {
    x->CreateConsoleT1("Found by handle");
    const HWND window = GetConsoleWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(x->GetConsoleHwnd(), reinterpret_cast<uintptr_t>(window));
}

// Windows 9x has no GetConsoleWindow: the plug-in finds the window by a unique title.
std::vector<std::string> titlesSet;
// Records every title the plug-in sets, then passes it on.
BOOL WINAPI RecordTitle(LPCSTR title) {
    titlesSet.push_back(title);
    return SetConsoleTitleA(title);
}
// Real version data with only the platform id changed, so the plug-in takes its title-search path.
BOOL WINAPI Windows98(OSVERSIONINFOA* version) {
    if (!GetVersionExA(version)) return FALSE;
    version->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    return TRUE;
}

TEST_F(Console, OnWindows9xTheConsoleWindowIsFoundByAUniqueTitle) {
    FakeImport("GetVersionExA", reinterpret_cast<void*>(&Windows98));
    FakeImport("SetConsoleTitleA", reinterpret_cast<void*>(&RecordTitle));
    x->CreateConsoleT1("Console of Windows 98");
    const HWND window = GetConsoleWindow();
    ASSERT_NE(window, nullptr);
    // Opening has already set the title once; only the titles set by GetConsoleHwnd are counted
    // from here.
    titlesSet.clear();
    EXPECT_EQ(x->GetConsoleHwnd(), reinterpret_cast<uintptr_t>(window));
    // Two titles: the unique one, then the saved one put back.
    ASSERT_EQ(titlesSet.size(), 2u);
    const std::string suffix = "/" + std::to_string(GetCurrentProcessId());
    EXPECT_EQ(titlesSet[0].substr(titlesSet[0].find('/')), suffix) << titlesSet[0];
    // Only digits may come before the '/'.
    EXPECT_EQ(titlesSet[0].find_first_not_of("0123456789"), titlesSet[0].find('/')) << titlesSet[0];
    EXPECT_EQ(titlesSet[1], "Console of Windows 98");
    EXPECT_EQ(ConsoleView().title(), "Console of Windows 98");

    // SET CONSOLE ON TOP finds the window the same way.
    x->SetConsoleToTop(1);
    // GetConsoleHwnd does not cache the window, so SetConsoleToTop also searches by title.
    EXPECT_TRUE(GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(Console, OnTopActsOnTheConsoleWindowOfTheDay) {
    x->CreateConsole0();
    HWND first = GetConsoleWindow();
    ASSERT_NE(first, nullptr);
    // The first call finds the window and caches it.
    x->SetConsoleToTop(1);
    EXPECT_TRUE(GetWindowLongA(first, GWL_EXSTYLE) & WS_EX_TOPMOST);
    x->SetConsoleToTop(0);
    EXPECT_FALSE(GetWindowLongA(first, GWL_EXSTYLE) & WS_EX_TOPMOST);

    // Delete forgets the cached window, so the new console's window is found anew.
    x->Delete();
    x->CreateConsole0();
    HWND second = GetConsoleWindow();
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    x->SetConsoleToTop(1);
    EXPECT_TRUE(GetWindowLongA(second, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// ---- Installing the interception ----

HMODULE WINAPI NoCoreLoaded(LPCSTR name) {
    // Hides only the core module, so installation fails at stage 0 while other lookups still work.
    if (name && lstrcmpiA(name, "DBProCore.dll") == 0) return nullptr;
    return GetModuleHandleA(name);
}
const char* missingName = nullptr;
const char* refusedName = nullptr;
// missingName makes the lookup fail (stage 10); refusedName returns an entry the interception
// cannot move, so Attach fails (stage 20).
FARPROC WINAPI CoreWithout(HMODULE module, LPCSTR name) {
    // A zero HIWORD means an ordinal rather than a name, so strcmp is called only on names.
    if (module == Core() && HIWORD(name) && missingName && std::strcmp(name, missingName) == 0) return nullptr;
    if (module == Core() && HIWORD(name) && refusedName && std::strcmp(name, refusedName) == 0)
        // An entry that the interception cannot move: a JECXZ among its first bytes.
        return GetProcAddress(GetModuleHandleA("HookTargets.dll"), "StartsWithLoop");
    return GetProcAddress(module, name);
}

struct EntryBytes {
    uint8_t bytes[16];
    // The first 16 bytes of the entry, which interception rewrites and removal restores.
    explicit EntryBytes(const char* name) { std::memcpy(bytes, CoreEntry(name), sizeof bytes); }
    bool operator==(const EntryBytes& o) const { return std::memcmp(bytes, o.bytes, sizeof bytes) == 0; }
};

TEST_F(Console, InstallationStagesAreShownAndTheConsoleStillWorks) {
    const HMODULE targets = LoadLibraryA("HookTargets.dll");
    ASSERT_NE(targets, nullptr);
    const char* print = "?PrintSomething@@YAXPAD_N@Z";
    const char* cursor = "?SetCursor@@YAXHH@Z";
    struct Case {
        const char* what;
        const char* import;
        void* fake;
        const char* missing;
        const char* refused;
        int stage;
    } cases[] = {
        {"DBProCore.dll not loaded", "GetModuleHandleA", reinterpret_cast<void*>(&NoCoreLoaded), nullptr, nullptr, 0},
        {"no print function", "GetProcAddress", reinterpret_cast<void*>(&CoreWithout), print, nullptr, 10},
        {"no cursor function", "GetProcAddress", reinterpret_cast<void*>(&CoreWithout), cursor, nullptr, 10},
        {"print function refused", "GetProcAddress", reinterpret_cast<void*>(&CoreWithout), nullptr, print, 20},
        {"cursor function refused", "GetProcAddress", reinterpret_cast<void*>(&CoreWithout), nullptr, cursor, 20},
    };
    // The bytes are captured from a plug-in that has installed nothing.
    Reload();
    const EntryBytes printBefore(print), cursorBefore(cursor);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reload();
        missingName = c.missing;
        refusedName = c.refused;
        // The fake covers only the installation and is put back right after, so the console checks
        // below use the real functions.
        FakeImport(c.import, c.fake);
        x->ReceiveCoreDataPtr(StandIn_Core());
        FakeImport(c.import, Kernel32(c.import));
        const std::vector<StandIn::RecordedBox> boxes = StandIn::TakeMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Console failed to enable print redirection: Stage " + std::to_string(c.stage));
        EXPECT_EQ(boxes[0].caption, "BrenvikUtil_11");
        EXPECT_EQ(boxes[0].style, static_cast<unsigned>(MB_OK));
        EXPECT_EQ(boxes[0].owner, nullptr);
        // Nothing intercepted, the refused entry included, and the host keeps its output.
        EXPECT_TRUE(EntryBytes(print) == printBefore);
        EXPECT_TRUE(EntryBytes(cursor) == cursorBefore);
        // The console itself still works; the failure affects only the interception.
        x->CreateConsole3(40, 5, 10);
        x->PrintToConsole();
        StandIn_ResetPrints();
        StandIn_HostPrint(1, 1, const_cast<char*>("to the window"), 0);
        // PRINT TO CONSOLE sets the flag, but with no interception the host still prints for
        // itself, here at column 1 of row 1.
        EXPECT_EQ(Grid(1), " to the window");
        x->PrintString("console works");
        EXPECT_EQ(ConsoleView().row(0), "console works");
    }
    FreeLibrary(targets);
}

TEST_F(Console, RemovalRestoresBothEntriesAndASecondInstallationDoesNothing) {
    const char* print = "?PrintSomething@@YAXPAD_N@Z";
    const char* cursor = "?SetCursor@@YAXHH@Z";
    Reload();
    const EntryBytes printBefore(print), cursorBefore(cursor);
    x->ReceiveCoreDataPtr(StandIn_Core());
    // Installation rewrote both entries.
    EXPECT_FALSE(EntryBytes(print) == printBefore);
    EXPECT_FALSE(EntryBytes(cursor) == cursorBefore);
    const EntryBytes printHooked(print), cursorHooked(cursor);
    // A second ReceiveCoreDataPtr returns at once: the bytes are unchanged and no box is shown.
    x->ReceiveCoreDataPtr(StandIn_Core());
    EXPECT_TRUE(EntryBytes(print) == printHooked);
    EXPECT_TRUE(EntryBytes(cursor) == cursorHooked);
    EXPECT_EQ(StandIn::TakeMessageBoxes().size(), 0u);

    x->CreateConsole3(40, 5, 10);
    x->PrintToConsole();
    // Removed while output is redirected and the console is still open.
    x->PreDestructor();
    EXPECT_TRUE(EntryBytes(print) == printBefore);
    EXPECT_TRUE(EntryBytes(cursor) == cursorBefore);
    // The console stays open, but the host prints for itself again.
    EXPECT_TRUE(ConsoleView().exists());
    // With the interception gone, the host prints into its grid although the flag is still set.
    HostPrint("window", false);
    EXPECT_EQ(Grid(0), "window");
    EXPECT_EQ(ConsoleView().row(0), "");
    x->PreDestructor();  // once removed, nothing more to remove
    EXPECT_TRUE(EntryBytes(print) == printBefore);
}

// ---- Redirection ----

TEST_F(Console, OutputFollowsBothFlags) {
    struct State {
        const char* what;
        std::function<void(Exports&)> make;
        bool consoleOpen, redirected;
    } states[] = {
        {"no console", [](Exports&) {}, false, false},
        {"console, window output", [](Exports& x) { x.CreateConsole3(40, 8, 10); }, true, false},
        {"console closed while redirected",
         [](Exports& x) {
             // The flag stays set, but with no console open nothing is redirected.
             x.CreateConsole3(40, 8, 10);
             x.PrintToConsole();
             x.Delete();
         },
         false, false},
        {"redirected", [](Exports& x) {
             x.CreateConsole3(40, 8, 10);
             x.PrintToConsole();
         }, true, true},
    };
    struct Action {
        const char* what;
        std::function<void(Exports&)> run;
        int row;              // where the text goes, in the grid or the console
        const char* text;
        Cell cursor;          // the host's text cursor afterwards
        int prints, cursors;  // calls reaching the host when it keeps its output
    } actions[] = {
        {"print", [](Exports&) { HostPrint("hi", false); }, 0, "hi", {2, 0}, 1, 0},
        {"print, line break", [](Exports&) { HostPrint("hi", true); }, 0, "hi", {0, 1}, 1, 0},
        {"null print, line break", [](Exports&) { HostPrint(nullptr, true); }, 0, "", {0, 1}, 1, 0},
        {"print inside the host", [](Exports&) { StandIn_HostPrint(3, 1, const_cast<char*>("hi"), 1); }, 1, "   hi",
         {0, 2}, 1, 1},
        {"cursor", [](Exports&) { HostSetCursor(7, 4); }, 0, "", {7, 4}, 0, 1},
        {"print, a false flag with garbage above its byte",
         [](Exports&) {
             // The flag's byte is 0 although the whole argument is not, so no line break follows.
             reinterpret_cast<void (*)(const char*, uint32_t)>(CoreEntry("?PrintSomething@@YAXPAD_N@Z"))("hi", 0xABCD00);
         },
         0, "hi", {2, 0}, 1, 0},
        {"AT",
         [](Exports& x) {
             char* old = nullptr;
             StandIn_Core()->createDeleteString(&old, 4);  // freed by AT, or the test leaks it
             // AT frees the old string and returns null.
             EXPECT_EQ(x.PrintAt(old, 7, 4), nullptr);
         },
         0, "", {7, 4}, 0, 1},
    };
    for (const State& s : states)
        for (const Action& a : actions) {
            SCOPED_TRACE(std::string(s.what) + ", " + a.what);
            // Each pair starts from a freshly loaded plug-in, so flags and saved cursors never
            // carry over.
            Reload();
            x->ReceiveCoreDataPtr(StandIn_Core());
            s.make(*x);
            StandIn_ResetPrints();
            a.run(*x);
            const ConsoleView view;
            EXPECT_EQ(view.exists(), s.consoleOpen);
            EXPECT_EQ(HostCursor(), a.cursor);
            // Redirected: the console holds the text and the same cursor as the host, and the host
            // was not called.
            if (s.redirected) {
                EXPECT_EQ(view.row(a.row), a.text);
                EXPECT_EQ(view.cursor(), a.cursor);
                EXPECT_EQ(StandIn_PrintCalls(), 0);
                EXPECT_EQ(StandIn_SetCursorCalls(), 0);
                EXPECT_EQ(Grid(a.row), "");
            } else {
                // The host keeps its output: the grid has the text, the host's own calls are
                // counted, and an open console stays blank.
                EXPECT_EQ(Grid(a.row), a.text);
                EXPECT_EQ(StandIn_PrintCalls(), a.prints);
                EXPECT_EQ(StandIn_SetCursorCalls(), a.cursors);
                if (s.consoleOpen) {
                    EXPECT_EQ(view.row(a.row), "");
                }
            }
        }
}

TEST_F(Console, WindowAndConsoleEachKeepTheirCursor) {
    x->CreateConsole3(40, 8, 10);
    const ConsoleView view;
    // The host's cursor is (6, 0) before the switch.
    HostPrint("window", false);
    x->PrintToConsole();  // the console from (0, 0) the first time
    EXPECT_EQ(HostCursor(), (Cell{0, 0}));
    HostPrint("con", false);
    HostPrint("sole", true);
    HostPrint("two", false);
    x->PrintToConsole();  // already there: nothing changes
    // "two", written after the line break, leaves the cursor at (3, 1).
    EXPECT_EQ(HostCursor(), (Cell{3, 1}));
    x->PrintToWindow();
    // PRINT TO WINDOW saved the console's (3, 1) and put back the window's (6, 0).
    EXPECT_EQ(HostCursor(), (Cell{6, 0}));
    HostPrint(" again", false);
    // Output is already in the window, so nothing changes and the cursor stays at (12, 0) after "
    // again".
    x->PrintToWindow();
    EXPECT_EQ(HostCursor(), (Cell{12, 0}));
    x->SetPos(0, 5);  // the console's cursor moves, PRINT CONSOLE goes there
    x->PrintString("between");
    x->PrintToConsole();
    // The console resumes at its saved (3, 1), not at (7, 5) where "between" ended.
    EXPECT_EQ(HostCursor(), (Cell{3, 1}));
    EXPECT_EQ(view.cursor(), (Cell{3, 1}));
    HostPrint("!", false);
    EXPECT_EQ(Grid(0), "window again");
    EXPECT_EQ(view.row(0), "console");
    EXPECT_EQ(view.row(1), "two!");
    EXPECT_EQ(view.row(5), "between");
}

TEST_F(Console, RedirectedCursorIsClampedAndFollowedFromTheHost) {
    x->CreateConsole3(40, 8, 10);
    x->PrintToConsole();
    const ConsoleView view;
    struct Case {
        int column, row;
        Cell at;
    } cases[] = {{500, -3, {39, 0}}, {-1, 99, {0, 9}}, {12, 3, {12, 3}}};
    // In the 40 by 10 buffer, (500, -3) clamps to (39, 0) and (-1, 99) to (0, 9).
    for (const Case& c : cases) {
        HostSetCursor(c.column, c.row);
        EXPECT_EQ(view.cursor(), c.at);
        EXPECT_EQ(HostCursor(), c.at) << "the host is told where the cursor went";
        // None of these reached the host.
        EXPECT_EQ(StandIn_SetCursorCalls(), 0);
    }
    // The host's cursor changed behind the plug-in's back: the next print goes there first.
    StandIn_Core()->cursorColumn = 5;
    StandIn_Core()->cursorRow = 2;
    HostPrint("x", false);
    EXPECT_EQ(view.text(2, 5, 1), "x");
    EXPECT_EQ(HostCursor(), (Cell{6, 2}));
    // Column 100 is clamped to 39 before "y" is written.
    StandIn_Core()->cursorColumn = 100;
    HostPrint("y", false);
    EXPECT_EQ(view.text(2, 39, 1), "y");
    // AT inside a print list moves the position and prints nothing.
    HostPrint("a", false);
    // AT calls the intercepted cursor entry, so only the position moves.
    EXPECT_EQ(x->PrintAt(nullptr, 20, 6), nullptr);
    HostPrint("b", false);
    EXPECT_EQ(view.text(6, 20, 1), "b");
}

TEST_F(Console, ClosingWhileRedirectedSendsOutputBackUntilTheNextConsole) {
    x->CreateConsole3(40, 8, 10);
    x->PrintToConsole();
    HostPrint("abc", false);
    // Delete neither clears the flag nor restores the window's cursor, which stays at (3, 0) as
    // read from the console.
    x->Delete();
    EXPECT_EQ(HostCursor(), (Cell{3, 0})) << "where the console left it";
    // Output is not redirected, so the host prints at (3, 0).
    HostPrint("w", false);
    EXPECT_EQ(Grid(0), "   w");
    x->PrintToWindow();  // no console: nothing, the flag stays
    EXPECT_EQ(HostCursor(), (Cell{4, 0}));
    x->CreateConsole3(40, 8, 10);
    // The flag is still set, so the replacement first moves the new console's cursor to the host's
    // (4, 0).
    HostPrint("x", false);
    const ConsoleView view;
    EXPECT_EQ(view.row(0), "    x") << "redirected again at once";
    EXPECT_EQ(Grid(0), "   w");
    // The cursor saved by the first PRINT TO CONSOLE, (0, 0), comes back.
    x->PrintToWindow();
    EXPECT_EQ(HostCursor(), (Cell{0, 0})) << "the window's cursor saved when output left it";
}

TEST_F(Console, PrintToConsoleWithoutAConsoleDoesNothing) {
    // With no console open the flag stays clear, so opening a console later does not redirect.
    x->PrintToConsole();
    x->CreateConsole3(40, 8, 10);
    HostPrint("window", false);
    EXPECT_EQ(Grid(0), "window");
    EXPECT_EQ(ConsoleView().row(0), "");
}

// ---- Console calls ----

// Under Wine every console call is a round trip to the console's own process: the print
// and cursor paths make only the calls they must.
int infoCalls, writeCalls, moveCalls;
// These count the plug-in's calls, since only its import entries are replaced, and pass each call
// on.
BOOL WINAPI CountInfo(HANDLE h, CONSOLE_SCREEN_BUFFER_INFO* info) {
    ++infoCalls;
    return GetConsoleScreenBufferInfo(h, info);
}
BOOL WINAPI CountWrite(HANDLE h, const void* text, DWORD length, DWORD* written, void* reserved) {
    ++writeCalls;
    return WriteConsoleA(h, text, length, written, reserved);
}
BOOL WINAPI CountMove(HANDLE h, COORD at) {
    ++moveCalls;
    return SetConsoleCursorPosition(h, at);
}

TEST_F(Console, PrintAndCursorPathsMakeOnlyTheConsoleCallsTheyNeed) {
    x->CreateConsole3(40, 8, 10);
    // Installed after opening, so the calls made while opening are not counted.
    FakeImport("GetConsoleScreenBufferInfo", reinterpret_cast<void*>(&CountInfo));
    FakeImport("WriteConsoleA", reinterpret_cast<void*>(&CountWrite));
    FakeImport("SetConsoleCursorPosition", reinterpret_cast<void*>(&CountMove));
    struct Case {
        const char* what;
        std::function<void()> run;
        int infos, writes, moves;
    } cases[] = {
        {"PRINT CONSOLE string", [&] { x->PrintString("abc"); }, 0, 1, 0},
        {"PRINT CONSOLE double float", [&] { x->PrintDoubleFloat(0.25); }, 0, 1, 0},
        {"PRINT CONSOLE double integer", [&] { x->PrintDoubleInteger(12); }, 0, 1, 0},
        {"SET CONSOLE CURSOR", [&] { x->SetPos(3, 3); }, 1, 0, 1},
        {"window output: host print", [&] { HostPrint("w", false); }, 0, 0, 0},
        {"PRINT TO CONSOLE", [&] { x->PrintToConsole(); }, 1, 0, 1},
        {"redirected print", [&] { HostPrint("text", false); }, 2, 1, 0},
        {"redirected print, line break", [&] { HostPrint("text", true); }, 2, 2, 0},
        {"redirected print, host cursor moved",
         [&] {
             StandIn_Core()->cursorColumn = 9;
             HostPrint("text", false);
         },
         3, 1, 1},
        {"redirected cursor", [&] { HostSetCursor(5, 5); }, 2, 0, 1},
    };
    // Worked counts: a redirected print reads once to compare cursors and once to copy back; a
    // moved host cursor adds the read inside MoveCursorClamped and one move.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        infoCalls = writeCalls = moveCalls = 0;
        const int made = StandIn_StringsMade();
        c.run();
        EXPECT_EQ(infoCalls, c.infos);
        EXPECT_EQ(writeCalls, c.writes);
        EXPECT_EQ(moveCalls, c.moves);
        EXPECT_EQ(StandIn_StringsMade(), made) << "no host string made";
    }
}

// ---- No usable console ----

BOOL WINAPI NoConsoleToBeHad() {
    // Fails as AllocConsole does in a process that can have no console.
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

TEST_F(Console, WithoutAConsoleNothingIsRedirectedIntoNothing) {
    FakeImport("AllocConsole", reinterpret_cast<void*>(&NoConsoleToBeHad));
    // "CONOUT$" cannot be opened either, so the plug-in keeps no handle and reports no error.
    x->CreateConsole0();
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
    EXPECT_FALSE(ConsoleView().exists());
    // The console is not open, so PRINT TO CONSOLE changes nothing.
    x->PrintToConsole();
    HostPrint("still in the window", false);
    EXPECT_EQ(Grid(0), "still in the window");
    EXPECT_EQ(x->GetXPos(), 0);
    // Once a console can be had, OPEN CONSOLE gets it.
    FakeImport("AllocConsole", Kernel32("AllocConsole"));
    // The output handle was left null, so this open is not skipped.
    x->CreateConsole0();
    EXPECT_TRUE(ConsoleView().exists());
}

TEST_F(Console, RedirectedStandardHandlesStillReachTheConsole) {
    ASSERT_TRUE(AllocConsole());  // the process has a console of its own already
    char path[MAX_PATH], folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    GetTempFileNameA(folder, "con", 0, path);
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Both standard handles now lead to a file, not to a console.
    SetStdHandle(STD_OUTPUT_HANDLE, file);
    SetStdHandle(STD_INPUT_HANDLE, file);
    // The plug-in's AllocConsole fails because a console is already present, and that is ignored;
    // the file handles fail GetConsoleMode, so the plug-in opens "CONOUT$" and "CONIN$" itself.
    x->CreateConsoleT1("Own console");
    x->PrintToConsole();
    HostPrint("the host's text", false);
    x->PrintString(" and the plug-in's");
    const ConsoleView view;
    EXPECT_EQ(view.row(0), "the host's text and the plug-in's");
    EXPECT_EQ(view.title(), "Own console");
    EXPECT_EQ(view.inputMode(), 0u);
    view.press('k', 'K');
    EXPECT_EQ(Char(), std::string("k") + '\0');
    // Nothing reached the file.
    EXPECT_EQ(GetFileSize(file, nullptr), 0u);
    // TearDown restores the standard handles afterwards.
    x->Delete();
    CloseHandle(file);
}

} // namespace

int main(int argc, char** argv) {
    // The host is a windowed program with no console of its own; a console program that
    // Wine starts without a terminal has one that is none (AllocConsole fails with
    // ERROR_ACCESS_DENIED, "CONOUT$" cannot be opened), so this one gives it up.
    for (DWORD i = 0; i < 3; ++i) standardHandles[i] = GetStdHandle(STD_INPUT_HANDLE - i);
    FreeConsole();
    StandIn::InstallMessageBoxRecorder(nullptr);
    StandIn_EchoPrints(0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
