// The registry's commands: object and group queries, walks, placing, and the reservation
// of object numbers.
#include <cstdint>

#include "errors.h"
#include "object_groups.h"
#include "pool_commands.h"

namespace ObjectGroups {

// The single registry that every command below reads and changes.
Registry registry;

namespace {

// The registered object's entry; reports it and throws when there is none.
const ObjectEntry& Lookup(int32_t object) {
    const ObjectEntry* entry = registry.Find(object);
    // Throws after reporting, so the caller never reads a missing entry.
    if (!entry) throw Except::Exception(ReportError("%s %d does not exist", "Object", object));
    return *entry;
}

int32_t Query(int32_t object, int32_t ObjectEntry::*field) {
    return Guarded(0, [&] { return Lookup(object).*field; });
}

// Asks the host's module, not the registry, whether the number is in use.
bool Exists(uint32_t number) { return HostObjectExists(static_cast<int32_t>(number)); }

} // namespace

} // namespace ObjectGroups

using namespace ObjectGroups;

DEFINE_NUMBER_POOL_COMMANDS(Object, registry.pool(), Exists)

extern "C" {

int32_t GetObjectGroup(int32_t object) { return Query(object, &ObjectEntry::group); }
int32_t GetObjectClone(int32_t object) { return Query(object, &ObjectEntry::cloneOf); }
int32_t GetObjectInstance(int32_t object) { return Query(object, &ObjectEntry::instanceOf); }
int32_t GetObjectCloneCount(int32_t object) { return Query(object, &ObjectEntry::cloneCount); }
int32_t GetObjectInstanceCount(int32_t object) { return Query(object, &ObjectEntry::instanceCount); }

void PlaceObjectInGroup(int32_t object, int32_t group) {
    Guarded([&] {
        // Place fails only for an unregistered object; Lookup then reports it as missing.
        if (!registry.Place(object, group)) Lookup(object);
    });
}

// Walks, counts and item lookups answer 0 for an unknown group and report no error.
int32_t FirstObjectInGroup(int32_t group) { return registry.FirstInGroup(group); }
int32_t NextObjectInGroup(int32_t group) { return registry.NextInGroup(group); }
int32_t GetGroupCount(int32_t group) { return registry.GroupCount(group); }
int32_t GetGroupItem(int32_t group, int32_t index) { return registry.FromGroup(group, index); }
int32_t GetObjectCount() { return registry.ObjectCount(); }
int32_t FirstObject() { return registry.FirstObject(); }
int32_t NextObject() { return registry.NextObject(); }
void SetDefaultCreationGroup(int32_t group) { registry.SetDefaultGroup(group); }

} // extern "C"
