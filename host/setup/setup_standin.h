// Controls and records of the stand-in DBProSetupDebug.dll, for tests and benchmarks.
// The real module has none of these; the plug-ins only call "?GetDirect3DDevice@@...".
#pragma once

extern "C" {
// Everything back to the start: a device present, every call succeeding, a windowed
// display, counters at 0, an empty log, every object at its base reference count.
__declspec(dllimport) void StandIn_SetupReset();
// GetDirect3DDevice gives the device (1) or null (0).
__declspec(dllimport) void StandIn_SetDevicePresent(int present);
// What the device's GetSwapChain and the swap chain's GetPresentParameters return
// (an HRESULT; a failure hands out nothing).
__declspec(dllimport) void StandIn_SetGetSwapChainResult(long result);
__declspec(dllimport) void StandIn_SetGetPresentParametersResult(long result);
// The Windowed member of the present parameters.
__declspec(dllimport) void StandIn_SetWindowed(int windowed);
// Calls of "GetDirect3DDevice", "GetSwapChain", "GetPresentParameters", "AddRef" or
// "Release" since the last reset.
__declspec(dllimport) int StandIn_D3DCalls(const char* method);
// References held on an object beyond its base count: "device" or "swap chain".
__declspec(dllimport) int StandIn_D3DReferences(const char* object);
// The call log ("GetSwapChain(device 1, 0) → swap chain 2", "Release(swap chain 2) → 1");
// on by default, off for timing.
__declspec(dllimport) void StandIn_D3DLogging(int on);
__declspec(dllimport) int StandIn_D3DLogSize();
__declspec(dllimport) const char* StandIn_D3DLogLine(int index);
__declspec(dllimport) void StandIn_D3DClearLog();
}
