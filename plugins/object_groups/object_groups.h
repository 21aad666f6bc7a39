// What the parts of the object groups plug-in share: the registry, the 3D objects module
// and BrenvikUtil_20.
#pragma once
#include <cstdint>

#include "registry.h"

namespace ObjectGroups {

extern Registry registry;

// The 3D objects module's functions that the plug-in calls, bound on first use from the
// module named in the core record. A function that cannot be found is never called:
// GetExist then answers 0, GetObjectA null, and the exclusion functions are null.
using ExcludeFunction = void (*)(int32_t object);
bool HostObjectExists(int32_t object);
const void* HostObjectRecord(int32_t object);
ExcludeFunction HostExcludeOn();
ExcludeFunction HostExcludeOff();

// BrenvikUtil_20's exports, found when the hooks are installed; null when it did not load
// or lacks them.
using IsValidFunctionPtrFunction = uint32_t (*)(uint32_t pointer);
using GetFunctionPtrByNameFunction = uint32_t (*)(const char* name);
extern IsValidFunctionPtrFunction isValidFunctionPtr;
extern GetFunctionPtrByNameFunction getFunctionPtrByName;

} // namespace ObjectGroups
