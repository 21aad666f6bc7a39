// Where the host's 2D drawing goes: a bitmap, a camera or an image. The bitmap module's
// SetCurrentBitmap is intercepted, so every change of target, from these commands or from
// the host's own, is seen here; drawing goes to an image when its top surface is made
// the device's render target and the host's drawing surface.
#include <windows.h>

#include <d3d9.h>

#include <cstdint>

#include "entry.h"
#include "errors.h"
#include "host_functions.h"
#include "host_link.h"
#include "intercept.h"

using namespace Images;

namespace {

enum TargetType : int32_t { Bitmap = 0, Camera = 1, Image = 2 };

const char* const dependencyNames[] = {"DBProBitmapDebug.dll", "DBProSetupDebug.dll"};

int32_t drawTargetType = Bitmap;
int32_t drawTarget = 0;
bool hooksInstalled = false;
bool bitmapIntercepted = false;
// The bitmap module's SetCurrentBitmap; its trampoline while intercepted.
void* hostSetCurrentBitmap = nullptr;
// The reference taken on the target image's surface, which the host draws into.
IDirect3DSurface9* heldSurface = nullptr;

// -n without overflow: the lowest number stays itself.
int32_t Negated(int32_t n) { return static_cast<int32_t>(0u - static_cast<uint32_t>(n)); }

// Gives back exactly the reference DRAW TO IMAGE took. The host's drawing surface is
// cleared only while it still is that surface: the host may have moved on without us.
void GiveBackSurface() {
    if (!heldSurface) return;
    IDirect3DSurface9* surface = heldSurface;
    heldSurface = nullptr;
    Host::CoreData* core = Core();
    if (core && core->drawingSurface == surface) core->drawingSurface = nullptr;
    surface->Release();
}

void ReplaceSetCurrentBitmap(int n) {
    GiveBackSurface();
    if (n < 0) {
        drawTargetType = Camera;
        drawTarget = Negated(n);
    } else {
        drawTargetType = Bitmap;
        drawTarget = n;
    }
    reinterpret_cast<void (*)(int)>(hostSetCurrentBitmap)(n);
}

void Install() {
    bool failed = Intercept::Begin() != 0;
    failed |= Intercept::EnlistThread(GetCurrentThread()) != 0;
    const Host::CoreData* core = Core();
    const bool haveBitmaps = core && core->bitmapModule;
    if (haveBitmaps) {
        hostSetCurrentBitmap =
            reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(core->bitmapModule), SetCurrentBitmapName));
        failed |= hostSetCurrentBitmap == nullptr;
        failed |= Intercept::Attach(&hostSetCurrentBitmap, reinterpret_cast<void*>(&ReplaceSetCurrentBitmap)) != 0;
    }
    if (failed) {
        Intercept::Abort();
        ReportError("BrenvikUtils_33 library failed to initialise");
        return;
    }
    Intercept::Commit();
    bitmapIntercepted = haveBitmaps;
    hooksInstalled = true;
}

// Detaches what was attached, whatever the core record names by now, so that the host's
// entry never jumps into a plug-in that is gone.
void Remove() {
    if (hooksInstalled) {
        Intercept::Begin();
        Intercept::EnlistThread(GetCurrentThread());
        if (bitmapIntercepted) Intercept::Detach(&hostSetCurrentBitmap, reinterpret_cast<void*>(&ReplaceSetCurrentBitmap));
        Intercept::Commit();
        bitmapIntercepted = false;
        hooksInstalled = false;
    }
    GiveBackSurface();
}
[[maybe_unused]] const bool unloadHandlerSet = (OnDynamicUnload = &Remove, true);

void SetImageTarget(int32_t image) {
    if (image < 1) return SetHostErrorCode(501);
    Host::CoreData* core = Core();
    if (!core) throw HostFailure{};
    // Nothing changes until the image is known to be one to draw into.
    IDirect3DTexture9* texture = ImageTexture(image);
    if (!texture) return SetHostErrorCode(502);
    D3DSURFACE_DESC level{};
    texture->GetLevelDesc(0, &level);
    if (level.Usage == 0) throw Except::Exception(ReportError("Image is not a render target"));
    IDirect3DDevice9* device = Device();
    if (!device) throw HostFailure{};
    // The previous image's surface goes back before the new one is taken. Should the new
    // one fail, the previous one, which lives as long as its image, is taken back: the
    // host goes on drawing where it did.
    IDirect3DSurface9* previous = heldSurface;
    heldSurface = nullptr;
    if (previous) previous->Release();
    const auto keepPrevious = [previous] {
        if (!previous) return;
        previous->AddRef();
        heldSurface = previous;
    };
    IDirect3DSurface9* surface = nullptr;
    if (FAILED(texture->GetSurfaceLevel(0, &surface)) || !surface) {
        keepPrevious();
        throw HostFailure{};
    }
    // A usage other than render target passes the test above, but not the device's.
    if (FAILED(device->SetRenderTarget(0, surface))) {
        surface->Release();
        keepPrevious();
        throw Except::Exception(ReportError("Image is not a render target"));
    }
    device->SetDepthStencilSurface(nullptr);
    core->drawingTargetMarker = 0;
    core->drawingSurface = surface;
    heldSurface = surface;
    drawTargetType = Image;
    drawTarget = image;
}

bool DrawingSurfaceDesc(D3DSURFACE_DESC& desc) {
    const Host::CoreData* core = Core();
    return core && core->drawingSurface && SUCCEEDED(core->drawingSurface->GetDesc(&desc));
}

} // namespace

const DependencyList PluginDependencies{dependencyNames, 2};

extern "C" {

// Started once; a second start would intercept the replacement itself.
void ReceiveCoreDataPtr(void*) {
    if (!hooksInstalled) Install();
}

void PreDestructor() { Remove(); }

void DrawToImage(int32_t image) {
    Guarded([image] { SetImageTarget(image); });
}

void DrawToBitmap(int32_t bitmap) { SetCurrentBitmapEntry(bitmap); }

void DrawToCamera(int32_t camera) { SetCurrentBitmapEntry(Negated(camera)); }

void SetDrawTarget(int32_t type, int32_t id) {
    switch (type) {
    case Bitmap: return DrawToBitmap(id);
    case Camera: return DrawToCamera(id);
    case Image: return DrawToImage(id);
    default: return;
    }
}

int32_t DrawTargetType() { return drawTargetType; }

int32_t DrawTarget() { return drawTarget; }

int32_t DrawTargetWidth() {
    D3DSURFACE_DESC desc;
    return DrawingSurfaceDesc(desc) ? static_cast<int32_t>(desc.Width) : 0;
}

int32_t DrawTargetHeight() {
    D3DSURFACE_DESC desc;
    return DrawingSurfaceDesc(desc) ? static_cast<int32_t>(desc.Height) : 0;
}

} // extern "C"
