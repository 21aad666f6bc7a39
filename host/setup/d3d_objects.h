// The stand-in Direct3D 9 objects and what they record. Each object is a COM object in
// the layout of mingw-w64's d3d9.h: its first word points at a table of methods.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace StandIn {

struct D3DObject {
    const void* vtable;
    const char* kind;  // "device", "swap chain"
    int id;
    LONG references;
    LONG baseReferences;  // what the module itself holds
};

enum class D3DMethod { GetDirect3DDevice, GetSwapChain, GetPresentParameters, AddRef, Release, Count };
const char* MethodName(D3DMethod method);

struct D3DState {
    bool devicePresent = true;
    HRESULT getSwapChainResult = S_OK;
    HRESULT getPresentParametersResult = S_OK;
    BOOL windowed = TRUE;
    int calls[static_cast<int>(D3DMethod::Count)] = {};
    bool logging = true;
    std::vector<std::string> log;
};
D3DState& State();

// Counts the call and, while logging, writes the log line.
void Record(D3DMethod method, const std::string& line);
std::string Name(const D3DObject& object);

D3DObject& Device();
D3DObject& SwapChain();

} // namespace StandIn
