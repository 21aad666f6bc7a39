// The one console a program can have beside its window: its handles and settings, shared
// by the console commands and the redirection of the host's print output.
#pragma once
#include <windows.h>

namespace Console {

// Null while no console is open.
extern HANDLE consoleOutput;
extern HANDLE consoleInput;
// Found when SET CONSOLE ON TOP first needs it; forgotten when the console closes.
extern HWND consoleWindow;
// Set once OPEN CONSOLE has a console to write to; cleared by CLOSE CONSOLE.
extern bool consoleOpen;
// Attribute of new text: foreground in bits 0-3, background in bits 4-7.
extern WORD consoleAttribute;
// The buffer information as last read from the console.
extern CONSOLE_SCREEN_BUFFER_INFO bufferInfo;

// Reads the buffer information; false (leaving the old record) when the console refuses.
bool RefreshBufferInfo();
// Moves the console cursor to (x, y), negative coordinates to 0 and the rest limited to
// the buffer's last column and row. False when the console refused.
bool MoveCursorClamped(int x, int y);
// Writes characters at the console cursor in the current attribute.
void WriteText(const char* text, DWORD length);
// The window of the console, found anew (0 when there is none).
HWND FindConsoleWindow();

} // namespace Console
