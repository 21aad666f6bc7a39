// The plug-in's host link: its dependencies, the interception of the 3D objects module's
// creation and deletion functions, which keeps the registry in step with the host, and
// the binding to BrenvikUtil_20.
#include <windows.h>

#include <cstring>

#include "entry.h"
#include "errors.h"
#include "host_link.h"
#include "intercept.h"
#include "object_groups.h"

namespace ObjectGroups {

IsValidFunctionPtrFunction isValidFunctionPtr = nullptr;
GetFunctionPtrByNameFunction getFunctionPtrByName = nullptr;

namespace {

const char* const dependencyNames[] = {"DBProBasic3DDebug.dll", "BrenvikUtil_20.dll"};

// The intercepted functions in the order they are attached and detached; each variable
// holds the function's address, and while it is intercepted its trampoline.
enum Target { SetNewObjectFinalProperties, Instance, CloneShared, DeleteObject, CreateNewObject2, CreateNewObject3, Targets };
const char* const targetNames[Targets] = {
    "?SetNewObjectFinalProperties@@YA_NHM@Z", "?Instance@@YAXHH@Z",           "?CloneShared@@YAXHHH@Z",
    "?DeleteObject@@YA_NH@Z",                 "?CreateNewObject@@YA_NHPAD@Z", "?CreateNewObject@@YA_NHPADH@Z",
};
void* targets[Targets];

HMODULE objectModule = nullptr;
HMODULE functionPointers = nullptr;
bool hooksInstalled = false;

// The host's functions as the replacements call them through their trampolines. Its bool
// results are in AL alone. The float is passed on as its bits, so no value changes on
// the way.
template <class F> F Original(Target t) { return reinterpret_cast<F>(targets[t]); }
using CreateNewObject2Function = bool (*)(int, char*);
using CreateNewObject3Function = bool (*)(int, char*, int);
using SetNewObjectFinalPropertiesFunction = bool (*)(int, uint32_t);
using InstanceFunction = void (*)(int, int);
using CloneSharedFunction = void (*)(int, int, int);
using DeleteObjectFunction = bool (*)(int);

// Reads a word of host memory that may not be readable, without a fault.
template <class T> bool ReadHost(const void* at, T& value) {
    SIZE_T read = 0;
    return at && ReadProcessMemory(GetCurrentProcess(), at, &value, sizeof value, &read) && read == sizeof value;
}

// The replacements run inside the host's own calls: the registry work is guarded, so that
// nothing unwinds through the host's frames; the host's function is not.
bool ReplaceCreateNewObject2(int object, char* name) {
    const bool result = Original<CreateNewObject2Function>(CreateNewObject2)(object, name);
    Guarded([&] { registry.Register(object); });
    return result;
}

bool ReplaceCreateNewObject3(int object, char* name, int mesh) {
    const bool result = Original<CreateNewObject3Function>(CreateNewObject3)(object, name, mesh);
    Guarded([&] { registry.Register(object); });
    return result;
}

bool ReplaceSetNewObjectFinalProperties(int object, uint32_t radiusBits) {
    const bool result = Original<SetNewObjectFinalPropertiesFunction>(SetNewObjectFinalProperties)(object, radiusBits);
    Guarded([&] { registry.Register(object); });
    return result;
}

// The source is the object that the new record links to, which is not always the one the
// host was asked for; a record without a readable link makes an instance of nothing.
void ReplaceInstance(int object, int source) {
    Original<InstanceFunction>(Instance)(object, source);
    Guarded([&] {
        const auto* record = static_cast<const uint8_t*>(HostObjectRecord(object));
        if (!record) return;
        registry.Register(object);
        const uint8_t* link = nullptr;
        int32_t linked = 0;
        if (!ReadHost(record + 1288, link) || !ReadHost(link + 1216, linked)) linked = 0;
        registry.SetInstanceOf(object, linked);
    });
}

void ReplaceCloneShared(int object, int source, int flags) {
    Original<CloneSharedFunction>(CloneShared)(object, source, flags);
    Guarded([&] {
        if (!HostObjectExists(object)) return;
        registry.Register(object);
        registry.SetCloneOf(object, source);
    });
}

bool ReplaceDeleteObject(int object) {
    const bool deleted = Original<DeleteObjectFunction>(DeleteObject)(object);
    if (deleted) Guarded([&] { registry.Unregister(object); });
    return deleted;
}

void* const replacements[Targets] = {
    reinterpret_cast<void*>(&ReplaceSetNewObjectFinalProperties), reinterpret_cast<void*>(&ReplaceInstance),
    reinterpret_cast<void*>(&ReplaceCloneShared),                 reinterpret_cast<void*>(&ReplaceDeleteObject),
    reinterpret_cast<void*>(&ReplaceCreateNewObject2),            reinterpret_cast<void*>(&ReplaceCreateNewObject3),
};

// 0, or the code of the step that failed.
int Install(const Host::CoreData* core) {
    // A handle taken once is kept for later attempts.
    if (!objectModule) {
        if (!core || !core->objectModule) return 1;
        objectModule = static_cast<HMODULE>(core->objectModule);
    }
    for (int t = 0; t < Targets; ++t) {
        targets[t] = reinterpret_cast<void*>(GetProcAddress(objectModule, targetNames[t]));
        if (!targets[t]) return 10;
    }
    if (Intercept::Begin() != 0) return 20;
    if (Intercept::EnlistThread(GetCurrentThread()) != 0) {
        Intercept::Abort();
        return 21;
    }
    for (int t = 0; t < Targets; ++t)
        if (Intercept::Attach(&targets[t], replacements[t]) != 0) {
            Intercept::Abort();
            return 22 + t;
        }
    Intercept::Commit();
    hooksInstalled = true;
    return 0;
}

// One reference to BrenvikUtil_20 at a time, however often installation is tried.
void BindFunctionPointers() {
    HMODULE previous = functionPointers;
    functionPointers = LoadLibraryA("BrenvikUtil_20.dll");
    if (previous) FreeLibrary(previous);
    isValidFunctionPtr = nullptr;
    getFunctionPtrByName = nullptr;
    if (!functionPointers) return;
    isValidFunctionPtr = reinterpret_cast<IsValidFunctionPtrFunction>(GetProcAddress(functionPointers, "IsValidFunctionPtr"));
    getFunctionPtrByName =
        reinterpret_cast<GetFunctionPtrByNameFunction>(GetProcAddress(functionPointers, "GetFunctionPtrByName"));
}

void ReleaseFunctionPointers() {
    if (functionPointers) FreeLibrary(functionPointers);
    functionPointers = nullptr;
    isValidFunctionPtr = nullptr;
    getFunctionPtrByName = nullptr;
}

void RemoveHooks() {
    hooksInstalled = false;
    Intercept::Begin();
    Intercept::EnlistThread(GetCurrentThread());
    for (int t = 0; t < Targets; ++t) Intercept::Detach(&targets[t], replacements[t]);
    Intercept::Commit();
    objectModule = nullptr;
}

// Unloaded while still installed: the host's entries must not go on jumping into code
// that is about to disappear.
void Unload() {
    if (hooksInstalled) RemoveHooks();
    ReleaseFunctionPointers();
}
[[maybe_unused]] const bool unloadHandlerSet = (OnDynamicUnload = &Unload, true);

} // namespace

} // namespace ObjectGroups

const DependencyList PluginDependencies{ObjectGroups::dependencyNames, 2};

using namespace ObjectGroups;

extern "C" {

void ReceiveCoreDataPtr(void* coreData) {
    if (hooksInstalled) return;
    registry.RewindObjectCursor();
    const int code = Install(static_cast<const Host::CoreData*>(coreData));
    if (!hooksInstalled) ReportError("BrenvikUtils_19 library failed to initialise: %d", code);
    BindFunctionPointers();
    // Without its hooks the plug-in would answer wrongly about every object: end the run.
    if (!hooksInstalled) PostQuitMessage(0);
}

void PreDestructor() {
    if (!hooksInstalled) return;
    RemoveHooks();
    ReleaseFunctionPointers();
}

} // extern "C"
