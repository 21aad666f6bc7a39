// What the display cannot produce, faked in the plug-in's own import table: a refused
// foreground request, no foreground window, other monitors, a taskbar at the left edge and
// a planar display. Every fake passes through to Windows until a test switches it on.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace Fake {

struct Attach {
    DWORD from, to;
    BOOL attach;
    BOOL result;
};

struct Monitor {
    std::string device;
    RECT area;
};

struct Controls {
    int refuseForeground = 0;       // SetForegroundWindow calls still to refuse
    bool noForeground = false;      // GetForegroundWindow answers null
    bool fakeMonitors = false;      // EnumDisplayMonitors/GetMonitorInfoA show `monitors`
    std::vector<Monitor> monitors;
    bool fakeWorkArea = false;      // SPI_GETWORKAREA answers `workArea`
    RECT workArea{};
    int planes = 0, bitsPerPixel = 0;  // GetDeviceCaps answers, when not 0
};

struct Record {
    std::vector<HWND> setForeground;   // every request, granted or not
    std::vector<Attach> attaches;
    std::vector<DWORD> monitorInfoSizes;  // cbSize of every GetMonitorInfoA
    int screenDCs = 0;                 // GetDC(null) minus ReleaseDC of them
};

// Hooks the plug-in's imports once; false with the reason when that failed.
bool Install(HMODULE plugin, std::string& why);
// Back to pass-through, with an empty record.
void Reset();
Controls& Control();
Record& Recorded();

} // namespace Fake
