// Stand-in for the host's DBProSetupDebug.dll: hands out the Direct3D 9 device and lets
// tests choose what the device answers.
#include <windows.h>

#include <cstring>

#include "d3d_objects.h"

using namespace StandIn;

extern "C" {

// Hands out the static device without adding a reference, or null when a test has set the device
// absent.
void* GetDirect3DDevice() {
    Record(D3DMethod::GetDirect3DDevice, State().devicePresent ? "GetDirect3DDevice() → device 1" : "GetDirect3DDevice() → null");
    return State().devicePresent ? &Device() : nullptr;
}

void StandIn_SetupReset() {
    // Replacing State empties the counters and the log; reference counts live in the objects, so
    // they are reset to their base separately.
    State() = D3DState{};
    Device().references = Device().baseReferences;
    SwapChain().references = SwapChain().baseReferences;
}

void StandIn_SetDevicePresent(int present) { State().devicePresent = present != 0; }
void StandIn_SetGetSwapChainResult(long result) { State().getSwapChainResult = result; }
void StandIn_SetGetPresentParametersResult(long result) { State().getPresentParametersResult = result; }
void StandIn_SetWindowed(int windowed) { State().windowed = windowed; }

int StandIn_D3DCalls(const char* method) {
    for (int i = 0; i < static_cast<int>(D3DMethod::Count); ++i)
        if (method && std::strcmp(method, MethodName(static_cast<D3DMethod>(i))) == 0) return State().calls[i];
    return -1;
}

int StandIn_D3DReferences(const char* object) {
    for (D3DObject* o : {&Device(), &SwapChain()})
        if (object && std::strcmp(object, o->kind) == 0) return o->references - o->baseReferences;
    return -1;
}

void StandIn_D3DLogging(int on) { State().logging = on != 0; }
int StandIn_D3DLogSize() { return static_cast<int>(State().log.size()); }
const char* StandIn_D3DLogLine(int index) {
    // An out-of-range index gives an empty string; a returned line stays valid only until the log
    // changes.
    return index >= 0 && index < StandIn_D3DLogSize() ? State().log[index].c_str() : "";
}
void StandIn_D3DClearLog() { State().log.clear(); }

} // extern "C"
