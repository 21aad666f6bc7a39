// Controls and records of the stand-in DBProBitmapDebug.dll, for tests. The real module
// has none of these; the image plug-in only intercepts and calls "?SetCurrentBitmap@@YAXH@Z".
#pragma once

#ifdef STANDIN_BITMAP_MODULE
#define STANDIN_BITMAP_API
#else
#define STANDIN_BITMAP_API __declspec(dllimport)
#endif

extern "C" {
// One call that reached the module's SetCurrentBitmap: the number it was given and what
// the core record's drawing surface (748) held when it was entered.
struct StandInBitmapCall {
    int number;
    void* surfaceOnEntry;
};
// What the host's own commands do: SetCurrentBitmap(n), called from inside the module,
// so that it runs whatever the exported entry runs.
STANDIN_BITMAP_API void StandIn_HostSetCurrentBitmap(int n);
// Calls that reached the module's SetCurrentBitmap since the last reset, and the last one
// (false when there was none).
STANDIN_BITMAP_API int StandIn_BitmapCalls();
STANDIN_BITMAP_API int StandIn_LastBitmapCall(StandInBitmapCall* call);
STANDIN_BITMAP_API void StandIn_ResetBitmaps();
}
