// Stand-in for the host's DBProCore.dll: holds the core record and the host window's text,
// and keeps count of what the plug-ins do with them, so tests can see leaks and misuse.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "core_data.h"

namespace {

Host::CoreData core;
Host::ErrorRecord errorRecord;
bool coreAvailable = true;
int getGlobPtrCalls = 0, closeDisplayCalls = 0, quitCalls = 0, translatedNames = 0;
int stringsMade = 0, badFrees = 0;

// The host window's text, as a grid of cells that the print functions write at the
// record's text cursor; what reaches the two functions is counted.
constexpr int GridColumns = 80, GridRows = 50;
char grid[GridRows][GridColumns];
int printCalls = 0, setCursorCalls = 0;
bool echoPrints = true;

void ClearGrid() { std::memset(grid, ' ', sizeof grid); }

std::unordered_set<char*>& LiveStrings() {
    static std::unordered_set<char*> live;
    return live;
}

void CreateDeleteString(char** string, uint32_t size) {
    if (!string) return;
    if (size == 0) {
        if (*string) {
            if (LiveStrings().erase(*string)) {
                // Freed text is overwritten, so a plug-in that reads a string after
                // releasing it reads garbage and fails its tests.
                std::memset(*string, 0xDD, std::strlen(*string));
                std::free(*string);
            }
            else
                ++badFrees;
        }
        *string = nullptr;
        return;
    }
    // Like the host, a size that cannot be had gives no string rather than an exception.
    char* s = static_cast<char*>(std::malloc(size));
    if (!s) {
        *string = nullptr;
        return;
    }
    s[0] = '\0';
    LiveStrings().insert(s);
    ++stringsMade;
    *string = s;
}

// File names are used as given unless a test sets a rewrite; the count and the last name
// show the plug-ins pass them through here.
std::string lastTranslatedName, nameRewrite;
bool rewriteNames = false;

void TranslateFileName(char* name) {
    ++translatedNames;
    lastTranslatedName = name;
    if (rewriteNames) {
        std::strncpy(name, nameRewrite.c_str(), Host::FileNameBufferSize - 1);
        name[Host::FileNameBufferSize - 1] = '\0';
    }
}

struct Init {
    Init() {
        core.createDeleteString = &CreateDeleteString;
        core.translateFileName = &TranslateFileName;
        core.errorRecord = &errorRecord;
        ClearGrid();
        // The stand-in has nothing to unpack: the program's files are where it runs.
        if (!GetCurrentDirectoryA(sizeof core.unpackFolder - 1, core.unpackFolder)) core.unpackFolder[0] = '\0';
    }
} init;

} // namespace

extern "C" {

unsigned long GetGlobPtr() {
    ++getGlobPtrCalls;
    return coreAvailable ? reinterpret_cast<unsigned long>(&core) : 0;
}

unsigned long CloseDisplay() {
    ++closeDisplayCalls;
    std::printf("[DBProCore] CloseDisplay\n");
    std::fflush(stdout);
    return 0;
}

unsigned long Quit() {
    ++quitCalls;
    std::printf("[DBProCore] Quit\n");
    std::fflush(stdout);
    return 0;
}

// The host's print and cursor functions. Never inlined or cloned, so that the calls made
// from inside this module go through the exported entries like the host's own do.
__attribute__((noinline, noipa)) void PrintSomething(char* text, bool lineBreak) {
    ++printCalls;
    for (const char* c = text; c && *c; ++c, ++core.cursorColumn)
        if (core.cursorRow >= 0 && core.cursorRow < GridRows && core.cursorColumn >= 0 && core.cursorColumn < GridColumns)
            grid[core.cursorRow][core.cursorColumn] = *c;
    if (lineBreak) {
        core.cursorColumn = 0;
        ++core.cursorRow;
    }
    if (echoPrints) {
        if (text) std::fputs(text, stdout);
        if (lineBreak) std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}

__attribute__((noinline, noipa)) void SetTextCursor(int column, int row) {
    ++setCursorCalls;
    core.cursorColumn = column;
    core.cursorRow = row;
}

// What the host's PRINT with a position does: both functions, called inside the module.
void StandIn_HostPrint(int column, int row, char* text, int lineBreak) {
    SetTextCursor(column, row);
    PrintSomething(text, lineBreak != 0);
}

const char* StandIn_GridRow(int row) {
    static char line[GridColumns + 1];
    line[0] = '\0';
    if (row < 0 || row >= GridRows) return line;
    std::memcpy(line, grid[row], GridColumns);
    int end = GridColumns;
    while (end > 0 && line[end - 1] == ' ') --end;
    line[end] = '\0';
    return line;
}

void StandIn_ResetPrints() {
    ClearGrid();
    printCalls = setCursorCalls = 0;
    core.cursorColumn = core.cursorRow = 0;
}
int StandIn_PrintCalls() { return printCalls; }
int StandIn_SetCursorCalls() { return setCursorCalls; }
void StandIn_EchoPrints(int echo) { echoPrints = echo != 0; }

Host::CoreData* StandIn_Core() { return &core; }
int StandIn_LiveStrings() { return static_cast<int>(LiveStrings().size()); }
int StandIn_StringsMade() { return stringsMade; }
int StandIn_BadFrees() { return badFrees; }
int StandIn_IsLiveString(const char* s) { return LiveStrings().count(const_cast<char*>(s)) ? 1 : 0; }
void StandIn_SetCoreAvailable(int available) { coreAvailable = available != 0; }
int StandIn_GetGlobPtrCalls() { return getGlobPtrCalls; }
int StandIn_CloseDisplayCalls() { return closeDisplayCalls; }
int StandIn_QuitCalls() { return quitCalls; }
int StandIn_TranslatedNames() { return translatedNames; }
const char* StandIn_LastTranslatedName() { return lastTranslatedName.c_str(); }
void StandIn_SetFileNameRewrite(const char* name) {
    rewriteNames = name != nullptr;
    nameRewrite = name ? name : "";
}
int StandIn_ErrorCode() { return errorRecord.code; }
void StandIn_ClearError() { errorRecord.code = 0; }
}
