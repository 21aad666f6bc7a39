// The 3D objects module's functions that the plug-in calls but does not intercept.
#include <windows.h>

#include "host_link.h"
#include "object_groups.h"

namespace ObjectGroups {

namespace {

// Bound on first use and kept; looked up again while it cannot be found.
template <class F> F Bind(F& slot, const char* name) {
    if (!slot) {
        Host::CoreData* core = GetCoreData();
        HMODULE module = core ? static_cast<HMODULE>(core->objectModule) : nullptr;
        if (module) slot = reinterpret_cast<F>(GetProcAddress(module, name));
    }
    return slot;
}

int (*getExist)(int32_t) = nullptr;
const void* (*getObject)(int32_t) = nullptr;
ExcludeFunction excludeOn = nullptr, excludeOff = nullptr;

} // namespace

bool HostObjectExists(int32_t object) {
    auto f = Bind(getExist, "?GetExist@@YAHH@Z");
    return f && f(object) != 0;
}

const void* HostObjectRecord(int32_t object) {
    auto f = Bind(getObject, "?GetObjectA@@YAPAUsObject@@H@Z");
    return f ? f(object) : nullptr;
}

ExcludeFunction HostExcludeOn() { return Bind(excludeOn, "?ExcludeOn@@YAXH@Z"); }
ExcludeFunction HostExcludeOff() { return Bind(excludeOff, "?ExcludeOff@@YAXH@Z"); }

} // namespace ObjectGroups
