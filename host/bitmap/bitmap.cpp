// Stand-in for the host's DBProBitmapDebug.dll: the function that makes a bitmap (or, for
// a negative number, a camera) the target of 2D drawing. It points the core record's
// drawing surface at the device's back buffer, which stands for every bitmap here.
#include <windows.h>

#define STANDIN_BITMAP_MODULE
#include "setup_standin.h"
#include "standin.h"
#include "standin_bitmap.h"

namespace {

int calls = 0;
StandInBitmapCall last = {0, nullptr};

} // namespace

extern "C" {

// Never inlined or cloned, so that the call from inside this module runs the exported
// entry like the host's own commands do.
__attribute__((noipa)) void SetCurrentBitmap(int n) {
    Host::CoreData* core = StandIn_Core();
    ++calls;
    last = {n, core->drawingSurface};
    core->drawingSurface = static_cast<IDirect3DSurface9*>(StandIn_BackBuffer());
}

void StandIn_HostSetCurrentBitmap(int n) { SetCurrentBitmap(n); }

int StandIn_BitmapCalls() { return calls; }

int StandIn_LastBitmapCall(StandInBitmapCall* call) {
    if (call) *call = last;
    return calls != 0;
}

void StandIn_ResetBitmaps() {
    calls = 0;
    last = {0, nullptr};
}

} // extern "C"
