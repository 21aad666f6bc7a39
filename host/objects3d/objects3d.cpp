// Stand-in for the host's 3D objects module DBProBasic3DDebug.dll: a table of object
// records, the six functions the object groups plug-in intercepts, the four it calls, and
// command-level functions that call the intercepted ones from inside the module, as the
// host's own commands do. Every call is recorded for the tests.
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#define STANDIN_OBJECTS_API
#include "standin_objects.h"

namespace {

// Numbers the stand-in accepts; the real module has a limit of its own too.
constexpr int HighestNumber = 4000000;

std::vector<sObject*> objects;          // by number
std::vector<uint8_t> excluded;          // by number
std::vector<StandIn_Exclusion> exclusionLog;
StandIn_Call calls[StandIn_FunctionCount];
std::set<int> failCreation, failClone, failDelete, hiddenRecords;
std::vector<std::pair<int, int>> instanceLinks;  // object, linkTo

bool Legal(int n) { return n >= 1 && n <= HighestNumber; }
sObject* Find(int n) { return Legal(n) && size_t(n) < objects.size() ? objects[size_t(n)] : nullptr; }

bool Take(std::set<int>& control, int n) { return control.erase(n) != 0; }

// A bool as the host returns it: only AL counts, and the rest of EAX holds whatever was there.
uint32_t HostBool(bool value) { return 0x5EED1E00u | (value ? 1u : 0u); }

StandIn_Call& Note(StandIn_Function f, int object) {
    StandIn_Call& c = calls[f];
    ++c.count;
    c.object = object;
    c.second = c.third = 0;
    c.name = nullptr;
    c.floatBits = 0;
    return c;
}

void Free(int n) {
    if (sObject* r = Find(n)) {
        std::free(r);
        objects[size_t(n)] = nullptr;
        excluded[size_t(n)] = 0;
    }
}

// A zeroed record for a legal number, replacing any earlier one.
sObject* Make(int n) {
    if (!Legal(n)) return nullptr;
    Free(n);
    if (objects.size() <= size_t(n)) {
        objects.resize(size_t(n) + 1, nullptr);
        excluded.resize(size_t(n) + 1, 0);
    }
    auto* r = static_cast<sObject*>(std::calloc(1, sizeof(sObject)));
    if (!r) return nullptr;
    r->number = n;
    objects[size_t(n)] = r;
    return r;
}

} // namespace

// The intercepted functions keep a frame-pointer prologue and are never inlined, cloned or
// called around their entry, so every call, also from inside this module, runs the entry.
#define INTERCEPTED extern "C" __attribute__((noipa))

INTERCEPTED uint32_t HostCreateNewObject2(int object, char* name) {
    StandIn_Call& c = Note(StandIn_CreateNewObject2, object);
    c.name = name;
    const bool made = Make(object) != nullptr;
    return c.result = HostBool(made && !Take(failCreation, object));
}

INTERCEPTED uint32_t HostCreateNewObject3(int object, char* name, int mesh) {
    StandIn_Call& c = Note(StandIn_CreateNewObject3, object);
    c.name = name;
    c.second = mesh;
    const bool made = Make(object) != nullptr;
    return c.result = HostBool(made && !Take(failCreation, object));
}

// The float is taken as its bits: loading it as a float could change a NaN's bits.
INTERCEPTED uint32_t HostSetNewObjectFinalProperties(int object, uint32_t radiusBits) {
    StandIn_Call& c = Note(StandIn_SetNewObjectFinalProperties, object);
    c.floatBits = radiusBits;
    return c.result = HostBool(Find(object) != nullptr && !Take(failCreation, object));
}

// Builds the instance's record directly, linked to its source's record.
INTERCEPTED void HostInstance(int object, int source) {
    StandIn_Call& c = Note(StandIn_Instance, object);
    c.second = source;
    sObject* from = Find(source);
    if (!from) return;
    sObject* link = from;
    for (auto it = instanceLinks.begin(); it != instanceLinks.end(); ++it)
        if (it->first == object) {
            // A negative number: an address in the first page, which is never mapped.
            link = it->second < 0 ? reinterpret_cast<sObject*>(uintptr_t(16)) : Find(it->second);
            instanceLinks.erase(it);
            break;
        }
    if (sObject* r = Make(object)) r->instanceSource = link;
}

// Makes the clone through this module's own CreateNewObject.
INTERCEPTED void HostCloneShared(int object, int source, int flags) {
    StandIn_Call& c = Note(StandIn_CloneShared, object);
    c.second = source;
    c.third = flags;
    if (!Find(source) || Take(failClone, object)) return;
    static char name[] = "clone";
    HostCreateNewObject2(object, name);
}

INTERCEPTED uint32_t HostDeleteObject(int object) {
    Note(StandIn_DeleteObject, object);
    const bool deleted = Find(object) != nullptr && !Take(failDelete, object);
    if (deleted) Free(object);
    return calls[StandIn_DeleteObject].result = HostBool(deleted);
}

extern "C" {

int GetExist(int object) {
    Note(StandIn_GetExist, object);
    return int(calls[StandIn_GetExist].result = Find(object) ? 1 : 0);
}

sObject* GetObjectA(int object) {
    Note(StandIn_GetObjectA, object);
    sObject* r = hiddenRecords.count(object) ? nullptr : Find(object);
    calls[StandIn_GetObjectA].result = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r));
    return r;
}

void ExcludeOn(int object) {
    Note(StandIn_ExcludeOn, object);
    exclusionLog.push_back({object, 1});
    if (Find(object)) excluded[size_t(object)] = 1;
}

void ExcludeOff(int object) {
    Note(StandIn_ExcludeOff, object);
    exclusionLog.push_back({object, 0});
    if (Find(object)) excluded[size_t(object)] = 0;
}

// ---- command level ----

int MakeObject(int object) {
    static char name[] = "object";
    if (!static_cast<uint8_t>(HostCreateNewObject2(object, name))) return 0;
    return static_cast<uint8_t>(HostSetNewObjectFinalProperties(object, 0x3FC00000));  // 1.5
}

int MakeObjectWithMesh(int object, int mesh) {
    static char name[] = "mesh object";
    return static_cast<uint8_t>(HostCreateNewObject3(object, name, mesh));
}

void CloneObject(int object, int source) { HostCloneShared(object, source, 0); }
void InstanceObject(int object, int source) { HostInstance(object, source); }
int DestroyObject(int object) { return static_cast<uint8_t>(HostDeleteObject(object)); }
int ObjectExist(int object) { return Find(object) ? 1 : 0; }
int ObjectExcluded(int object) { return Find(object) && excluded[size_t(object)] ? 1 : 0; }

// ---- controls and records ----

void StandIn_ResetObjects() {
    for (size_t n = 0; n < objects.size(); ++n) std::free(objects[n]);
    objects.clear();
    excluded.clear();
    exclusionLog.clear();
    std::memset(calls, 0, sizeof calls);
    failCreation.clear();
    failClone.clear();
    failDelete.clear();
    hiddenRecords.clear();
    instanceLinks.clear();
}

void StandIn_LastCall(int function, StandIn_Call* call) {
    if (function >= 0 && function < StandIn_FunctionCount && call) *call = calls[function];
}

int StandIn_ObjectExists(int object) { return ObjectExist(object); }
sObject* StandIn_ObjectRecord(int object) { return Find(object); }
int StandIn_Excluded(int object) { return ObjectExcluded(object); }

int StandIn_ExclusionLog(StandIn_Exclusion* entries, int capacity) {
    for (int i = 0; i < capacity && size_t(i) < exclusionLog.size(); ++i) entries[i] = exclusionLog[size_t(i)];
    return static_cast<int>(exclusionLog.size());
}

void StandIn_ClearExclusionLog() { exclusionLog.clear(); }
void StandIn_FailNextCreation(int object) { failCreation.insert(object); }
void StandIn_FailNextClone(int object) { failClone.insert(object); }
void StandIn_FailNextDelete(int object) { failDelete.insert(object); }

void StandIn_HideRecord(int object, int hidden) {
    if (hidden)
        hiddenRecords.insert(object);
    else
        hiddenRecords.erase(object);
}

void StandIn_LinkNextInstance(int object, int linkTo) { instanceLinks.emplace_back(object, linkTo); }

} // extern "C"
