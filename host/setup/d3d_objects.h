// The stand-in Direct3D 9 objects and what they record. Each object is a COM object in
// the layout of mingw-w64's d3d9.h: its first word points at a table of methods.
#pragma once
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace StandIn {

struct D3DObject {
    const void* vtable;
    const char* kind;  // "device", "swap chain", "texture", "surface"
    int id;
    LONG references;
    LONG baseReferences;  // what the module (or the surface's texture) itself holds
};

// A surface: the device's back buffer and depth-stencil surface, or level 0 of a texture.
// Nothing is drawn; the colour of the last fill shows whether it was cleared.
struct SurfaceObject {
    D3DObject com;  // first, so the interface pointer is the object's address
    UINT width, height;
    int format;   // a D3DFORMAT
    DWORD usage;  // its texture's usage, or what the device made it for
    bool filled;
    DWORD fillColour;
};

// A texture with one level, whose surface it owns.
struct TextureObject {
    D3DObject com;
    std::unique_ptr<SurfaceObject> level0;
};

enum class D3DMethod {
    GetDirect3DDevice,
    GetSwapChain,
    GetPresentParameters,
    AddRef,
    Release,
    GetLevelDesc,
    GetSurfaceLevel,
    GetDesc,
    ColorFill,
    SetRenderTarget,
    SetDepthStencilSurface,
    Count
};
const char* MethodName(D3DMethod method);

struct D3DState {
    bool devicePresent = true;
    HRESULT getSwapChainResult = S_OK;
    HRESULT getPresentParametersResult = S_OK;
    HRESULT getSurfaceLevelResult = S_OK;
    BOOL windowed = TRUE;
    int calls[static_cast<int>(D3DMethod::Count)] = {};
    bool logging = true;
    std::vector<std::string> log;
    // The device's render target 0 and depth-stencil surface. The stand-in device keeps no
    // references of its own on them, so counts show only what the plug-ins hold.
    SurfaceObject* renderTarget = nullptr;
    SurfaceObject* depthStencil = nullptr;
    std::vector<std::unique_ptr<TextureObject>> textures;
    int nextId = 5;  // after the device, the swap chain and the device's two surfaces
};

// The objects that are always there, and the state. Plain globals: the calls timed
// against the plug-ins should cost what a host's trivial getters cost.
namespace Objects {
extern D3DObject device, swapChain;
extern SurfaceObject backBuffer, depthStencil;  // what the host draws into for bitmap 0; the device's own
extern D3DState state;
} // namespace Objects
inline D3DState& State() { return Objects::state; }

// Counts the call and, while logging, writes the log line that `line()` makes; with the
// log off nothing is formatted, so timed runs measure the calls and not the strings.
template <class Line> void Record(D3DMethod method, Line&& line) {
    ++State().calls[static_cast<int>(method)];
    if (State().logging) State().log.push_back(line());
}
std::string Name(const D3DObject& object);
// "null", or the name of a known object ("surface 7"), or "unknown object".
std::string NameOf(const void* object);

inline D3DObject& Device() { return Objects::device; }
inline D3DObject& SwapChain() { return Objects::swapChain; }
inline SurfaceObject& BackBuffer() { return Objects::backBuffer; }
inline SurfaceObject& DepthStencil() { return Objects::depthStencil; }
TextureObject& MakeTexture(UINT width, UINT height, int format, DWORD usage);
// Every object there is, fixed ones first, textures each followed by its surface.
std::vector<D3DObject*> AllObjects();
// Back to the start: the textures gone, the fixed objects at their base counts, the
// device's targets its own.
void ResetObjects();

} // namespace StandIn
