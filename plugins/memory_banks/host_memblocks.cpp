/*
 * Gives the plug-in the host's memblock commands by looking each function up, by its decorated
 * export name, in the module whose handle the host keeps in its core record. Each wrapper binds
 * its function pointer on its first call and reuses it afterwards. If the core record, the module
 * or the export is missing, the call raises the "not available" error. RequireModule checks the
 * host's own presence flag instead.
 */
#include "host_memblocks.h"

#include <windows.h>

#include "errors.h"
#include "host_link.h"

namespace Banks {
namespace HostMemblocks {
namespace {

[[noreturn]] void NotAvailable() { throw Except::Exception(ReportError("The %s plug-in is not available", "Memblock")); }

// A slot bound once from the module whose handle the host keeps in its core record.
template <class F> F Bind(F& slot, const char* name) {
    // A failed lookup leaves the slot null, so it is tried again on the next call.
    if (!slot) {
        const Host::CoreData* core = GetCoreData();
        HMODULE module = core ? static_cast<HMODULE>(core->memblockModule) : nullptr;
        if (module) slot = reinterpret_cast<F>(GetProcAddress(module, name));
        if (!slot) NotAvailable();
    }
    return slot;
}

// Each slot starts null and, once bound, keeps its function for the rest of the process.
int32_t (*existSlot)(int32_t) = nullptr;
int32_t (*sizeSlot)(int32_t) = nullptr;
uint32_t (*pointerSlot)(int32_t) = nullptr;
void (*makeSlot)(int32_t, int32_t) = nullptr;

} // namespace

void RequireModule() {
    const Host::CoreData* core = GetCoreData();
    if (!core || !core->memblocksPresent) NotAvailable();
}

int32_t Exist(int32_t memblock) { return Bind(existSlot, "?MemblockExist@@YAHH@Z")(memblock); }
int32_t Size(int32_t memblock) { return Bind(sizeSlot, "?GetMemblockSize@@YAHH@Z")(memblock); }
uint8_t* Pointer(int32_t memblock) {
    return reinterpret_cast<uint8_t*>(Bind(pointerSlot, "?GetMemblockPtr@@YAKH@Z")(memblock));
}
void Make(int32_t memblock, int32_t size) { Bind(makeSlot, "?MakeMemblock@@YAXHH@Z")(memblock, size); }

} // namespace HostMemblocks
} // namespace Banks
