// Controls and counters of the stand-in DBProCore.dll, for the command runner and tests.
// The real host has none of these; the plug-ins never call them.
#pragma once
#include <cstdint>

#include "core_data.h"

extern "C" {
// The core record itself (what "?GetGlobPtr@@YAKXZ" returns, without counting the call).
__declspec(dllimport) Host::CoreData* StandIn_Core();
// Live host strings (made and not yet freed), all strings ever made, and frees of an
// address that was not a live string.
__declspec(dllimport) int StandIn_LiveStrings();
__declspec(dllimport) int StandIn_StringsMade();
__declspec(dllimport) int StandIn_BadFrees();
__declspec(dllimport) int StandIn_IsLiveString(const char* s);
// Makes "?GetGlobPtr@@YAKXZ" return null (0) or the record (1).
__declspec(dllimport) void StandIn_SetCoreAvailable(int available);
__declspec(dllimport) int StandIn_GetGlobPtrCalls();
__declspec(dllimport) int StandIn_CloseDisplayCalls();
__declspec(dllimport) int StandIn_QuitCalls();
// Calls of the file-name translation, the last name it was given, and a rewrite: while
// set (not null), every name it is given becomes that name.
__declspec(dllimport) int StandIn_TranslatedNames();
__declspec(dllimport) const char* StandIn_LastTranslatedName();
__declspec(dllimport) void StandIn_SetFileNameRewrite(const char* name);
// The host error code and the source line the host names in its runtime-error text.
__declspec(dllimport) int StandIn_ErrorCode();
__declspec(dllimport) void StandIn_ClearError();
// The host window's text grid (80 x 50 cells) that "?PrintSomething@@YAXPAD_N@Z" writes at
// the record's text cursor, and "?SetCursor@@YAXHH@Z" that sets the cursor.
// StandIn_HostPrint calls both from inside the module, as the host's own PRINT does.
__declspec(dllimport) void StandIn_HostPrint(int column, int row, char* text, int lineBreak);
// One row of the grid without its trailing blanks ("" outside the grid); valid until the next call.
__declspec(dllimport) const char* StandIn_GridRow(int row);
// Blanks the grid, zeroes the call counts and puts the text cursor at (0, 0).
__declspec(dllimport) void StandIn_ResetPrints();
// Calls that reached the host's own print and cursor functions.
__declspec(dllimport) int StandIn_PrintCalls();
__declspec(dllimport) int StandIn_SetCursorCalls();
// Whether printed text also goes to stdout (on at load; the command runner shows it so).
__declspec(dllimport) void StandIn_EchoPrints(int echo);
}
