/*
 * Binds the host functions the plug-in calls. The device and camera-record functions go through
 * ModuleRecord and BoundFunction objects that name their modules. The image and bitmap functions
 * are looked up through the module handles the core record holds. FromCoreModule keeps each found
 * pointer in its own slot, so a lookup repeats only while it fails, for example while the core
 * record names no image module yet. Those core-module wrappers return null or do nothing when the
 * function cannot be found.
 */
#include "host_functions.h"

#include "host_link.h"

namespace Images {
namespace {

ModuleRecord setupModule("DBProSetupDebug.dll");
ModuleRecord cameraModule("DBProCameraDebug.dll");
BoundFunction<IDirect3DDevice9*()> getDirect3DDevice(setupModule, "?GetDirect3DDevice@@YAPAUIDirect3DDevice9@@XZ");
BoundFunction<void*(int)> getInternalData(cameraModule, "?GetInternalData@@YAPAXH@Z");

// A function of a module known only by the handle in the core record: looked up once it
// can be found, then kept.
template <class F> F FromCoreModule(F& slot, void* Host::CoreData::*module, const char* name) {
    if (!slot) {
        const Host::CoreData* core = Core();
        if (core && core->*module)
            slot = reinterpret_cast<F>(GetProcAddress(static_cast<HMODULE>(core->*module), name));
    }
    return slot;
}

using GetPointerFunction = IDirect3DTexture9* (*)(int);
using MakeUsageFunction = IDirect3DTexture9* (*)(int, int, int, DWORD);
using MakeFormatFunction = IDirect3DTexture9* (*)(int, int, int, D3DFORMAT, DWORD);
using SetCurrentBitmapFunction = void (*)(int);
// One slot per function, filled by FromCoreModule on first success.
GetPointerFunction getPointer = nullptr;
MakeUsageFunction makeUsage = nullptr;
MakeFormatFunction makeFormat = nullptr;
SetCurrentBitmapFunction setCurrentBitmap = nullptr;

} // namespace

IDirect3DTexture9* ImageTexture(int32_t image) {
    const auto f = FromCoreModule(getPointer, &Host::CoreData::imageModule, "?GetPointer@@YAPAUIDirect3DTexture9@@H@Z");
    return f ? f(image) : nullptr;
}

IDirect3DTexture9* MakeTextureWithUsage(int32_t image, int32_t width, int32_t height, DWORD usage) {
    const auto f = FromCoreModule(makeUsage, &Host::CoreData::imageModule, "?MakeUsage@@YAPAUIDirect3DTexture9@@HHHK@Z");
    return f ? f(image, width, height, usage) : nullptr;
}

IDirect3DTexture9* MakeTextureWithFormat(int32_t image, int32_t width, int32_t height, D3DFORMAT format, DWORD usage) {
    const auto f = FromCoreModule(makeFormat, &Host::CoreData::imageModule,
                                  "?MakeFormat@@YAPAUIDirect3DTexture9@@HHHW4_D3DFORMAT@@K@Z");
    return f ? f(image, width, height, format, usage) : nullptr;
}

IDirect3DDevice9* Device() { return getDirect3DDevice(); }

const void* CameraRecord(int32_t camera) { return getInternalData(camera); }

void SetCurrentBitmapEntry(int32_t n) {
    // GetProcAddress gives the exported entry. An interception patches that entry, so the call
    // passes through the replacement rather than past it.
    if (const auto f = FromCoreModule(setCurrentBitmap, &Host::CoreData::bitmapModule, SetCurrentBitmapName)) f(n);
}

} // namespace Images
