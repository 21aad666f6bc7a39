// The per-frame switch into an image and back, and DRAW TARGET WIDTH, through the exports,
// against the same calls of the stand-in host made here directly in the same run. The
// plug-in's heap allocations are counted through its malloc import.
#define CINTERFACE
#include <windows.h>
#include <d3d9.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "bench_timing.h"
#include "host_runtime.h"
#include "allocation_counter.h"
#include "setup_standin.h"
#include "standin_image.h"

namespace {

// Volatile, so each width read in the loops is stored and the calls cannot be dropped as unused.
volatile uintptr_t sink;

} // namespace

int main() {
    HMODULE bitmaps = LoadLibraryA("DBProBitmapDebug.dll");
    HMODULE images = LoadLibraryA("DBProImageDebug.dll");
    Host::CoreData* core = StandIn_Core();
    core->bitmapModule = bitmaps;
    core->imageModule = images;
    auto setCurrentBitmap = StandIn::RequiredExport<void (*)(int)>(bitmaps, "?SetCurrentBitmap@@YAXH@Z");
    auto getPointer = StandIn::RequiredExport<IDirect3DTexture9* (*)(int)>(images, "?GetPointer@@YAPAUIDirect3DTexture9@@H@Z");
    // The target starts as bitmap 0, the state each switch below returns to.
    setCurrentBitmap(0);
    StandIn_MakeImage(1, 256, 128, D3DFMT_A8R8G8B8, D3DUSAGE_RENDERTARGET);
    StandIn_D3DLogging(0);

    HMODULE plugin = LoadLibraryA("BrenvikUtil_33.dll");
    if (!plugin) {
        std::fprintf(stderr, "no BrenvikUtil_33.dll\n");
        return 1;
    }
    // Counts the plug-in's heap allocations through its malloc import; reset and count frame each
    // measured span.
    StandIn::AllocationCounter allocations(plugin);
    auto start = StandIn::RequiredExport<void (*)(void*)>(plugin, "?ReceiveCoreDataPtr@@YAXPAX@Z");
    auto stop = StandIn::RequiredExport<void (*)()>(plugin, "?PreDestructor@@YAXXZ");
    auto drawToImage = StandIn::RequiredExport<void (*)(int32_t)>(plugin, "DrawToImage");
    auto drawToBitmap = StandIn::RequiredExport<void (*)(int32_t)>(plugin, "DrawToBitmap");
    auto drawTargetWidth = StandIn::RequiredExport<int32_t (*)()>(plugin, "DrawTargetWidth");

    // Found through DBProSetupDebug.dll, which this process already holds.
    auto getDevice = reinterpret_cast<IDirect3DDevice9* (*)()>(
        GetProcAddress(GetModuleHandleA("DBProSetupDebug.dll"), "?GetDirect3DDevice@@YAPAUIDirect3DDevice9@@XZ"));
    IDirect3DDevice9* device = getDevice();

    // Each timed body makes n calls; n is also handed to PrintRatioRow with each pair of times.
    const int n = 100000, rounds = 5;
    // The host's own switch, without the plug-in, whose SetCurrentBitmap is then not
    // intercepted; with askDevice, the device is asked for each time, as the plug-in does.
    const auto directSwitch = [&](auto askDevice) {
        for (int i = 0; i < n; ++i) {
            IDirect3DTexture9* texture = getPointer(1);
            D3DSURFACE_DESC level;
            texture->lpVtbl->GetLevelDesc(texture, 0, &level);
            IDirect3DDevice9* d = device;
            if constexpr (decltype(askDevice)::value) d = getDevice();
            IDirect3DSurface9* surface = nullptr;
            texture->lpVtbl->GetSurfaceLevel(texture, 0, &surface);
            d->lpVtbl->SetRenderTarget(d, 0, surface);
            d->lpVtbl->SetDepthStencilSurface(d, nullptr);
            core->drawingTargetMarker = 0;
            core->drawingSurface = surface;
            surface->lpVtbl->Release(surface);
            core->drawingSurface = nullptr;
            setCurrentBitmap(0);
        }
    };
    const auto exportSwitch = [&] {
        for (int i = 0; i < n; ++i) {
            drawToImage(1);
            drawToBitmap(0);
        }
    };
    // Timed once before start and once after it, so the same host call is measured unhooked and
    // intercepted.
    const auto hostCall = [&] { for (int i = 0; i < n; ++i) setCurrentBitmap(0); };
    // 1e30 is above any real time, so the first std::min takes the measured value.
    double direct = 1e30, directWithDevice = 1e30, exported = 1e30, plain = 1e30, intercepted = 1e30;
    int switchAllocations = 0;
    // Three turns, with and without the plug-in installed.
    for (int turn = 0; turn < 3; ++turn) {
        // The direct figures come before start, while the host's SetCurrentBitmap is not yet
        // intercepted.
        direct = std::min(direct, StandIn::BestOf(rounds, [&] { directSwitch(std::false_type()); }));
        directWithDevice = std::min(directWithDevice, StandIn::BestOf(rounds, [&] { directSwitch(std::true_type()); }));
        plain = std::min(plain, StandIn::BestOf(rounds, hostCall));
        start(core);
        // The first switch binds the host functions by name. It runs before the reset so those
        // lookups are not counted as switching allocations.
        exportSwitch();  // binds the host functions
        allocations.reset();
        exported = std::min(exported, StandIn::BestOf(rounds, exportSwitch));
        switchAllocations += allocations.count();
        intercepted = std::min(intercepted, StandIn::BestOf(rounds, hostCall));
        // Stopping detaches the interception, so the next turn's direct and plain timings run
        // unhooked again.
        stop();
    }
    std::printf("| call | export (ns per call) | direct (ns per call) | ratio |\n|---|---|---|---|\n");
    StandIn::PrintRatioRow({"DRAW TO IMAGE + DRAW TO BITMAP 0 / GetPointer, GetLevelDesc, GetSurfaceLevel, SetRenderTarget, "
           "SetDepthStencilSurface, Release, SetCurrentBitmap",
           exported, direct, n});
    StandIn::PrintRatioRow({"the same / the same and GetDirect3DDevice", exported, directWithDevice, n});
    StandIn::PrintRatioRow({"the host's SetCurrentBitmap intercepted / not intercepted", intercepted, plain, n});

    start(core);
    // The drawing surface is now image 1's, and the direct width loop reads it straight from the
    // core.
    drawToImage(1);
    allocations.reset();
    double widthExport = 1e30, widthDirect = 1e30;
    for (int turn = 0; turn < 3; ++turn) {
        widthExport = std::min(widthExport, StandIn::BestOf(rounds, [&] {
            for (int i = 0; i < n; ++i) sink = drawTargetWidth();
        }));
        widthDirect = std::min(widthDirect, StandIn::BestOf(rounds, [&] {
            for (int i = 0; i < n; ++i) {
                D3DSURFACE_DESC desc;
                IDirect3DSurface9* surface = core->drawingSurface;
                surface->lpVtbl->GetDesc(surface, &desc);
                sink = desc.Width;
            }
        }));
    }
    StandIn::PrintRatioRow({"DRAW TARGET WIDTH / GetDesc", widthExport, widthDirect, n});
    // Gives back the surface reference before stop, so the unbalanced-references report covers the
    // plug-in's own handling.
    drawToBitmap(0);
    stop();
    std::printf("\nheap allocations by the plug-in while switching: %d, while asking the width: %d (malloc hooked: %zu); "
                "references left: \"%s\"\n",
                switchAllocations, allocations.count(), allocations.hooked(), StandIn_D3DUnbalanced());
    return 0;
}
