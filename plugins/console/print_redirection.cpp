// Redirection of the host's own print output into the console: the host's print and
// text-cursor functions are intercepted; while output goes to the console, the
// replacements write there and keep the host's text cursor in step with the console's.
#include <windows.h>

#include <cstdint>

#include "console_state.h"
#include "host_link.h"
#include "intercept.h"

using namespace Console;

namespace {

// The decorated export names looked up in the core module; the tests call these same two entries.
constexpr char PrintSomethingName[] = "?PrintSomething@@YAXPAD_N@Z";
constexpr char SetCursorName[] = "?SetCursor@@YAXHH@Z";

using PrintFunction = void (*)(char* text, bool lineBreak);
using CursorFunction = void (*)(int column, int row);

struct Cursor {
    int32_t column, row;
};

// Set only after Commit succeeds; it stops a second installation and a removal of interception
// that is not in place.
bool hooksInstalled = false;
// The host's functions: their entries before installation, their trampolines after.
void* hostPrintSomething = nullptr;
void* hostSetCursor = nullptr;
// Set by PrintToConsole and cleared only by PrintToWindow; closing the console leaves it set, so
// the next console opened is redirected at once.
bool printToConsole = false;
// The host's cursor as it was when output left the window; PrintToWindow puts it back.
Cursor savedWindowCursor = {0, 0};
// Where the console's cursor was when output last left it; it starts at (0, 0), so the first PRINT
// TO CONSOLE begins at the top left.
Cursor savedConsoleCursor = {0, 0};
// AT goes through the intercepted entry, so it follows the output in use.
BoundFunction<void(int, int)> setCursorEntry(CoreModule(), SetCursorName);

// Both must hold: with the flag set but no console open, the host prints for itself.
bool Redirected() { return printToConsole && consoleOpen; }

// Copies the console cursor into the host's record so that the host and the next print agree with
// the console.
void ReadConsoleCursorInto(Host::CoreData* core) {
    if (core && RefreshBufferInfo()) {
        core->cursorColumn = bufferInfo.dwCursorPosition.X;
        core->cursorRow = bufferInfo.dwCursorPosition.Y;
    }
}

// At most three console reads: one to compare the cursors, one inside MoveCursorClamped when they
// differ, and one to copy the result back.
void PrintReplacement(char* text, bool lineBreak) {
    if (!Redirected()) {
        reinterpret_cast<PrintFunction>(hostPrintSomething)(text, lineBreak);
        return;
    }
    Host::CoreData* core = GetCoreData();
    // The host's cursor may have been moved by other means since the last print.
    if (core && RefreshBufferInfo() &&
        (bufferInfo.dwCursorPosition.X != core->cursorColumn || bufferInfo.dwCursorPosition.Y != core->cursorRow))
        MoveCursorClamped(core->cursorColumn, core->cursorRow);
    // A null text writes nothing, but a requested line break still goes out.
    if (text) WriteText(text, lstrlenA(text));
    if (lineBreak) WriteText("\n", 1);
    ReadConsoleCursorInto(core);
}

// The host's record gets the clamped position, not the one asked for: (500, -3) in a 40-column
// buffer ends at (39, 0).
void SetCursorReplacement(int column, int row) {
    if (!Redirected()) {
        reinterpret_cast<CursorFunction>(hostSetCursor)(column, row);
        return;
    }
    MoveCursorClamped(column, row);
    ReadConsoleCursorInto(GetCoreData());
}

// Stage 0 means no core module, 10 an entry not found, and 20 an interception refused.
void ShowStage(int stage) {
    char text[1024];
    wsprintfA(text, "Console failed to enable print redirection: Stage %d", stage);
    MessageBoxA(nullptr, text, "BrenvikUtil_11", MB_OK);
}

} // namespace

extern "C" {

void ReceiveCoreDataPtr(void*) {
    if (hooksInstalled) return;
    HMODULE core = GetModuleHandleA(Host::CoreModuleName);
    // These stages fail before any interception begins, so nothing needs undoing.
    if (!core) return ShowStage(0);
    hostPrintSomething = reinterpret_cast<void*>(GetProcAddress(core, PrintSomethingName));
    hostSetCursor = reinterpret_cast<void*>(GetProcAddress(core, SetCursorName));
    if (!hostPrintSomething || !hostSetCursor) return ShowStage(10);
    Intercept::Begin();
    Intercept::EnlistThread(GetCurrentThread());
    const long print = Intercept::Attach(&hostPrintSomething, reinterpret_cast<void*>(&PrintReplacement));
    const long cursor = Intercept::Attach(&hostSetCursor, reinterpret_cast<void*>(&SetCursorReplacement));
    // Abort drops both attachments together, so one entry is never left rewritten while the other
    // was refused.
    if (print != 0 || cursor != 0) {
        Intercept::Abort();
        return ShowStage(20);
    }
    Intercept::Commit();
    hooksInstalled = true;
}

// Detaches both replacements in one transaction and clears the flag, so a second call returns at
// once.
void PreDestructor() {
    if (!hooksInstalled) return;
    Intercept::Begin();
    Intercept::EnlistThread(GetCurrentThread());
    Intercept::Detach(&hostPrintSomething, reinterpret_cast<void*>(&PrintReplacement));
    Intercept::Detach(&hostSetCursor, reinterpret_cast<void*>(&SetCursorReplacement));
    Intercept::Commit();
    hooksInstalled = false;
}

// The flag is set even when the core record is missing, and only the cursor exchange is skipped;
// with no console open, nothing changes at all.
void PrintToConsole() {
    if (printToConsole || !consoleOpen) return;
    printToConsole = true;
    Host::CoreData* core = GetCoreData();
    if (!core) return;
    savedWindowCursor = {core->cursorColumn, core->cursorRow};
    MoveCursorClamped(savedConsoleCursor.column, savedConsoleCursor.row);
    core->cursorColumn = savedConsoleCursor.column;
    core->cursorRow = savedConsoleCursor.row;
}

// Returns early when no console is open and leaves the flag set, so a console opened later
// receives the output again.
void PrintToWindow() {
    if (!printToConsole || !consoleOpen) return;
    printToConsole = false;
    if (RefreshBufferInfo()) savedConsoleCursor = {bufferInfo.dwCursorPosition.X, bufferInfo.dwCursorPosition.Y};
    if (Host::CoreData* core = GetCoreData()) {
        core->cursorColumn = savedWindowCursor.column;
        core->cursorRow = savedWindowCursor.row;
    }
}

// Goes through the possibly intercepted entry, so AT moves the console cursor while redirected and
// the window's cursor otherwise; the old host string is freed and no new one is returned.
char* PrintAt(char* old, int32_t x, int32_t y) {
    setCursorEntry(x, y);
    FreeHostString(old);
    return nullptr;
}

} // extern "C"
