/*
 * Replacement user32 and gdi32 functions for the plug-in's import table: each one answers from
 * `controls` when a test has switched its case on, logs to `record`, or passes through to the real
 * function. Install redirects the plug-in's imports to them. Tests then set cases through Control,
 * read what happened through Recorded, and clear both with Reset. Each real function is resolved
 * on the first pass-through that needs it and kept in a function-local static.
 */
#include "fakes.h"

#include "import_hook.h"

namespace Fake {
namespace {

Controls controls;
Record record;

// Looks the real function up by name in a module that is already loaded, not through the plug-in's
// hooked import table, so a fake that passes through does not end up calling itself.
template <class F> F Real(const char* module, const char* name) {
    return reinterpret_cast<F>(GetProcAddress(GetModuleHandleA(module), name));
}

// Every request is recorded before the decision. With refuseForeground at 2, the first two calls
// return FALSE and the third reaches Windows.
BOOL WINAPI SetForeground(HWND window) {
    record.setForeground.push_back(window);
    if (controls.refuseForeground > 0) {
        --controls.refuseForeground;
        return FALSE;
    }
    static auto real = Real<BOOL(WINAPI*)(HWND)>("user32.dll", "SetForegroundWindow");
    return real(window);
}

HWND WINAPI GetForeground() {
    static auto real = Real<HWND(WINAPI*)()>("user32.dll", "GetForegroundWindow");
    return controls.noForeground ? nullptr : real();
}

BOOL WINAPI AttachInput(DWORD from, DWORD to, BOOL attach) {
    static auto real = Real<BOOL(WINAPI*)(DWORD, DWORD, BOOL)>("user32.dll", "AttachThreadInput");
    const BOOL result = real(from, to, attach);
    record.attaches.push_back({from, to, attach, result});
    return result;
}

BOOL WINAPI EnumMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC callback, LPARAM param) {
    static auto real = Real<BOOL(WINAPI*)(HDC, LPCRECT, MONITORENUMPROC, LPARAM)>("user32.dll", "EnumDisplayMonitors");
    if (!controls.fakeMonitors) return real(dc, clip, callback, param);
    // Fake handles are the monitor's index plus 1, so none is null. The walk stops early when the
    // callback returns FALSE and always reports TRUE.
    for (size_t i = 0; i < controls.monitors.size(); ++i) {
        RECT area = controls.monitors[i].area;
        if (!callback(reinterpret_cast<HMONITOR>(i + 1), dc, &area, param)) break;
    }
    return TRUE;
}

BOOL WINAPI MonitorInfo(HMONITOR monitor, LPMONITORINFO info) {
    static auto real = Real<BOOL(WINAPI*)(HMONITOR, LPMONITORINFO)>("user32.dll", "GetMonitorInfoA");
    // The size is recorded before the pass-through test, so it is seen for real monitors too.
    record.monitorInfoSizes.push_back(info ? info->cbSize : 0);
    if (!controls.fakeMonitors) return real(monitor, info);
    const size_t i = reinterpret_cast<size_t>(monitor) - 1;
    // Only a record of MONITORINFOEXA size is filled; any other size, or an index outside the fake
    // list, gets FALSE.
    if (!info || i >= controls.monitors.size() || info->cbSize != sizeof(MONITORINFOEXA)) return FALSE;
    auto* ex = reinterpret_cast<MONITORINFOEXA*>(info);
    ex->rcMonitor = ex->rcWork = controls.monitors[i].area;
    ex->dwFlags = i == 0 ? MONITORINFOF_PRIMARY : 0;
    lstrcpynA(ex->szDevice, controls.monitors[i].device.c_str(), sizeof ex->szDevice);
    return TRUE;
}

BOOL WINAPI SystemParameters(UINT action, UINT uparam, PVOID pparam, UINT flags) {
    static auto real = Real<BOOL(WINAPI*)(UINT, UINT, PVOID, UINT)>("user32.dll", "SystemParametersInfoA");
    if (action == SPI_GETWORKAREA && controls.fakeWorkArea && pparam) {
        *static_cast<RECT*>(pparam) = controls.workArea;
        return TRUE;
    }
    return real(action, uparam, pparam, flags);
}

int WINAPI DeviceCaps(HDC dc, int index) {
    static auto real = Real<int(WINAPI*)(HDC, int)>("gdi32.dll", "GetDeviceCaps");
    if (index == PLANES && controls.planes) return controls.planes;
    if (index == BITSPIXEL && controls.bitsPerPixel) return controls.bitsPerPixel;
    return real(dc, index);
}

HDC WINAPI GetScreenDC(HWND window) {
    static auto real = Real<HDC(WINAPI*)(HWND)>("user32.dll", "GetDC");
    const HDC dc = real(window);
    // Only successful screen DCs (null window) are counted, and only a successful release of one
    // brings the count back down, so a DC left unreleased shows as a count above 0.
    if (!window && dc) ++record.screenDCs;
    return dc;
}

int WINAPI ReleaseScreenDC(HWND window, HDC dc) {
    static auto real = Real<int(WINAPI*)(HWND, HDC)>("user32.dll", "ReleaseDC");
    const int released = real(window, dc);
    if (!window && released) --record.screenDCs;
    return released;
}

} // namespace

bool Install(HMODULE plugin, std::string& why) {
    const ImportHookEntry user32[] = {
        {"SetForegroundWindow", reinterpret_cast<void*>(&SetForeground)},
        {"GetForegroundWindow", reinterpret_cast<void*>(&GetForeground)},
        {"AttachThreadInput", reinterpret_cast<void*>(&AttachInput)},
        {"EnumDisplayMonitors", reinterpret_cast<void*>(&EnumMonitors)},
        {"GetMonitorInfoA", reinterpret_cast<void*>(&MonitorInfo)},
        {"SystemParametersInfoA", reinterpret_cast<void*>(&SystemParameters)},
        {"GetDC", reinterpret_cast<void*>(&GetScreenDC)},
        {"ReleaseDC", reinterpret_cast<void*>(&ReleaseScreenDC)},
    };
    const ImportHookEntry gdi32[] = {{"GetDeviceCaps", reinterpret_cast<void*>(&DeviceCaps)}};
    size_t hooked = 0;
    // Both tables must hook every entry: a count other than 8 or 1 fails, with the count and the
    // last error written to why.
    if (!HookImportByName(plugin, "user32.dll", user32, 8, nullptr, &hooked) || hooked != 8) {
        why = "user32 imports hooked: " + std::to_string(hooked) + ", error " + std::to_string(GetLastError());
        return false;
    }
    if (!HookImportByName(plugin, "gdi32.dll", gdi32, 1, nullptr, &hooked) || hooked != 1) {
        why = "gdi32 import not hooked, error " + std::to_string(GetLastError());
        return false;
    }
    return true;
}

void Reset() {
    controls = Controls{};
    record = Record{};
}

Controls& Control() { return controls; }
Record& Recorded() { return record; }

} // namespace Fake
