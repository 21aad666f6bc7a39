// The host error code, apart from the message machinery: the strings plug-in sets bare
// error numbers and carries nothing else of the error reporting.
#include "errors.h"
#include "host_link.h"

void SetHostErrorCode(int n) {
    Host::CoreData* core = GetCoreData();
    if (core && core->errorRecord) core->errorRecord->code = n;
}

bool HostErrorPending() {
    Host::CoreData* core = GetCoreData();
    return core && core->errorRecord && core->errorRecord->code != 0;
}
