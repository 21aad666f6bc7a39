// The device and its swap chain. Only what the plug-ins call is real; every other method
// is a trap that names its slot and ends the program, failing the test that ran it.
#define CINTERFACE
#include "d3d_objects.h"

#include <d3d9.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace StandIn {
namespace {

// Checks that the table sizes and slot offsets match the method order the traps and replaced slots
// assume; a header with another layout fails to compile.
static_assert(sizeof(IDirect3DDevice9Vtbl) / sizeof(void*) == 119, "device methods");
static_assert(offsetof(IDirect3DDevice9Vtbl, GetSwapChain) / sizeof(void*) == 14, "device slot");
static_assert(offsetof(IDirect3DSwapChain9Vtbl, GetPresentParameters) / sizeof(void*) == 9, "swap chain slot");
static_assert(sizeof(D3DPRESENT_PARAMETERS) == 56 && offsetof(D3DPRESENT_PARAMETERS, Windowed) == 32, "layout");

// Prints the interface and slot, then ends the whole process with exit code 70.
[[noreturn]] void TrapHit(const char* interfaceName, int slot) {
    std::fprintf(stderr, "[DBProSetupDebug] unexpected call of %s method %d\n", interfaceName, slot);
    std::fflush(stderr);
    ExitProcess(70);
}

// The trap never returns, so the arguments it was called with do not matter.
template <const char* Interface, int Slot> void __stdcall Trap() { TrapHit(Interface, Slot); }

// Builds a table holding trap N in slot N. It fills an array of function pointers and copies its
// bytes over the table, which works only because the table is nothing but pointer-sized slots; the
// static_assert checks this by size.
template <class Table, const char* Interface, size_t... Slot> Table Traps(std::index_sequence<Slot...>) {
    void* slots[] = {reinterpret_cast<void*>(&Trap<Interface, static_cast<int>(Slot)>)...};
    Table table;
    static_assert(sizeof slots == sizeof table, "one trap per slot");
    std::memcpy(&table, slots, sizeof table);
    return table;
}
template <class Table, const char* Interface> Table AllTraps() {
    // For the device's 119 slots, this instantiates Trap for slots 0 to 118.
    return Traps<Table, Interface>(std::make_index_sequence<sizeof(Table) / sizeof(void*)>());
}

constexpr char DeviceInterface[] = "IDirect3DDevice9";
constexpr char SwapChainInterface[] = "IDirect3DSwapChain9";

// The interface pointer is the D3DObject's address, because its first member is the table pointer.
D3DObject* Self(void* p) { return static_cast<D3DObject*>(p); }

ULONG __stdcall AddRef(void* p) {
    D3DObject& o = *Self(p);
    // Counts rise without limit; the new count is logged, e.g. AddRef on the swap chain at 1 logs
    // "→ 2".
    const ULONG n = static_cast<ULONG>(++o.references);
    Record(D3DMethod::AddRef, "AddRef(" + Name(o) + ") → " + std::to_string(n));
    return n;
}

ULONG __stdcall Release(void* p) {
    D3DObject& o = *Self(p);
    // Nothing is ever freed: the objects are static, so releasing too often only shows up as a
    // negative count in StandIn_D3DReferences.
    const ULONG n = static_cast<ULONG>(--o.references);
    Record(D3DMethod::Release, "Release(" + Name(o) + ") → " + std::to_string(n));
    return n;
}

HRESULT __stdcall GetSwapChain(IDirect3DDevice9* p, UINT index, IDirect3DSwapChain9** chain) {
    D3DObject& device = *Self(p);
    HRESULT result = State().getSwapChainResult;
    // A failure set by the test wins; otherwise a nonzero index or a null out pointer gives
    // D3DERR_INVALIDCALL, since index 0 is the only swap chain.
    if (SUCCEEDED(result) && (index != 0 || !chain)) result = D3DERR_INVALIDCALL;
    if (SUCCEEDED(result)) {
        // The swap chain handed out carries a new reference, which the caller has to Release.
        ++SwapChain().references;
        *chain = reinterpret_cast<IDirect3DSwapChain9*>(&SwapChain());
        Record(D3DMethod::GetSwapChain,
               "GetSwapChain(" + Name(device) + ", " + std::to_string(index) + ") → " + Name(SwapChain()));
    } else {
        Record(D3DMethod::GetSwapChain, "GetSwapChain(" + Name(device) + ", " + std::to_string(index) + ") failed");
    }
    return result;
}

HRESULT __stdcall GetPresentParameters(IDirect3DSwapChain9* p, D3DPRESENT_PARAMETERS* parameters) {
    D3DObject& chain = *Self(p);
    HRESULT result = State().getPresentParametersResult;
    if (SUCCEEDED(result) && !parameters) result = D3DERR_INVALIDCALL;
    if (FAILED(result)) {
        Record(D3DMethod::GetPresentParameters, "GetPresentParameters(" + Name(chain) + ") failed");
        return result;
    }
    *parameters = D3DPRESENT_PARAMETERS{};
    parameters->BackBufferWidth = 640;
    parameters->BackBufferHeight = 480;
    parameters->BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters->BackBufferCount = 1;
    parameters->SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters->Windowed = State().windowed;
    Record(D3DMethod::GetPresentParameters,
           "GetPresentParameters(" + Name(chain) + ") → Windowed " + std::to_string(parameters->Windowed));
    return result;
}

IDirect3DDevice9Vtbl MakeDeviceTable() {
    auto table = AllTraps<IDirect3DDevice9Vtbl, DeviceInterface>();
    // AddRef and Release take void*, so they are cast to each table's typed slot; one pair serves
    // both interfaces.
    table.AddRef = reinterpret_cast<decltype(table.AddRef)>(&AddRef);
    table.Release = reinterpret_cast<decltype(table.Release)>(&Release);
    table.GetSwapChain = &GetSwapChain;
    return table;
}

IDirect3DSwapChain9Vtbl MakeSwapChainTable() {
    auto table = AllTraps<IDirect3DSwapChain9Vtbl, SwapChainInterface>();
    table.AddRef = reinterpret_cast<decltype(table.AddRef)>(&AddRef);
    table.Release = reinterpret_cast<decltype(table.Release)>(&Release);
    table.GetPresentParameters = &GetPresentParameters;
    return table;
}

// Built during static initialization; the static objects point at these tables.
const IDirect3DDevice9Vtbl deviceTable = MakeDeviceTable();
const IDirect3DSwapChain9Vtbl swapChainTable = MakeSwapChainTable();

} // namespace

const char* MethodName(D3DMethod method) {
    static const char* const names[] = {"GetDirect3DDevice", "GetSwapChain", "GetPresentParameters", "AddRef", "Release"};
    // Indexes by the enum's order, which the names array follows; Count has no entry.
    return names[static_cast<int>(method)];
}

D3DState& State() {
    static D3DState state;
    return state;
}

void Record(D3DMethod method, const std::string& line) {
    // Every call is counted whether or not it is logged, so runs with logging off still count
    // calls.
    ++State().calls[static_cast<int>(method)];
    if (State().logging) State().log.push_back(line);
}

std::string Name(const D3DObject& object) { return std::string(object.kind) + " " + std::to_string(object.id); }

// The module holds one reference on each: the device is its own, the swap chain the device's.
D3DObject& Device() {
    // Id 1, with one reference that is also its base, so StandIn_D3DReferences reports 0 for it
    // until a test changes the count.
    static D3DObject device{&deviceTable, "device", 1, 1, 1};
    return device;
}

D3DObject& SwapChain() {
    static D3DObject chain{&swapChainTable, "swap chain", 2, 1, 1};
    return chain;
}

} // namespace StandIn
