// Titles and class names are read into one buffer that only grows, so that walking the
// windows allocates nothing once it is large enough.
#pragma once
#include <windows.h>

namespace WindowText {

// The window's title ("" when no room can be had), valid until the next read. Only for
// windows: a walk drops those that closed meanwhile, whatever their title read as.
const char* Title(HWND window);
// The window's class name (at most 1024 bytes), "" for a handle that is not a window.
const char* ClassName(HWND window);

} // namespace WindowText
