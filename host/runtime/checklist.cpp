/*
 * Mirrors the host's checklist array in the core record. Tests fill it with PrefillChecklist and
 * read raw entries with ReadChecklistEntry, and ChecklistCommands offers functions that read it as
 * the host's commands do. All memory goes through the core's createDeleteString, where a size of 0
 * frees. The commands see only entries below checklistCount while checklistValid is set, and see
 * texts and values only when their own flags are set.
 */
#include <windows.h>

#include <cstring>

#include "host_runtime.h"

namespace StandIn {
namespace {

// The host's checklist entry.
struct Entry {
    uint32_t textCapacity;
    char* text;
    int32_t a, b, c, d;
    uint32_t extra[4];
};
// Holds only with 4-byte pointers: 4 + 4 + 16 + 16 bytes.
static_assert(sizeof(Entry) == 40, "the host's entry layout");

Host::CoreData& Core() { return *StandIn_Core(); }

// Zero-filled, so an entry that prefill does not touch has a null text and zero fields.
char* Allocate(size_t size) {
    char* p = nullptr;
    Core().createDeleteString(&p, static_cast<uint32_t>(size));
    if (p) std::memset(p, 0, size);
    return p;
}
// A size of 0 asks the host allocator to release the block; null is skipped.
void Free(void* p) {
    auto* s = static_cast<char*>(p);
    if (s) Core().createDeleteString(&s, 0);
}

const Entry* EntryAt(int index) {
    const auto* entries = static_cast<const Entry*>(Core().checklistEntries);
    // Bounded by capacity, not count, so entries past the count can still be read.
    if (!entries || index < 0 || index >= Core().checklistCapacity) return nullptr;
    return entries + index;
}

} // namespace

void ClearChecklist() {
    auto* entries = static_cast<Entry*>(Core().checklistEntries);
    // Walks up to the capacity; untouched entries have null texts, which Free skips.
    for (int i = 0; entries && i < Core().checklistCapacity; ++i) Free(entries[i].text);
    Free(entries);
    Core().checklistEntries = nullptr;
    Core().checklistCapacity = Core().checklistCount = 0;
    // With these flags at 0, every checklist command answers 0 or "".
    Core().checklistValid = Core().checklistHasValues = Core().checklistHasTexts = 0;
}

void PrefillChecklist(int capacity, const std::vector<PrefilledText>& texts) {
    ClearChecklist();
    // Entries from min(texts, capacity) up to capacity stay all zero.
    auto* entries = reinterpret_cast<Entry*>(Allocate(capacity * sizeof(Entry)));
    for (size_t i = 0; i < texts.size() && static_cast<int>(i) < capacity; ++i) {
        const PrefilledText& t = texts[i];
        // Filled entries get -1 values and all-ones extras, so a command that writes them shows up
        // as a change.
        entries[i].a = entries[i].b = entries[i].c = entries[i].d = -1;
        for (uint32_t& x : entries[i].extra) x = 0xFFFFFFFF;
        if (!t.text) continue;
        entries[i].textCapacity = t.capacity;
        // A capacity of 0 still gets a 1-byte buffer, so the text is non-null while textCapacity
        // records 0.
        entries[i].text = Allocate(t.capacity ? t.capacity : 1);
        // Copies at most capacity - 1 bytes; the zeroed buffer keeps the terminator. For example,
        // capacity 4 and "HELLO" store "HEL".
        if (t.capacity) std::strncpy(entries[i].text, t.text, t.capacity - 1);
    }
    Core().checklistEntries = entries;
    Core().checklistCapacity = capacity;
    // The valid, values and texts flags stay at the 0 that ClearChecklist left.
    Core().checklistCount = static_cast<int>(texts.size());
}

ChecklistItem ReadChecklistEntry(int index) {
    ChecklistItem item;
    const Entry* e = EntryAt(index);
    if (!e) return item;
    item.exists = true;
    item.textCapacity = e->textCapacity;
    item.hasText = e->text != nullptr;
    // The length is bounded by textCapacity, or by 1 when that is 0, so the read stays inside the
    // buffer.
    if (e->text) item.text.assign(e->text, strnlen(e->text, e->textCapacity ? e->textCapacity : 1));
    item.a = e->a;
    item.b = e->b;
    item.c = e->c;
    item.d = e->d;
    std::memcpy(item.extra, e->extra, sizeof item.extra);
    return item;
}

// The host's own checklist commands, offered by the command runner: items count from 1.
namespace {
int ChecklistQuantity() { return Core().checklistValid ? Core().checklistCount : 0; }
// Items count from 1. With a count of 3, item 3 maps to index 2, and items 0 and 4 give null.
const Entry* Item(int item) { return item >= 1 && item <= ChecklistQuantity() ? EntryAt(item - 1) : nullptr; }
char* ChecklistString(char* old, int item) {
    // The previous string handed in is released first, and a fresh copy is returned.
    Free(old);
    const Entry* e = Item(item);
    const char* text = e && e->text && Core().checklistHasTexts ? e->text : "";
    const size_t length = std::strlen(text);
    char* s = Allocate(length + 1);
    if (s) std::memcpy(s, text, length + 1);
    return s;
}
// Gives 0 when there is no such item or the values flag is clear.
int ValueA(int item) { const Entry* e = Item(item); return e && Core().checklistHasValues ? e->a : 0; }
int ValueB(int item) { const Entry* e = Item(item); return e && Core().checklistHasValues ? e->b : 0; }
int ValueC(int item) { const Entry* e = Item(item); return e && Core().checklistHasValues ? e->c : 0; }
int ValueD(int item) { const Entry* e = Item(item); return e && Core().checklistHasValues ? e->d : 0; }
} // namespace

const std::vector<BuiltinCommand>& ChecklistCommands() {
    // Each string uses the form that ParseCommandEntry splits. For example, the second is a
    // function with result S and one L parameter.
    static const std::vector<BuiltinCommand> commands = {
        {"CHECKLIST QUANTITY[%L%ChecklistQuantity", reinterpret_cast<void*>(&ChecklistQuantity)},
        {"CHECKLIST STRING$[%SL%ChecklistString%Item", reinterpret_cast<void*>(&ChecklistString)},
        {"CHECKLIST VALUE A[%LL%ChecklistValueA%Item", reinterpret_cast<void*>(&ValueA)},
        {"CHECKLIST VALUE B[%LL%ChecklistValueB%Item", reinterpret_cast<void*>(&ValueB)},
        {"CHECKLIST VALUE C[%LL%ChecklistValueC%Item", reinterpret_cast<void*>(&ValueC)},
        {"CHECKLIST VALUE D[%LL%ChecklistValueD%Item", reinterpret_cast<void*>(&ValueD)},
    };
    return commands;
}

} // namespace StandIn
