// The stand-in host executable's side of the seam with the plug-ins.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "standin.h"

struct HINSTANCE__;
struct HWND__;

namespace StandIn {

// One command-table entry of a plug-in, as the compiler reads it.
struct CommandEntry {
    unsigned id = 0;
    std::string text;        // the whole resource string
    std::string name;        // without the "[" of a function
    bool isFunction = false;
    std::string types;       // result letter first for functions; "0" for no parameters
    std::string exportName;
    std::string help;
    // The parameter letters ("" for none) and the result letter (0 for a command).
    std::string parameterTypes() const;
    char resultType() const { return isFunction && !types.empty() ? types[0] : 0; }
};

// Splits one entry ("NAME[%TYPES%Export%help"); false with a reason when it is malformed.
bool ParseCommandEntry(const std::string& text, CommandEntry& entry, std::string& error);

// Every string of the module's command table (English (United Kingdom) string resources),
// in id order. Strings in other languages are reported in `error`.
std::vector<CommandEntry> ReadCommandTable(HINSTANCE__* module, std::string& error);

// The host's own modules that a program has before any plug-in (the table in
// host_modules.cpp), found by the usual search (beside the program first), their handles
// put in the core record. Returns those loaded; a module that is not found is left out.
std::vector<HINSTANCE__*> LoadHostModules();

// Loads the modules named in a plug-in's dependency list, as the host does before it
// calls the plug-in's entry points: a module loaded already is taken as it is, any other
// comes from the plug-in's own folder first. Fills the core record's fields of the host
// modules it knows (DBProMemblocksDebug.dll: the memblock module handle and the memblock
// flag). Returns the modules, in list order; names that could not be loaded go into
// `missing`, separated by ", ".
std::vector<HINSTANCE__*> LoadPluginDependencies(HINSTANCE__* plugin, std::string& missing);

// Runs a program (in `folder`, or here when null), collects what it writes to stdout and
// stderr (without carriage returns) and returns its exit code; -1 when it cannot start.
int RunProgram(std::string commandLine, std::string& output, const char* folder = nullptr);

// The host's reaction to a command that set the host error code: shows its runtime-error
// box through this executable's MessageBoxA import, clears the code, returns true.
bool ShowRuntimeError(int line);
// The host's own text for an error number.
const char* HostErrorText(int number);

// A box that was shown (recorded instead of waiting for a click).
struct RecordedBox {
    std::string text, caption;
    unsigned style = 0;
    void* owner = nullptr;
};
// Sends every MessageBoxA call of the process, whoever makes it, to a recorder that
// answers IDOK; with an echo stream each box is also printed there, as
// "[MessageBox] <caption>: <text>", followed by " (style 0x<style>, owner <window>)" when
// detailed.
void InstallMessageBoxRecorder(std::FILE* echo, bool detailed = false);
std::vector<RecordedBox> TakeMessageBoxes();
// user32's MessageBoxA, for restoring import slots in tests.
void* User32MessageBoxA();
// This executable's import slot for MessageBoxA (the one the plug-ins' filter takes), and
// putting user32's function back into it, so that a plug-in can be unloaded safely.
void** MessageBoxImportSlot();
void RestoreMessageBoxImport();
// Unloads a plug-in without running its end-of-run hooks: the import slot first, which
// may still hold its filter, then the library; the handle is cleared. Null is ignored.
void UnloadPlugin(HMODULE& module);
// The text of the runtime-error box the host shows for the pending error ("" when none
// is pending), without the host's " at line" tail; the error is cleared.
std::string TakeRuntimeErrorText();

// The full path of the running program.
std::string ThisProgram();
// Points the named functions that `module` imports from `importedModule` at others, for
// test doubles of Windows' own functions (a virtual clock, say). True when every one of
// them was found and redirected; a slot that already holds its replacement is refused.
struct ImportRedirect {
    const char* name;
    void* replacement;
};
bool RedirectImports(HINSTANCE__* module, const char* importedModule, const std::vector<ImportRedirect>& redirects);
// The host's window: its own class, a title, a 640 x 480 client area, visible; stored in
// the core record as the main window. Its procedure records what is done to it.
constexpr char HostWindowTitle[] = "Brenvik stand-in host";
HWND__* MakeHostWindow();
void DestroyHostWindow();
// What the host window's procedure saw since the last call, in order:
// "WM_SHOWWINDOW 0|1", "WM_STYLECHANGED exstyle|style 0x<old> -> 0x<new>",
// "WM_WINDOWPOSCHANGED 0x<flags>".
std::vector<std::string> TakeHostWindowMessages();
// Dispatches the messages waiting for this thread.
void PumpMessages();

// The host's checklist (core record 832-844), as the host would fill and read it. A
// prefilled entry with a null text has no text; every allocation goes through the host's
// string allocator, so the stand-in's counters see leaks and bad frees.
struct PrefilledText {
    const char* text;   // null: no text
    uint32_t capacity;  // bytes of the text's buffer (0: a text buffer that claims none)
};
void PrefillChecklist(int capacity, const std::vector<PrefilledText>& texts);
void ClearChecklist();
struct ChecklistItem {
    bool exists = false;  // within the array's capacity
    uint32_t textCapacity = 0;
    bool hasText = false;
    std::string text;
    int32_t a = 0, b = 0, c = 0, d = 0;
    uint32_t extra[4] = {};
};
// Entry `index` (from 0) of the array, up to its capacity.
ChecklistItem ReadChecklistEntry(int index);

// Commands of the host itself that a runner offers beside the plug-ins' (command-table
// entry text and the function, called as a plug-in export is).
struct BuiltinCommand {
    const char* entry;
    void* function;
};
// "CHECKLIST QUANTITY", "CHECKLIST STRING$", "CHECKLIST VALUE A" ... "D".
const std::vector<BuiltinCommand>& ChecklistCommands();

} // namespace StandIn
