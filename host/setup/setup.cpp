// Stand-in for the host's DBProSetupDebug.dll: hands out the Direct3D 9 device, makes the
// textures of the stand-in image module, and lets tests choose what the device answers.
#include <windows.h>

#include <cstring>

#include "d3d_objects.h"

using namespace StandIn;

namespace {

D3DObject* FindObject(const char* name) {
    if (!name) return nullptr;
    for (D3DObject* o : AllObjects()) {
        // The device and the swap chain are one of a kind and also go by their kind alone.
        const bool unique = o == &Device() || o == &SwapChain();
        if (Name(*o) == name || (unique && std::strcmp(o->kind, name) == 0)) return o;
    }
    return nullptr;
}

} // namespace

extern "C" {

void* GetDirect3DDevice() {
    Record(D3DMethod::GetDirect3DDevice, [] {
        return std::string(State().devicePresent ? "GetDirect3DDevice() → device 1" : "GetDirect3DDevice() → null");
    });
    return State().devicePresent ? &Device() : nullptr;
}

void StandIn_SetupReset() { ResetObjects(); }

void StandIn_SetDevicePresent(int present) { State().devicePresent = present != 0; }
void StandIn_SetGetSwapChainResult(long result) { State().getSwapChainResult = result; }
void StandIn_SetGetPresentParametersResult(long result) { State().getPresentParametersResult = result; }
void StandIn_SetGetSurfaceLevelResult(long result) { State().getSurfaceLevelResult = result; }
void StandIn_SetWindowed(int windowed) { State().windowed = windowed; }

void* StandIn_MakeTexture(int width, int height, int format, unsigned long usage) {
    return &MakeTexture(static_cast<UINT>(width), static_cast<UINT>(height), format, usage);
}

void* StandIn_TextureSurface(void* texture) {
    for (const auto& t : State().textures)
        if (t.get() == texture) return t->level0.get();
    return nullptr;
}

void* StandIn_BackBuffer() { return &BackBuffer(); }
void* StandIn_RenderTarget() { return State().renderTarget; }
void* StandIn_DepthStencil() { return State().depthStencil; }

int StandIn_SurfaceFill(void* surface, unsigned long* colour) {
    for (D3DObject* o : AllObjects())
        if (o == surface && std::strcmp(o->kind, "surface") == 0) {
            const auto* s = reinterpret_cast<SurfaceObject*>(o);
            if (s->filled && colour) *colour = s->fillColour;
            return s->filled ? 1 : 0;
        }
    return -1;
}

const char* StandIn_D3DName(const void* object) {
    static std::string name;
    name = NameOf(object);
    return name.c_str();
}

int StandIn_D3DCalls(const char* method) {
    for (int i = 0; i < static_cast<int>(D3DMethod::Count); ++i)
        if (method && std::strcmp(method, MethodName(static_cast<D3DMethod>(i))) == 0) return State().calls[i];
    return -1;
}

int StandIn_D3DReferences(const char* object) {
    const D3DObject* o = FindObject(object);
    return o ? o->references - o->baseReferences : -1;
}

const char* StandIn_D3DUnbalanced() {
    static std::string list;
    list.clear();
    for (const D3DObject* o : AllObjects()) {
        const LONG extra = o->references - o->baseReferences;
        if (extra != 0)
            list += (list.empty() ? "" : ", ") + Name(*o) + (extra > 0 ? " +" : " ") + std::to_string(extra);
    }
    return list.c_str();
}

void StandIn_D3DLogging(int on) { State().logging = on != 0; }
int StandIn_D3DLogSize() { return static_cast<int>(State().log.size()); }
const char* StandIn_D3DLogLine(int index) {
    return index >= 0 && index < StandIn_D3DLogSize() ? State().log[index].c_str() : "";
}
void StandIn_D3DClearLog() { State().log.clear(); }

} // extern "C"
