// The host functions the plug-in calls, each bound by name on first use and kept, and the
// failure that ends a guarded command without a message of its own.
#pragma once
#include <windows.h>

#include <d3d9.h>

#include <cstdint>

#include "host_link.h"

namespace Images {

// The core record. The frame fetches it once it is there; the copy kept here spares the
// per-frame commands a call.
inline Host::CoreData* Core() {
    static Host::CoreData* core = nullptr;
    if (!core) core = GetCoreData();
    return core;
}

// The image module's functions, found through the core record's module handle. A host
// without that module, or a module without the function, has no such image: null.
IDirect3DTexture9* ImageTexture(int32_t image);
IDirect3DTexture9* MakeTextureWithUsage(int32_t image, int32_t width, int32_t height, DWORD usage);
IDirect3DTexture9* MakeTextureWithFormat(int32_t image, int32_t width, int32_t height, D3DFORMAT format, DWORD usage);

// The host's device, from DBProSetupDebug.dll (a missing module ends the program).
IDirect3DDevice9* Device();

// A camera's record from DBProCameraDebug.dll (a missing module ends the program); only
// to be asked when the core record names a camera module. Null for an unknown camera.
const void* CameraRecord(int32_t camera);

constexpr char SetCurrentBitmapName[] = "?SetCurrentBitmap@@YAXH@Z";

// The bitmap module's SetCurrentBitmap called through its exported entry, so that an
// interception sees the call; nothing happens when the host has no bitmap module.
void SetCurrentBitmapEntry(int32_t n);

// Thrown inside a guarded body when the host lacks something it always offers (the core
// record, the device, an image's surface); the guard reports "Unknown exception occurred".
struct HostFailure {};

} // namespace Images
