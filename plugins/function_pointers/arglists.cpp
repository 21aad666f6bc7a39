// Argument lists: a cursor over the parameters of the BASIC function that opened it,
// read one value after another by type. OPEN ARGLIST itself is in call.S: it needs the
// caller's frame pointer as it was on entry.
#include <windows.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "coroutine_rules.h"
#include "coroutines.h"
#include "errors.h"
#include "host_link.h"

namespace Arglists {
namespace {

// Lists come from slabs that live as long as the library, so that a handle can be told
// from garbage (it must point at a slab entry that is in use) and a freed list is reused
// without a trip to the heap.
constexpr size_t SlabSize = 256;
std::vector<std::unique_ptr<Arglist[]>> slabs;
std::vector<Arglist*> unused;

} // namespace

Arglist* Open(uint32_t begin) {
    if (unused.empty()) {
        unused.reserve((slabs.size() + 1) * SlabSize);
        slabs.emplace_back(new Arglist[SlabSize]());
        for (size_t i = SlabSize; i-- > 0;) unused.push_back(&slabs.back()[i]);
    }
    Arglist* list = unused.back();
    unused.pop_back();
    *list = {begin, begin, true};
    return list;
}

void Free(Arglist* list) {
    list->live = false;
    unused.push_back(list);  // never reallocates: it has room for every list of the slabs
}

Arglist* Live(uint32_t handle) {
    for (const auto& slab : slabs) {
        const auto first = reinterpret_cast<uint32_t>(slab.get());
        if (handle < first || handle - first >= SlabSize * sizeof(Arglist)) continue;
        if ((handle - first) % sizeof(Arglist) != 0) return nullptr;
        Arglist* list = reinterpret_cast<Arglist*>(handle);
        return list->live ? list : nullptr;
    }
    return nullptr;
}

} // namespace Arglists

namespace {

// A read's guarded body: the live list, or the report that ends the command.
Arglist& Checked(uint32_t handle) {
    Arglist* list = Arglists::Live(handle);
    if (!list) throw Except::Exception(ReportError("Invalid Arglist parameter provided"));
    return *list;
}

template <class T> T Next(Arglist& list) {
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(list.cursor), sizeof value);
    list.cursor += sizeof value;
    return value;
}

} // namespace

extern "C" {

uint32_t OpenArglistAt(uint32_t begin) {
    return Guarded(0u, [&]() -> uint32_t {
        Arglist* list = Arglists::Open(begin);
        if (Coroutines::Record* running = Coroutines::Running()) {
            auto& lists = running->arglists;
            for (size_t n = Coroutines::ListsToFree(lists, begin); n > 0; --n) {
                Arglists::Free(lists.back());
                lists.pop_back();
            }
            try {
                lists.push_back(list);
            } catch (...) {
                Arglists::Free(list);
                throw;
            }
        }
        return reinterpret_cast<uint32_t>(list);
    });
}

uint32_t Arglist_dword(uint32_t handle) {
    return Guarded(0u, [&] { return Next<uint32_t>(Checked(handle)); });
}

int64_t Arglist_qword(uint32_t handle) {
    return Guarded(int64_t(0), [&] { return Next<int64_t>(Checked(handle)); });
}

double Arglist_double(uint32_t handle) {
    return Guarded(0.0, [&] { return Next<double>(Checked(handle)); });
}

char* Arglist_string(char* old, uint32_t handle) {
    // The old string is released after the new one is made (the argument read may be that
    // very string), and also when the command fails.
    char* result = Guarded(static_cast<char*>(nullptr), [&]() -> char* {
        const auto text = Next<const char*>(Checked(handle));
        return text ? MakeHostString(text) : nullptr;
    });
    FreeHostString(old);
    return result;
}

void ResetArglist(uint32_t handle) {
    Guarded([&] {
        Arglist& list = Checked(handle);
        list.cursor = list.begin;
    });
}

uint32_t SizeOfArgList() {
    Coroutines::Record* running = Coroutines::Running();
    return running ? static_cast<uint32_t>(running->arglists.size()) : 0;
}

} // extern "C"
