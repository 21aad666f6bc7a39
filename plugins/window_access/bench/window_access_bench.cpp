// The per-frame queries, the window walk, a title search and IS EXCLUSIVE through the
// exports, each against the same Windows (or stand-in device) calls made here directly in
// the same run. The plug-in's heap allocations are counted through its malloc import.
#define CINTERFACE
#include <windows.h>
#include <d3d9.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_timing.h"
#include "host_runtime.h"
#include "allocation_counter.h"
#include "setup_standin.h"

namespace {

// Every timed result is written here; as a volatile store it cannot be dropped, so the calls that
// produce it stay in each loop.
volatile uintptr_t sink;


// Keeps each enumerated handle that IsWindow still accepts, the direct side of the walk row, and
// always returns TRUE so EnumWindows visits every top-level window.
BOOL CALLBACK CollectLive(HWND w, LPARAM p) {
    if (IsWindow(w)) reinterpret_cast<std::vector<HWND>*>(p)->push_back(w);
    return TRUE;
}

// State for one direct search: a single title buffer reused for each window, and the list that
// matching windows are appended to.
struct SearchState {
    char text[256];
    std::vector<HWND>* found;
};
// StrStrIA ignores case, so the "Bench Window" titles made in main match "bench window";
// GetWindowTextA writes at most 255 characters plus the terminator into the shared buffer.
BOOL CALLBACK TitleContains(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<SearchState*>(p);
    GetWindowTextA(w, s->text, sizeof s->text);
    if (StrStrIA(s->text, "bench window")) s->found->push_back(w);
    return TRUE;
}

} // namespace

int main() {
    HWND host = StandIn::MakeHostWindow();
    HMODULE plugin = LoadLibraryA("BrenvikUtil_13.dll");
    // Returns 1 with a message when either the host window or the library is missing, before
    // anything is timed.
    if (!host || !plugin) {
        std::fprintf(stderr, "no host window or no BrenvikUtil_13.dll\n");
        return 1;
    }
    StandIn::AllocationCounter allocations(plugin);
    // Windows to walk and search: some with the title searched for, most without.
    std::vector<HWND> windows;
    // i % 3 is 0 for i = 0, 3, ..., 57, so 20 of the 60 windows get the searched title and the
    // other 40 get "other window".
    for (int i = 0; i < 60; ++i)
        windows.push_back(CreateWindowExA(0, "STATIC", i % 3 ? "other window" : "Bench Window", WS_OVERLAPPED, 0, 0, 50,
                                          50, nullptr, nullptr, nullptr, nullptr));

    auto clientWidth = StandIn::RequiredExport<int (*)()>(plugin, "GetWindowClientWidth");
    auto hasFocus = StandIn::RequiredExport<uint32_t (*)()>(plugin, "HasFocus");
    auto isMinimised = StandIn::RequiredExport<uint32_t (*)()>(plugin, "IsMinimised");
    auto firstWindow = StandIn::RequiredExport<uint32_t (*)()>(plugin, "FirstWindow");
    auto nextWindow = StandIn::RequiredExport<uint32_t (*)()>(plugin, "NextWindow");
    auto firstTitle = StandIn::RequiredExport<uint32_t (*)(const char*, uint32_t)>(plugin, "FirstWindowTitleMode");
    auto isExclusive = StandIn::RequiredExport<uint32_t (*)()>(plugin, "IsExclusive");

    // Each per-frame row times n calls per round over `rounds` rounds and passes n as its call
    // count, to match the per-call columns of the header.
    const int n = 100000, rounds = 5;
    std::printf("| call | export (ns per call) | direct (ns per call) | ratio |\n|---|---|---|---|\n");
    StandIn::PrintRatioRow({"GET WINDOW CLIENT WIDTH / GetClientRect",
           StandIn::BestOf(rounds, [&] { for (int i = 0; i < n; ++i) sink = clientWidth(); }),
           StandIn::BestOf(rounds, [&] {
               RECT r;
               for (int i = 0; i < n; ++i) {
                   GetClientRect(host, &r);
                   sink = r.right - r.left;
               }
           }),
           n});
    StandIn::PrintRatioRow({"HAS FOCUS / GetForegroundWindow", StandIn::BestOf(rounds, [&] { for (int i = 0; i < n; ++i) sink = hasFocus(); }),
           StandIn::BestOf(rounds, [&] { for (int i = 0; i < n; ++i) sink = GetForegroundWindow() == host; }), n});
    StandIn::PrintRatioRow({"IS MINIMISED / IsIconic", StandIn::BestOf(rounds, [&] { for (int i = 0; i < n; ++i) sink = isMinimised(); }),
           StandIn::BestOf(rounds, [&] { for (int i = 0; i < n; ++i) sink = IsIconic(host); }), n});

    StandIn_D3DLogging(0);
    StandIn::PrintRatioRow({"IS EXCLUSIVE / GetDirect3DDevice, GetSwapChain, GetPresentParameters, Release",
           StandIn::BestOf(rounds, [&] { for (int i = 0; i < n; ++i) sink = isExclusive(); }),
           StandIn::BestOf(rounds, [&] {
               // The device getter is looked up once per round, outside the inner loop, so the
               // timing covers only the calls the row names.
               auto device = reinterpret_cast<IDirect3DDevice9* (*)()>(
                   GetProcAddress(GetModuleHandleA("DBProSetupDebug.dll"), "?GetDirect3DDevice@@YAPAUIDirect3DDevice9@@XZ"));
               for (int i = 0; i < n; ++i) {
                   IDirect3DDevice9* d = device();
                   IDirect3DSwapChain9* chain = nullptr;
                   D3DPRESENT_PARAMETERS p;
                   d->lpVtbl->GetSwapChain(d, 0, &chain);
                   chain->lpVtbl->GetPresentParameters(chain, &p);
                   chain->lpVtbl->Release(chain);
                   sink = p.Windowed;
               }
           }),
           n});

    // The walk and search rows count in whole walks, 200 per round, so their times are per walk or
    // per search rather than per call.
    const int walks = 200;
    std::vector<HWND> found;
    // Reserved up front so the direct side does not grow the vector during timing while the
    // desktop has up to 1024 windows.
    found.reserve(1024);
    // The first walk and search may grow the buffers.
    for (uint32_t h = firstWindow(); h; h = nextWindow()) sink = h;
    firstTitle("bench window", 3);
    // Counting starts after the warm-up calls above, so the figure printed at the end covers only
    // the timed rounds.
    allocations.reset();
    const double walkExport = StandIn::BestOf(rounds, [&] {
        for (int i = 0; i < walks; ++i)
            for (uint32_t h = firstWindow(); h; h = nextWindow()) sink = h;
    });
    const double walkDirect = StandIn::BestOf(rounds, [&] {
        for (int i = 0; i < walks; ++i) {
            // Cleared before each EnumWindows so the list holds only one walk's windows.
            found.clear();
            EnumWindows(CollectLive, reinterpret_cast<LPARAM>(&found));
            for (HWND w : found) sink = reinterpret_cast<uintptr_t>(w);
        }
    });
    StandIn::PrintRatioRow({"FIRST WINDOW + NEXT WINDOW walk / EnumWindows + IsWindow (per walk)", walkExport, walkDirect, walks});
    const double searchExport = StandIn::BestOf(rounds, [&] {
        for (int i = 0; i < walks; ++i)
            for (uint32_t h = firstTitle("bench window", 3); h; h = nextWindow()) sink = h;
    });
    const double searchDirect = StandIn::BestOf(rounds, [&] {
        for (int i = 0; i < walks; ++i) {
            found.clear();
            // A zeroed buffer for each search; found was cleared just before, so it holds this
            // search's matches only.
            SearchState s{{}, &found};
            EnumWindows(TitleContains, reinterpret_cast<LPARAM>(&s));
            for (HWND w : found) sink = IsWindow(w);
        }
    });
    StandIn::PrintRatioRow({"mode-3 title search / EnumWindows + GetWindowTextA + StrStrIA (per search)", searchExport, searchDirect, walks});
    std::printf("\nwindows on the desktop: %zu; heap allocations by the plug-in after the first search: %d (malloc "
                "hooked: %zu)\n",
                [] {
                    std::vector<HWND> all;
                    EnumWindows(CollectLive, reinterpret_cast<LPARAM>(&all));
                    return all.size();
                }(),
                allocations.count(), allocations.hooked());
    for (HWND w : windows) DestroyWindow(w);
    return 0;
}
