/*
 * Redirects functions that a loaded 32-bit module imports by name, by rewriting slots of its
 * import address table. HookImportByName checks its arguments and the PE headers and finds the
 * descriptor that names the imported module. It then walks that descriptor's name table and
 * address table in step, writing each matching entry's replacement into its slot while that region
 * is writable. Outcomes reach the caller through the return value and the thread's last error.
 */
#include "import_hook.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr uintptr_t TwoGigabytes = 0x80000000u;
constexpr size_t NameRecordSize = 264;  // hint word and a name of up to 261 characters

// Returns false, so each failure is one return statement made after the last error is set.
bool Fail(DWORD error) {
    SetLastErrorEx(error, 1);
    return false;
}

bool IsNtFamily() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// An equal first character (exact), then the whole name without regard to case.
const ImportHookEntry* FindEntry(const ImportHookEntry* entries, size_t count, const char* name, size_t* index) {
    // The first match in array order wins and its position goes out through index, so a later
    // duplicate name is never used.
    for (size_t i = 0; i < count; ++i) {
        const char* wanted = entries[i].name;
        if (wanted && wanted[0] == name[0] && lstrcmpiA(wanted, name) == 0) {
            *index = i;
            return &entries[i];
        }
    }
    return nullptr;
}

} // namespace

bool HookImportByName(HINSTANCE__* module, const char* importedModule, const ImportHookEntry* entries,
                      size_t count, void** savedAddresses, size_t* hookedCount) {
    // An empty or overflowing count is refused before count * sizeof is computed; hookedCount is
    // zeroed only once these checks pass.
    if (count == 0 || count > SIZE_MAX / sizeof *entries || !importedModule ||
        IsBadReadPtr(entries, count * sizeof *entries) ||
        (savedAddresses && IsBadWritePtr(savedAddresses, count * sizeof *savedAddresses)) ||
        (hookedCount && IsBadWritePtr(hookedCount, sizeof *hookedCount)))
        return Fail(ERROR_INVALID_ADDRESS);
    const auto base = reinterpret_cast<uintptr_t>(module);
    if (!IsNtFamily() && base >= TwoGigabytes) return Fail(ERROR_INVALID_HANDLE);
    if (hookedCount) *hookedCount = 0;

    if (!module || !importedModule) return Fail(ERROR_INVALID_PARAMETER);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    if (IsBadReadPtr(dos, 64) || dos->e_magic != IMAGE_DOS_SIGNATURE) return Fail(ERROR_BAD_EXE_FORMAT);
    // The 32-bit header layout is read, which matches the DWORD slots written below.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
    if (IsBadReadPtr(nt, sizeof *nt) || nt->Signature != IMAGE_NT_SIGNATURE) return Fail(ERROR_INVALID_EXE_SIGNATURE);
    const DWORD importRva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress;
    if (importRva == 0) return false;

    const IMAGE_IMPORT_DESCRIPTOR* descriptor = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + importRva);
    for (;; ++descriptor) {
        // A damaged table ends the walk instead of faulting.
        if (IsBadReadPtr(descriptor, sizeof *descriptor)) return Fail(ERROR_INVALID_ADDRESS);
        if (descriptor->Name == 0) return false;
        const char* name = reinterpret_cast<const char*>(base + descriptor->Name);
        // A name that cannot be read within MAX_PATH characters is passed over rather than failing
        // the walk.
        if (!IsBadStringPtrA(name, MAX_PATH) && lstrcmpiA(name, importedModule) == 0) break;
    }

    // The imported module must already be loaded; its base bounds the check on saved addresses.
    HMODULE imported = GetModuleHandleA(importedModule);
    if (!imported) return Fail(ERROR_HOOK_NEEDS_HMOD);
    const auto importedBase = reinterpret_cast<uintptr_t>(imported);
    // Cleared here, so a nonzero saved entry later in this call can only come from an earlier slot
    // for the same entry.
    if (savedAddresses) std::memset(savedAddresses, 0, count * sizeof *savedAddresses);

    if (descriptor->OriginalFirstThunk == 0) {
        SetLastError(0);
        return true;
    }
    auto* nameEntry = reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + descriptor->OriginalFirstThunk);
    auto* slot = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + descriptor->FirstThunk);
    for (; !IsBadReadPtr(nameEntry, sizeof *nameEntry) && nameEntry->u1.AddressOfData != 0 &&
           !IsBadReadPtr(slot, sizeof *slot);
         ++nameEntry, ++slot) {
        if (IMAGE_SNAP_BY_ORDINAL32(nameEntry->u1.Ordinal)) continue;
        const auto* record = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + nameEntry->u1.AddressOfData);
        if (IsBadReadPtr(record, NameRecordSize)) {
            SetLastErrorEx(ERROR_INVALID_ADDRESS, 1);
            continue;
        }
        const char* functionName = reinterpret_cast<const char*>(record->Name);
        // Name follows the 2-byte hint, so 262 bytes are searched: a 261-character name has its
        // terminator at offset 261 and is matched, and a longer one is skipped.
        const bool terminated = std::memchr(functionName, 0, NameRecordSize - 2) != nullptr;
        size_t index = 0;
        const ImportHookEntry* entry =
            terminated && functionName[0] ? FindEntry(entries, count, functionName, &index) : nullptr;
        if (!entry || !entry->replacement) continue;

        MEMORY_BASIC_INFORMATION region{};
        VirtualQuery(slot, &region, sizeof region);
        DWORD oldProtection = 0;
        VirtualProtect(region.BaseAddress, region.RegionSize, PAGE_READWRITE, &oldProtection);
        void* current = reinterpret_cast<void*>(slot->u1.Function);
        // Failing here leaves the slots replaced earlier in this call still replaced and counted.
        if (current == entry->replacement) return Fail(ERROR_ALREADY_INITIALIZED);
        if (IsBadCodePtr(reinterpret_cast<FARPROC>(current))) return Fail(ERROR_INVALID_ADDRESS);
        if (savedAddresses) {
            const auto at = reinterpret_cast<uintptr_t>(current);
            // Below the imported module: the slot was already redirected elsewhere.
            if (at < importedBase && importedBase < TwoGigabytes) return Fail(ERROR_INVALID_ADDRESS);
            void* saved = savedAddresses[index];
            // For a function imported through two slots, the second slot may hold what the first
            // held, or the replacement; anything else fails.
            if (saved && saved != current && saved != entry->replacement) return Fail(ERROR_INVALID_ADDRESS);
            savedAddresses[index] = current;
        }
        slot->u1.Function = reinterpret_cast<DWORD>(entry->replacement);
        if (hookedCount) ++*hookedCount;
        DWORD ignored = 0;
        VirtualProtect(region.BaseAddress, region.RegionSize, oldProtection, &ignored);
    }
    SetLastError(0);
    return true;
}
