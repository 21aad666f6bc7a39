// Controls and counters of the stand-in DBProMemblocksDebug.dll, for tests. The host's
// module has none of these; the plug-ins only call its four decorated exports.
#pragma once
#include <cstdint>

namespace StandIn {
// Which function StandIn_MemblockCalls counts.
enum MemblockFunction { MemblockExistCalls, GetMemblockSizeCalls, GetMemblockPtrCalls, MakeMemblockCalls };
// The stand-in's error numbers, each with a text in HostErrorText.
enum MemblockError {
    MemblockIllegal = 5101,
    MemblockExists = 5102,
    MemblockMissing = 5103,
    MemblockSizeIllegal = 5104,
    MemblockNoMemory = 5105,
    MemblockPositionOutside = 5106,
};
constexpr int HighestMemblock = 255;
} // namespace StandIn

#ifdef STANDIN_MEMBLOCKS_BUILD
#define MEMBLOCKS_API
#else
#define MEMBLOCKS_API __declspec(dllimport)
#endif

// The four host functions are exported under their decorated names only.
extern "C" {
// Deleting one memblock (error 5103 when it does not exist), or all of them.
MEMBLOCKS_API void StandIn_DeleteMemblock(int memblock);
MEMBLOCKS_API void StandIn_DeleteAllMemblocks();
// One byte of a memblock; outside it, error 5103 or 5106 and nothing read or written.
MEMBLOCKS_API uint32_t StandIn_MemblockByte(int memblock, int position);
MEMBLOCKS_API void StandIn_WriteMemblockByte(int memblock, int position, uint32_t value);
// Makes GetMemblockPtr give null for that memblock (0: for none).
MEMBLOCKS_API void StandIn_SetNullMemblockPtr(int memblock);
// Calls of one function (StandIn::MemblockFunction) since the module was loaded.
MEMBLOCKS_API int StandIn_MemblockCalls(int function);
}
