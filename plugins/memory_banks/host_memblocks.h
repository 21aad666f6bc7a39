// The host's memblock module, reached through the module handle in the core record and
// bound by decorated name on first use.
#pragma once
#include <cstdint>

namespace Banks {
namespace HostMemblocks {

// Raises "The Memblock plug-in is not available" when the host says its memblock
// commands are absent (or offers no module to call).
void RequireModule();

int32_t Exist(int32_t memblock);
int32_t Size(int32_t memblock);
uint8_t* Pointer(int32_t memblock);
void Make(int32_t memblock, int32_t size);

} // namespace HostMemblocks
} // namespace Banks
