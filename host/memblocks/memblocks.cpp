// Stand-in for the host's memblock module. Memblocks 1 ... 255, each a zero-filled run of
// exactly its size that ends flush against a page nobody may touch, so a write one byte
// past a memblock faults in the test instead of passing silently. Errors go into the
// host's error record, as the host's own modules report them.
#include <windows.h>

#include <cstdint>

#include "memblocks.h"
#include "standin.h"

namespace {

constexpr uint32_t Page = 4096;

struct Memblock {
    uint8_t* base = nullptr;  // the reservation, guard page included
    uint8_t* data = nullptr;
    int size = 0;
};

Memblock memblocks[StandIn::HighestMemblock + 1];
int nullPointerFor = 0;
int calls[4];

void SetError(int code) {
    if (Host::CoreData* core = StandIn_Core())
        if (core->errorRecord) core->errorRecord->code = code;
}

bool Legal(int n) { return n >= 1 && n <= StandIn::HighestMemblock; }

// The memblock with that number, or null after error 5103.
Memblock* Existing(int n) {
    if (Legal(n) && memblocks[n].data) return &memblocks[n];
    SetError(StandIn::MemblockMissing);
    return nullptr;
}

// The memblock's byte at a position, or null after an error.
uint8_t* ByteAt(int n, int position) {
    Memblock* m = Existing(n);
    if (!m) return nullptr;
    if (position < 0 || position >= m->size) {
        SetError(StandIn::MemblockPositionOutside);
        return nullptr;
    }
    return m->data + position;
}

} // namespace

extern "C" {

int MemblockExist(int n) {
    ++calls[StandIn::MemblockExistCalls];
    return Legal(n) && memblocks[n].data ? 1 : 0;
}

int GetMemblockSize(int n) {
    ++calls[StandIn::GetMemblockSizeCalls];
    const Memblock* m = Existing(n);
    return m ? m->size : 0;
}

uint32_t GetMemblockPtr(int n) {
    ++calls[StandIn::GetMemblockPtrCalls];
    const Memblock* m = Existing(n);
    if (!m || n == nullPointerFor) return 0;
    return reinterpret_cast<uint32_t>(m->data);
}

void MakeMemblock(int n, int size) {
    ++calls[StandIn::MakeMemblockCalls];
    if (!Legal(n)) return SetError(StandIn::MemblockIllegal);
    if (memblocks[n].data) return SetError(StandIn::MemblockExists);
    if (size < 1) return SetError(StandIn::MemblockSizeIllegal);
    const uint32_t pages = (static_cast<uint32_t>(size) + Page - 1) / Page * Page;
    auto* base = static_cast<uint8_t*>(VirtualAlloc(nullptr, pages + Page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    if (!base || !VirtualProtect(base + pages, Page, PAGE_NOACCESS, &old)) {
        if (base) VirtualFree(base, 0, MEM_RELEASE);
        return SetError(StandIn::MemblockNoMemory);
    }
    memblocks[n] = Memblock{base, base + pages - size, size};
}

void StandIn_DeleteMemblock(int n) {
    Memblock* m = Existing(n);
    if (!m) return;
    VirtualFree(m->base, 0, MEM_RELEASE);
    *m = Memblock{};
}

void StandIn_DeleteAllMemblocks() {
    for (Memblock& m : memblocks)
        if (m.base) {
            VirtualFree(m.base, 0, MEM_RELEASE);
            m = Memblock{};
        }
    nullPointerFor = 0;
}

uint32_t StandIn_MemblockByte(int n, int position) {
    const uint8_t* p = ByteAt(n, position);
    return p ? *p : 0;
}

void StandIn_WriteMemblockByte(int n, int position, uint32_t value) {
    if (uint8_t* p = ByteAt(n, position)) *p = static_cast<uint8_t>(value);
}

void StandIn_SetNullMemblockPtr(int n) { nullPointerFor = n; }

int StandIn_MemblockCalls(int function) { return function >= 0 && function < 4 ? calls[function] : 0; }

} // extern "C"
