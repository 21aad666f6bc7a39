// Controls and records of the stand-in DBProSetupDebug.dll, for tests and benchmarks.
// The real module has none of these; the plug-ins only call "?GetDirect3DDevice@@...".
#pragma once

extern "C" {
// Everything back to the start: a device present, every call succeeding, a windowed
// display, counters at 0, an empty log, no textures, every object at its base reference
// count, the device's render target its back buffer ("surface 3") and its depth-stencil
// surface its own ("surface 4").
__declspec(dllimport) void StandIn_SetupReset();
// GetDirect3DDevice gives the device (1) or null (0).
__declspec(dllimport) void StandIn_SetDevicePresent(int present);
// What the device's GetSwapChain, the swap chain's GetPresentParameters and a texture's
// GetSurfaceLevel return (an HRESULT; a failure hands out nothing).
__declspec(dllimport) void StandIn_SetGetSwapChainResult(long result);
__declspec(dllimport) void StandIn_SetGetPresentParametersResult(long result);
__declspec(dllimport) void StandIn_SetGetSurfaceLevelResult(long result);
// The Windowed member of the present parameters.
__declspec(dllimport) void StandIn_SetWindowed(int windowed);
// A new texture of one level (an IDirect3DTexture9*), held once by its maker, with its
// surface held once by the texture; ids count up from 5 after each reset. The stand-in
// image module makes its images with it.
__declspec(dllimport) void* StandIn_MakeTexture(int width, int height, int format, unsigned long usage);
// A texture's level-0 surface, without taking a reference; null for anything else.
__declspec(dllimport) void* StandIn_TextureSurface(void* texture);
// The device's back buffer (what the host draws into for bitmap 0), its render target 0
// and its depth-stencil surface (null once removed).
__declspec(dllimport) void* StandIn_BackBuffer();
__declspec(dllimport) void* StandIn_RenderTarget();
__declspec(dllimport) void* StandIn_DepthStencil();
// 1 when the device's ColorFill filled the surface (colour set to the value), 0 when it
// never did, -1 for anything but a stand-in surface.
__declspec(dllimport) int StandIn_SurfaceFill(void* surface, unsigned long* colour);
// "surface 7", "texture 5", "device 1", "null" or "unknown object"; valid until the next call.
__declspec(dllimport) const char* StandIn_D3DName(const void* object);
// Calls of "GetDirect3DDevice", "GetSwapChain", "GetPresentParameters", "AddRef",
// "Release", "GetLevelDesc", "GetSurfaceLevel", "GetDesc", "ColorFill", "SetRenderTarget"
// or "SetDepthStencilSurface" since the last reset; -1 for another name.
__declspec(dllimport) int StandIn_D3DCalls(const char* method);
// References held on an object beyond its base count: "device", "swap chain" or an
// object's name ("surface 7"); -1 for an unknown name.
__declspec(dllimport) int StandIn_D3DReferences(const char* object);
// The objects not at their base count ("surface 7 +1, texture 5 -1"); "" when all are.
__declspec(dllimport) const char* StandIn_D3DUnbalanced();
// The call log ("GetSwapChain(device 1, 0) → swap chain 2", "Release(swap chain 2) → 1",
// "GetSurfaceLevel(texture 5, 0) → surface 6", "SetRenderTarget(0, surface 6)",
// "SetDepthStencilSurface(null)", "ColorFill(surface 6, null, 0x00000000)"); on by
// default, off for timing (then nothing is formatted).
__declspec(dllimport) void StandIn_D3DLogging(int on);
__declspec(dllimport) int StandIn_D3DLogSize();
__declspec(dllimport) const char* StandIn_D3DLogLine(int index);
__declspec(dllimport) void StandIn_D3DClearLog();
}
