// The device, its swap chain and surfaces, and textures. Only what the plug-ins call is
// real; every other method is a trap that names its slot and ends the program, failing
// the test that ran it.
#define CINTERFACE
#include "d3d_objects.h"

#include <d3d9.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace StandIn {
namespace {

static_assert(sizeof(IDirect3DDevice9Vtbl) / sizeof(void*) == 119, "device methods");
static_assert(offsetof(IDirect3DDevice9Vtbl, GetSwapChain) / sizeof(void*) == 14, "device slot");
static_assert(offsetof(IDirect3DDevice9Vtbl, ColorFill) / sizeof(void*) == 35, "device slot");
static_assert(offsetof(IDirect3DDevice9Vtbl, SetRenderTarget) / sizeof(void*) == 37, "device slot");
static_assert(offsetof(IDirect3DDevice9Vtbl, SetDepthStencilSurface) / sizeof(void*) == 39, "device slot");
static_assert(offsetof(IDirect3DSwapChain9Vtbl, GetPresentParameters) / sizeof(void*) == 9, "swap chain slot");
static_assert(offsetof(IDirect3DTexture9Vtbl, GetLevelDesc) / sizeof(void*) == 17, "texture slot");
static_assert(offsetof(IDirect3DTexture9Vtbl, GetSurfaceLevel) / sizeof(void*) == 18, "texture slot");
static_assert(offsetof(IDirect3DSurface9Vtbl, GetDesc) / sizeof(void*) == 12, "surface slot");
static_assert(sizeof(D3DPRESENT_PARAMETERS) == 56 && offsetof(D3DPRESENT_PARAMETERS, Windowed) == 32, "layout");
static_assert(sizeof(D3DSURFACE_DESC) == 32 && offsetof(D3DSURFACE_DESC, Usage) == 8 &&
                  offsetof(D3DSURFACE_DESC, Width) == 24 && offsetof(D3DSURFACE_DESC, Height) == 28,
              "layout");

[[noreturn]] void TrapHit(const char* interfaceName, int slot) {
    std::fprintf(stderr, "[DBProSetupDebug] unexpected call of %s method %d\n", interfaceName, slot);
    std::fflush(stderr);
    ExitProcess(70);
}

// The trap never returns, so the arguments it was called with do not matter.
template <const char* Interface, int Slot> void __stdcall Trap() { TrapHit(Interface, Slot); }

template <class Table, const char* Interface, size_t... Slot> Table Traps(std::index_sequence<Slot...>) {
    void* slots[] = {reinterpret_cast<void*>(&Trap<Interface, static_cast<int>(Slot)>)...};
    Table table;
    static_assert(sizeof slots == sizeof table, "one trap per slot");
    std::memcpy(&table, slots, sizeof table);
    return table;
}
template <class Table, const char* Interface> Table AllTraps() {
    return Traps<Table, Interface>(std::make_index_sequence<sizeof(Table) / sizeof(void*)>());
}

constexpr char DeviceInterface[] = "IDirect3DDevice9";
constexpr char SwapChainInterface[] = "IDirect3DSwapChain9";
constexpr char TextureInterface[] = "IDirect3DTexture9";
constexpr char SurfaceInterface[] = "IDirect3DSurface9";

D3DObject* Self(void* p) { return static_cast<D3DObject*>(p); }
SurfaceObject* AsSurface(void* p) { return static_cast<SurfaceObject*>(p); }
TextureObject* AsTexture(void* p) { return static_cast<TextureObject*>(p); }

std::string Hex(DWORD value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

ULONG __stdcall AddRef(void* p) {
    D3DObject& o = *Self(p);
    const ULONG n = static_cast<ULONG>(++o.references);
    Record(D3DMethod::AddRef, [&] { return "AddRef(" + Name(o) + ") → " + std::to_string(n); });
    return n;
}

ULONG __stdcall Release(void* p) {
    D3DObject& o = *Self(p);
    const ULONG n = static_cast<ULONG>(--o.references);
    Record(D3DMethod::Release, [&] { return "Release(" + Name(o) + ") → " + std::to_string(n); });
    return n;
}

HRESULT __stdcall GetSwapChain(IDirect3DDevice9* p, UINT index, IDirect3DSwapChain9** chain) {
    D3DObject& device = *Self(p);
    HRESULT result = State().getSwapChainResult;
    if (SUCCEEDED(result) && (index != 0 || !chain)) result = D3DERR_INVALIDCALL;
    if (SUCCEEDED(result)) {
        ++SwapChain().references;
        *chain = reinterpret_cast<IDirect3DSwapChain9*>(&SwapChain());
    }
    Record(D3DMethod::GetSwapChain, [&] {
        return "GetSwapChain(" + Name(device) + ", " + std::to_string(index) + ")" +
               (SUCCEEDED(result) ? " → " + Name(SwapChain()) : " failed");
    });
    return result;
}

HRESULT __stdcall GetPresentParameters(IDirect3DSwapChain9* p, D3DPRESENT_PARAMETERS* parameters) {
    D3DObject& chain = *Self(p);
    HRESULT result = State().getPresentParametersResult;
    if (SUCCEEDED(result) && !parameters) result = D3DERR_INVALIDCALL;
    if (FAILED(result)) {
        Record(D3DMethod::GetPresentParameters, [&] { return "GetPresentParameters(" + Name(chain) + ") failed"; });
        return result;
    }
    *parameters = D3DPRESENT_PARAMETERS{};
    parameters->BackBufferWidth = BackBuffer().width;
    parameters->BackBufferHeight = BackBuffer().height;
    parameters->BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters->BackBufferCount = 1;
    parameters->SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters->Windowed = State().windowed;
    Record(D3DMethod::GetPresentParameters, [&] {
        return "GetPresentParameters(" + Name(chain) + ") → Windowed " + std::to_string(parameters->Windowed);
    });
    return result;
}

HRESULT __stdcall ColorFill(IDirect3DDevice9*, IDirect3DSurface9* target, const RECT* rect, D3DCOLOR colour) {
    SurfaceObject* surface = AsSurface(target);
    if (surface) {
        surface->filled = true;
        surface->fillColour = colour;
    }
    Record(D3DMethod::ColorFill, [&] {
        const std::string area = rect ? "(" + std::to_string(rect->left) + ", " + std::to_string(rect->top) + ")-(" +
                                            std::to_string(rect->right) + ", " + std::to_string(rect->bottom) + ")"
                                      : "null";
        return "ColorFill(" + NameOf(surface) + ", " + area + ", " + Hex(colour) + ")" + (surface ? "" : " refused");
    });
    return surface ? D3D_OK : D3DERR_INVALIDCALL;
}

// As a real device does, only a surface made for rendering can be a render target.
HRESULT __stdcall SetRenderTarget(IDirect3DDevice9*, DWORD index, IDirect3DSurface9* target) {
    SurfaceObject* surface = AsSurface(target);
    const bool accepted = index == 0 && surface && (surface->usage & D3DUSAGE_RENDERTARGET);
    if (accepted) State().renderTarget = surface;
    Record(D3DMethod::SetRenderTarget, [&] {
        return "SetRenderTarget(" + std::to_string(index) + ", " + NameOf(surface) + ")" + (accepted ? "" : " refused");
    });
    return accepted ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT __stdcall SetDepthStencilSurface(IDirect3DDevice9*, IDirect3DSurface9* target) {
    State().depthStencil = AsSurface(target);
    Record(D3DMethod::SetDepthStencilSurface, [&] { return "SetDepthStencilSurface(" + NameOf(target) + ")"; });
    return D3D_OK;
}

// Every texture has a single level.
HRESULT __stdcall GetLevelDesc(IDirect3DTexture9* p, UINT level, D3DSURFACE_DESC* desc) {
    TextureObject& texture = *AsTexture(p);
    const bool ok = level == 0 && desc;
    if (ok) {
        const SurfaceObject& s = *texture.level0;
        *desc = D3DSURFACE_DESC{};
        desc->Format = static_cast<D3DFORMAT>(s.format);
        desc->Type = D3DRTYPE_SURFACE;
        desc->Usage = s.usage;
        desc->Pool = D3DPOOL_DEFAULT;
        desc->Width = s.width;
        desc->Height = s.height;
    }
    Record(D3DMethod::GetLevelDesc, [&] {
        return "GetLevelDesc(" + Name(texture.com) + ", " + std::to_string(level) + ")" +
               (ok ? " → usage " + Hex(texture.level0->usage) : " refused");
    });
    return ok ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT __stdcall GetSurfaceLevel(IDirect3DTexture9* p, UINT level, IDirect3DSurface9** out) {
    TextureObject& texture = *AsTexture(p);
    HRESULT result = State().getSurfaceLevelResult;
    if (SUCCEEDED(result) && (level != 0 || !out)) result = D3DERR_INVALIDCALL;
    if (SUCCEEDED(result)) {
        ++texture.level0->com.references;
        *out = reinterpret_cast<IDirect3DSurface9*>(texture.level0.get());
    }
    Record(D3DMethod::GetSurfaceLevel, [&] {
        return "GetSurfaceLevel(" + Name(texture.com) + ", " + std::to_string(level) + ")" +
               (SUCCEEDED(result) ? " → " + Name(texture.level0->com) : " failed");
    });
    return result;
}

HRESULT __stdcall GetDesc(IDirect3DSurface9* p, D3DSURFACE_DESC* desc) {
    SurfaceObject& s = *AsSurface(p);
    if (desc) {
        *desc = D3DSURFACE_DESC{};
        desc->Format = static_cast<D3DFORMAT>(s.format);
        desc->Type = D3DRTYPE_SURFACE;
        desc->Usage = s.usage;
        desc->Pool = D3DPOOL_DEFAULT;
        desc->Width = s.width;
        desc->Height = s.height;
    }
    Record(D3DMethod::GetDesc, [&] {
        return "GetDesc(" + Name(s.com) + ")" +
               (desc ? " → " + std::to_string(s.width) + " x " + std::to_string(s.height) : " refused");
    });
    return desc ? D3D_OK : D3DERR_INVALIDCALL;
}

template <class Table> void SetCounting(Table& table) {
    table.AddRef = reinterpret_cast<decltype(table.AddRef)>(&AddRef);
    table.Release = reinterpret_cast<decltype(table.Release)>(&Release);
}

IDirect3DDevice9Vtbl MakeDeviceTable() {
    auto table = AllTraps<IDirect3DDevice9Vtbl, DeviceInterface>();
    SetCounting(table);
    table.GetSwapChain = &GetSwapChain;
    table.ColorFill = &ColorFill;
    table.SetRenderTarget = &SetRenderTarget;
    table.SetDepthStencilSurface = &SetDepthStencilSurface;
    return table;
}

IDirect3DSwapChain9Vtbl MakeSwapChainTable() {
    auto table = AllTraps<IDirect3DSwapChain9Vtbl, SwapChainInterface>();
    SetCounting(table);
    table.GetPresentParameters = &GetPresentParameters;
    return table;
}

IDirect3DTexture9Vtbl MakeTextureTable() {
    auto table = AllTraps<IDirect3DTexture9Vtbl, TextureInterface>();
    SetCounting(table);
    table.GetLevelDesc = &GetLevelDesc;
    table.GetSurfaceLevel = &GetSurfaceLevel;
    return table;
}

IDirect3DSurface9Vtbl MakeSurfaceTable() {
    auto table = AllTraps<IDirect3DSurface9Vtbl, SurfaceInterface>();
    SetCounting(table);
    table.GetDesc = &GetDesc;
    return table;
}

const IDirect3DDevice9Vtbl deviceTable = MakeDeviceTable();
const IDirect3DSwapChain9Vtbl swapChainTable = MakeSwapChainTable();
const IDirect3DTexture9Vtbl textureTable = MakeTextureTable();
const IDirect3DSurface9Vtbl surfaceTable = MakeSurfaceTable();

// A surface's base count is its texture's (or the device's) hold on it.
SurfaceObject MakeSurface(int id, UINT width, UINT height, int format, DWORD usage) {
    return SurfaceObject{{&surfaceTable, "surface", id, 1, 1}, width, height, format, usage, false, 0};
}

} // namespace

const char* MethodName(D3DMethod method) {
    static const char* const names[] = {"GetDirect3DDevice", "GetSwapChain", "GetPresentParameters", "AddRef",
                                        "Release",           "GetLevelDesc", "GetSurfaceLevel",      "GetDesc",
                                        "ColorFill",         "SetRenderTarget", "SetDepthStencilSurface"};
    static_assert(sizeof names / sizeof *names == static_cast<size_t>(D3DMethod::Count), "one name per method");
    return names[static_cast<int>(method)];
}

namespace Objects {
// The module holds one reference on each: the device is its own, the swap chain the device's.
D3DObject device{&deviceTable, "device", 1, 1, 1};
D3DObject swapChain{&swapChainTable, "swap chain", 2, 1, 1};
SurfaceObject backBuffer = MakeSurface(3, 640, 480, D3DFMT_X8R8G8B8, D3DUSAGE_RENDERTARGET);
SurfaceObject depthStencil = MakeSurface(4, 640, 480, D3DFMT_D24S8, D3DUSAGE_DEPTHSTENCIL);
D3DState state = [] {
    D3DState first;
    first.renderTarget = &backBuffer;
    first.depthStencil = &depthStencil;
    return first;
}();
} // namespace Objects

std::string Name(const D3DObject& object) { return std::string(object.kind) + " " + std::to_string(object.id); }

std::string NameOf(const void* object) {
    if (!object) return "null";
    for (const D3DObject* o : AllObjects())
        if (o == object) return Name(*o);
    return "unknown object";
}

TextureObject& MakeTexture(UINT width, UINT height, int format, DWORD usage) {
    D3DState& s = State();
    auto texture = std::make_unique<TextureObject>();
    texture->com = D3DObject{&textureTable, "texture", s.nextId++, 1, 1};  // the image module's reference
    texture->level0 = std::make_unique<SurfaceObject>(MakeSurface(s.nextId++, width, height, format, usage));
    s.textures.push_back(std::move(texture));
    return *s.textures.back();
}

std::vector<D3DObject*> AllObjects() {
    std::vector<D3DObject*> all = {&Device(), &SwapChain(), &BackBuffer().com, &DepthStencil().com};
    for (const auto& t : State().textures) {
        all.push_back(&t->com);
        all.push_back(&t->level0->com);
    }
    return all;
}

void ResetObjects() {
    State() = D3DState{};
    for (D3DObject* o : AllObjects()) o->references = o->baseReferences;
    for (SurfaceObject* s : {&BackBuffer(), &DepthStencil()}) s->filled = false;
    State().renderTarget = &BackBuffer();
    State().depthStencil = &DepthStencil();
}

} // namespace StandIn
