// Exclusion and calls of a BASIC function for every object of a group, or every object.
#include <cstdint>
#include <memory>
#include <vector>

#include "errors.h"
#include "host_link.h"
#include "object_groups.h"

extern "C" void CallForEachObject(uint32_t function, const int32_t* numbers, uint32_t count);

using namespace ObjectGroups;

namespace {

// The numbers are copied before the first call: the function may create, delete or move
// objects, and every number of the copy is still passed. A list too large for memory
// calls nothing.
Registry::Snapshot GroupMembers(int32_t group) {
    Registry::Snapshot numbers;
    Guarded([&] {
        auto members = std::make_shared<std::vector<int32_t>>();
        registry.GroupMembersAscending(group, *members);
        numbers = std::move(members);
    });
    return numbers;
}
Registry::Snapshot AllObjects() {
    Registry::Snapshot numbers;
    Guarded([&] { numbers = registry.AllObjects(); });
    return numbers;
}

void Exclude(const Registry::Snapshot& numbers, ExcludeFunction exclude) {
    if (!numbers || !exclude) return;
    for (int32_t n : *numbers) exclude(n);
}

void CallEach(uint32_t function, const Registry::Snapshot& numbers) {
    if (numbers && !numbers->empty())
        CallForEachObject(function, numbers->data(), static_cast<uint32_t>(numbers->size()));
}

// The BASIC function behind a pointer: 0 does nothing, anything else must be one that
// BrenvikUtil_20 knows.
bool Validated(uint32_t pointer) {
    if (pointer == 0) return false;
    if (isValidFunctionPtr && isValidFunctionPtr(pointer)) return true;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"  // "%08p": eight upper-case digits in the C runtime's printf
    ReportError("Attempting to set call to unvalidated function address: %08p", reinterpret_cast<void*>(pointer));
#pragma GCC diagnostic pop
    return false;
}

// The BASIC function of that name, or 0 after the report.
uint32_t Named(const char* name) {
    const uint32_t function = getFunctionPtrByName ? getFunctionPtrByName(ArgText(name)) : 0;
    if (!function) ReportError("Attempting to call unknown function name: %s", ArgText(name));
    return function;
}

} // namespace

extern "C" {

void ExcludeObjectGroupOn(int32_t group) { Exclude(GroupMembers(group), HostExcludeOn()); }
void ExcludeObjectGroupOff(int32_t group) { Exclude(GroupMembers(group), HostExcludeOff()); }
void ExcludeAllObjectsOn() { Exclude(AllObjects(), HostExcludeOn()); }
void ExcludeAllObjectsOff() { Exclude(AllObjects(), HostExcludeOff()); }

void CallFunctionForObjectGroup(int32_t group, uint32_t pointer) {
    if (Validated(pointer)) CallEach(pointer, GroupMembers(group));
}

void CallFunctionForObjectGroupNamed(int32_t group, const char* name) {
    if (uint32_t function = Named(name)) CallEach(function, GroupMembers(group));
}

void CallFunctionForAllObjects(uint32_t pointer) {
    if (Validated(pointer)) CallEach(pointer, AllObjects());
}

void CallFunctionForAllObjectsNamed(const char* name) {
    if (uint32_t function = Named(name)) CallEach(function, AllObjects());
}

} // extern "C"
