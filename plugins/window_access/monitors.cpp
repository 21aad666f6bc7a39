// The attached monitors, delivered through the host's checklist: one item per monitor with
// its device name and its rectangle (left, top, width, height).
#include <windows.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "host_link.h"

namespace {

struct Monitor {
    std::string device;
    RECT area;
};
std::vector<Monitor> monitorList;

// One item of the host's checklist.
struct ChecklistEntry {
    uint32_t textCapacity;
    char* text;
    int32_t a, b, c, d;
    uint32_t unused[4];
};
static_assert(sizeof(ChecklistEntry) == 40, "the host's entry layout");

constexpr uint32_t NewTextCapacity = 16;

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, RECT*, LPARAM) {
    MONITORINFOEXA info;
    std::memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(monitor, &info)) {
        try {
            monitorList.push_back({std::string(info.szDevice, strnlen(info.szDevice, sizeof info.szDevice)), info.rcMonitor});
        } catch (const std::bad_alloc&) {
        }
    }
    return TRUE;
}

// Host memory: the entry array and the texts belong to the host once handed over.
void* HostAlloc(size_t size) {
    Host::CoreData* core = GetCoreData();
    char* p = nullptr;
    if (core && core->createDeleteString && size && size < 0x7FFFFFFF) core->createDeleteString(&p, static_cast<uint32_t>(size));
    if (p) std::memset(p, 0, size);
    return p;
}
void HostFree(void* p) { FreeHostString(static_cast<char*>(p)); }

// Gives an entry a text buffer of at least `capacity` bytes, holding "".
bool EnsureText(ChecklistEntry& e, uint32_t capacity) {
    if (e.text && e.textCapacity >= capacity) {
        e.text[0] = '\0';
        return true;
    }
    char* text = static_cast<char*>(HostAlloc(capacity));
    if (!text) return false;
    HostFree(e.text);
    e.text = text;
    e.textCapacity = capacity;
    return true;
}

// Room for n entries with texts. An array made here records its capacity, and a larger
// one keeps every old entry with its text, so no text is lost or leaked on the way.
bool PrepareChecklist(Host::CoreData& core, uint32_t n) {
    auto* entries = static_cast<ChecklistEntry*>(core.checklistEntries);
    const uint32_t capacity = entries && core.checklistCapacity > 0 ? static_cast<uint32_t>(core.checklistCapacity) : 0;
    if (!entries || n > capacity) {
        if (n > 0x7FFFFFFF / sizeof(ChecklistEntry)) return false;
        auto* grown = static_cast<ChecklistEntry*>(HostAlloc(n * sizeof(ChecklistEntry)));
        if (!grown && n) return false;
        if (entries) std::memcpy(grown, entries, capacity * sizeof(ChecklistEntry));
        for (uint32_t i = entries ? capacity : 0; i < n; ++i) EnsureText(grown[i], NewTextCapacity);
        HostFree(entries);
        core.checklistEntries = grown;
        core.checklistCapacity = static_cast<int32_t>(n);
        entries = grown;
    }
    core.checklistHasTexts = 1;
    core.checklistHasValues = 1;
    core.checklistCount = static_cast<int32_t>(n);
    core.checklistValid = 1;
    for (uint32_t i = 0; i < n; ++i) {
        ChecklistEntry& e = entries[i];
        // An entry the host left without a text gets one instead of a write through null.
        EnsureText(e, e.text && e.textCapacity ? 1 : NewTextCapacity);
        e.a = e.b = e.c = e.d = 0;
        std::memset(e.unused, 0, sizeof e.unused);
    }
    return true;
}

} // namespace

extern "C" void ChecklistMonitors() {
    monitorList.clear();
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, 0);
    Host::CoreData* core = GetCoreData();
    const auto n = static_cast<uint32_t>(monitorList.size());
    if (!core || !PrepareChecklist(*core, n)) return;
    auto* entries = static_cast<ChecklistEntry*>(core->checklistEntries);
    for (uint32_t i = 0; i < n; ++i) {
        const Monitor& m = monitorList[i];
        ChecklistEntry& e = entries[i];
        if (EnsureText(e, static_cast<uint32_t>(m.device.size() + 1)))
            std::memcpy(e.text, m.device.c_str(), m.device.size() + 1);
        e.a = m.area.left;
        e.b = m.area.top;
        e.c = m.area.right - m.area.left;
        e.d = m.area.bottom - m.area.top;
    }
}
