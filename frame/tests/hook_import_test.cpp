// HookImportByName against small module images built in memory, one per case, so every
// error code that can arise on this system is reached through the probe's export.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "import_hook.h"

namespace {

using HookFn = int (*)(HMODULE, const char*, const ImportHookEntry*, unsigned, void**, size_t*, unsigned*);

// Two functions with distinct addresses, used as replacement values and, in some cases, as slot
// contents that lie outside user32.
int WINAPI ReplacementA(HWND, LPCSTR, LPCSTR, UINT) { return 1; }
int WINAPI ReplacementB(HWND, LPCSTR, LPCSTR, UINT) { return 2; }
void* const replacementA = reinterpret_cast<void*>(&ReplacementA);
void* const replacementB = reinterpret_cast<void*>(&ReplacementB);

// Real code addresses exported by the user32 already in this process; the fake image's slots hold
// them so they look like genuine imports of that module. GetModuleHandleA does not load it, so the
// result is null if user32 is absent.
void* User32(const char* name) { return reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), name)); }

// One entry of a fake import table; byOrdinal or unreadableName replaces the name record, and name
// is then unused.
struct FakeImport {
    std::string name;
    void* address;
    bool byOrdinal = false;
    bool unreadableName = false;
};

// A module image: DOS and PE headers, import descriptors, name and address tables, in two
// readable pages followed by an unreadable one.
class FakeImage {
public:
    // Commits three zero-filled pages and makes the third inaccessible. It places the DOS header
    // at 0, the NT headers at 0x40 as e_lfanew says, and an import directory at the descriptor
    // array at 0x200. Every other field stays zero, which also leaves an all-zero descriptor after
    // the last one added to end the list.
    FakeImage() {
        base_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, 3 * Page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base_ + 2 * Page, Page, PAGE_NOACCESS, &old);
        auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base_);
        dos->e_magic = IMAGE_DOS_SIGNATURE;
        dos->e_lfanew = 0x40;
        nt()->Signature = IMAGE_NT_SIGNATURE;
        nt()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress = DescriptorsAt;
    }
    ~FakeImage() { VirtualFree(base_, 0, MEM_RELEASE); }
    HMODULE module() const { return reinterpret_cast<HMODULE>(base_); }
    // The headers use the 32-bit layout, matching the 4-byte thunks that AddDescriptor writes.
    IMAGE_NT_HEADERS32* nt() { return reinterpret_cast<IMAGE_NT_HEADERS32*>(base_ + 0x40); }

    // Appends a descriptor after those already added; they are 20 bytes each, so about 25 fit
    // below 0x400. It then lays out the descriptor's name, lookup table and address table from
    // next_, giving each table one extra zeroed entry that ends it. Example: a first call for
    // "KERNEL32.dll" with one import puts the name at 0x400 (13 bytes, rounded to 16), the lookup
    // table at 0x410 and the address table at 0x418, and leaves next_ at 0x420 for the name
    // records.
    void AddDescriptor(const char* dll, const std::vector<FakeImport>& imports) {
        auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base_ + DescriptorsAt) + descriptors_++;
        d->Name = Put(dll, std::strlen(dll) + 1);
        d->OriginalFirstThunk = next_;
        next_ += (imports.size() + 1) * 4;
        d->FirstThunk = next_;
        next_ += (imports.size() + 1) * 4;
        auto* names = reinterpret_cast<DWORD*>(base_ + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<DWORD*>(base_ + d->FirstThunk);
        for (size_t i = 0; i < imports.size(); ++i) {
            const FakeImport& import = imports[i];
            // An ordinal entry sets the high flag with ordinal 7; an unreadable one points at
            // offset 0x2010, inside the no-access third page.
            if (import.byOrdinal)
                names[i] = IMAGE_ORDINAL_FLAG32 | 7;
            else if (import.unreadableName)
                names[i] = 2 * Page + 16;
            else {
                // A by-name record is a two-byte hint, left zero, followed by the null-terminated
                // name.
                std::string record(2, '\0');
                record += import.name;
                names[i] = Put(record.c_str(), record.size() + 1);
            }
            // Storing a pointer in a DWORD only compiles where pointers are 32 bits wide.
            slots[i] = reinterpret_cast<DWORD>(import.address);
        }
    }
    // Reads the address table entry as it is now, so tests see what the probe wrote there.
    void* slot(int descriptor, int index) {
        auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base_ + DescriptorsAt) + descriptor;
        return reinterpret_cast<void**>(base_ + d->FirstThunk)[index];
    }
    // Public so that failure cases can damage the headers directly.
    uint8_t* base_;

private:
    static constexpr DWORD Page = 0x1000, DescriptorsAt = 0x200;
    // Copies the data to next_ and advances next_ to the next multiple of 4 (13 bytes move it by
    // 16), returning the offset, which serves as an RVA.
    DWORD Put(const void* data, size_t size) {
        const DWORD at = next_;
        std::memcpy(base_ + at, data, size);
        next_ += (size + 3) & ~3u;
        return at;
    }
    int descriptors_ = 0;
    // Strings and tables start at 0x400, above the descriptor array.
    DWORD next_ = 0x400;
};

struct Outcome {
    int result;
    unsigned error;
    // The counter the probe writes back; Call presets it to 99.
    size_t hooked;
};

class HookImport : public ::testing::Test {
public:
    // Loads the probe and looks up its export for every test; ASSERT ends the test if either is
    // missing, and TearDown unloads the probe.
    void SetUp() override {
        probe = LoadLibraryA("FrameProbeA.dll");
        ASSERT_NE(probe, nullptr);
        hook = reinterpret_cast<HookFn>(GetProcAddress(probe, "TestHookImportByName"));
        ASSERT_NE(hook, nullptr);
    }
    void TearDown() override { FreeLibrary(probe); }
    // Calls the probe with a counter preset to 99 and an error cell preset to 0; withCount false
    // passes no counter at all.
    Outcome Call(HMODULE module, const char* dll, const std::vector<ImportHookEntry>& entries, void** saved,
                 bool withCount = true) {
        size_t hooked = 99;
        unsigned error = 0;
        int r = hook(module, dll, entries.data(), static_cast<unsigned>(entries.size()), saved,
                     withCount ? &hooked : nullptr, &error);
        return {r, error, hooked};
    }
    HMODULE probe = nullptr;
    HookFn hook = nullptr;
};

// Checks module matching without regard to case: "user32.DLL" selects the USER32.dll descriptor
// and not KERNEL32.dll, which also lists MessageBoxA. The ordinal entry is passed over, and
// "MESSAGEBOXA" matches MessageBoxA. The entry with a null replacement leaves GetDesktopWindow's
// slot as it was, so two slots are hooked and saved receives the user32 addresses they held.
TEST_F(HookImport, ReplacesNamedImportsAndSavesTheOriginals) {
    FakeImage image;
    void* box = User32("MessageBoxA");
    void* beep = User32("MessageBeep");
    void* desktop = User32("GetDesktopWindow");
    image.AddDescriptor("KERNEL32.dll", {{"MessageBoxA", User32("IsWindow")}});
    image.AddDescriptor("USER32.dll", {{"GetDesktopWindow", desktop},
                                       {"", nullptr, true},
                                       {"MessageBoxA", box},
                                       {"MessageBeep", beep}});
    // Preset to a non-null value, so every write the probe makes, including a null, is visible.
    void* saved[3] = {replacementA, replacementA, replacementA};
    Outcome o = Call(image.module(), "user32.DLL",
                     {{"MESSAGEBOXA", replacementA}, {"MessageBeep", replacementB}, {"GetDesktopWindow", nullptr}},
                     saved);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.error, 0u);
    EXPECT_EQ(o.hooked, 2u);
    EXPECT_EQ(saved[0], box);
    EXPECT_EQ(saved[1], beep);
    EXPECT_EQ(saved[2], nullptr) << "a null replacement leaves its slot and saved address alone";
    EXPECT_EQ(image.slot(1, 0), desktop);
    EXPECT_EQ(image.slot(1, 2), replacementA);
    EXPECT_EQ(image.slot(1, 3), replacementB);
    EXPECT_EQ(image.slot(0, 0), User32("IsWindow")) << "only the named module's descriptor is used";
}

// 'm' differs from 'M' in the first character, so no slot matches; the call still succeeds, with
// nothing hooked and the slot untouched.
TEST_F(HookImport, NamesMatchWithAnEqualFirstCharacterIgnoringCaseAfterIt) {
    FakeImage image;
    image.AddDescriptor("user32.dll", {{"MessageBoxA", User32("MessageBoxA")}});
    Outcome o = Call(image.module(), "user32.dll", {{"messageBoxA", replacementA}}, nullptr);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.hooked, 0u);
    EXPECT_EQ(image.slot(0, 0), User32("MessageBoxA"));
}

// The first lookup entry points into the no-access page; the probe passes over it and still hooks
// MessageBoxA without an error.
TEST_F(HookImport, UnreadableNameRecordIsSkipped) {
    FakeImage image;
    image.AddDescriptor("user32.dll", {{"", User32("MessageBeep"), false, true}, {"MessageBoxA", User32("MessageBoxA")}});
    Outcome o = Call(image.module(), "user32.dll", {{"MessageBoxA", replacementA}}, nullptr);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.error, 0u);
    EXPECT_EQ(o.hooked, 1u);
}

// Each case builds and frees its own image inside its lambda, and the loop checks only the result
// and the error code. One code, 487, covers unreadable or unwritable arguments and refused slots,
// while header, loading and repeat problems each have a code of their own.
TEST_F(HookImport, FailuresGiveTheirErrorCodes) {
    struct Case {
        const char* what;
        std::function<Outcome(HookImport&)> run;
        int result;
        unsigned error;  // 0xBEEF: left as it was before the call
    };
    // A string literal lives in read-only data, so cast to a writable pointer it gives an address
    // the probe cannot write to.
    static const char* const readOnly = "x";
    const Case cases[] = {
        {"no entries", [](HookImport& t) { return t.Call(GetModuleHandleA(nullptr), "user32.dll", {}, nullptr); }, 0, 487},
        {"no module name",
         [](HookImport& t) { return t.Call(GetModuleHandleA(nullptr), nullptr, {{"MessageBoxA", replacementA}}, nullptr); },
         0, 487},
        {"entries not readable",
         [](HookImport& t) {
             unsigned e = 0;
             size_t h = 0;
             // Address 16 lies in the unmapped lowest page, so the entry array cannot be read.
             int r = t.hook(GetModuleHandleA(nullptr), "user32.dll", reinterpret_cast<ImportHookEntry*>(16), 1,
                            nullptr, &h, &e);
             return Outcome{r, e, h};
         },
         0, 487},
        {"saved addresses not writable",
         [](HookImport& t) {
             return t.Call(GetModuleHandleA(nullptr), "user32.dll", {{"MessageBoxA", replacementA}},
                           reinterpret_cast<void**>(const_cast<char*>(readOnly)));
         },
         0, 487},
        {"counter not writable",
         [](HookImport& t) {
             unsigned e = 0;
             ImportHookEntry entry{"MessageBoxA", replacementA};
             int r = t.hook(GetModuleHandleA(nullptr), "user32.dll", &entry, 1, nullptr,
                            reinterpret_cast<size_t*>(const_cast<char*>(readOnly)), &e);
             return Outcome{r, e, 0};
         },
         0, 487},
        {"null module", [](HookImport& t) { return t.Call(nullptr, "user32.dll", {{"MessageBoxA", replacementA}}, nullptr); }, 0, 87},
        {"no MZ",
         [](HookImport& t) {
             FakeImage image;
             // Spoils the DOS signature's first byte.
             image.base_[0] = 'Z';
             return t.Call(image.module(), "user32.dll", {{"MessageBoxA", replacementA}}, nullptr);
         },
         0, 193},
        {"no PE",
         [](HookImport& t) {
             FakeImage image;
             // 0x14550 keeps the low two bytes of the PE signature but makes the third byte
             // nonzero.
             image.nt()->Signature = 0x4550 + 0x10000;
             return t.Call(image.module(), "user32.dll", {{"MessageBoxA", replacementA}}, nullptr);
         },
         0, 191},
        {"no import directory",
         [](HookImport& t) {
             FakeImage image;
             // A zero RVA means the image has no import directory.
             image.nt()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress = 0;
             return t.Call(image.module(), "user32.dll", {{"MessageBoxA", replacementA}}, nullptr);
         },
         0, 0xBEEF},
        {"module not imported",
         [](HookImport& t) {
             FakeImage image;
             // Only a gdi32.dll descriptor exists, so the search for user32.dll finds nothing.
             image.AddDescriptor("gdi32.dll", {{"MessageBoxA", User32("MessageBoxA")}});
             return t.Call(image.module(), "user32.dll", {{"MessageBoxA", replacementA}}, nullptr);
         },
         0, 0xBEEF},
        {"imported module not loaded",
         [](HookImport& t) {
             FakeImage image;
             // The descriptor names a module that is not loaded in this process.
             image.AddDescriptor("nosuchmodule.dll", {{"MessageBoxA", User32("MessageBoxA")}});
             return t.Call(image.module(), "nosuchmodule.dll", {{"MessageBoxA", replacementA}}, nullptr);
         },
         0, 1428},
        {"slot already holds the replacement",
         [](HookImport& t) {
             FakeImage image;
             // The slot already holds replacementA, the very value being installed.
             image.AddDescriptor("user32.dll", {{"MessageBoxA", replacementA}});
             return t.Call(image.module(), "user32.dll", {{"MessageBoxA", replacementA}}, nullptr);
         },
         0, 1247},
        {"slot does not hold code",
         [](HookImport& t) {
             FakeImage image;
             // 16 is not a code address inside any module.
             image.AddDescriptor("user32.dll", {{"MessageBoxA", reinterpret_cast<void*>(16)}});
             return t.Call(image.module(), "user32.dll", {{"MessageBoxA", replacementA}}, nullptr);
         },
         0, 487},
        {"slot already redirected below the imported module",
         [](HookImport& t) {
             FakeImage image;
             // The slot holds replacementB, outside user32, and a saved cell is given, so the
             // probe refuses it; RedirectedSlotIsTakenWhenNothingIsSaved shows the same slot
             // accepted when saved is null.
             image.AddDescriptor("user32.dll", {{"MessageBoxA", replacementB}});
             void* saved = nullptr;
             return t.Call(image.module(), "user32.dll", {{"MessageBoxA", replacementA}}, &saved);
         },
         0, 487},
        {"two slots of one name saved with different addresses",
         [](HookImport& t) {
             FakeImage image;
             // Two slots named MessageBoxA hold different user32 addresses but would share one
             // saved cell.
             image.AddDescriptor("user32.dll", {{"MessageBoxA", User32("MessageBoxA")}, {"MessageBoxA", User32("MessageBeep")}});
             void* saved = nullptr;
             return t.Call(image.module(), "user32.dll", {{"MessageBoxA", replacementA}}, &saved);
         },
         0, 487},
    };
    for (const Case& c : cases) {
        // Names the current case in any failure message.
        SCOPED_TRACE(c.what);
        Outcome o = c.run(*this);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.error, c.error);
    }
}

// With saved null, the slot's address need not lie inside user32, and the slot is hooked.
TEST_F(HookImport, RedirectedSlotIsTakenWhenNothingIsSaved) {
    FakeImage image;
    image.AddDescriptor("user32.dll", {{"MessageBoxA", replacementB}});
    Outcome o = Call(image.module(), "user32.dll", {{"MessageBoxA", replacementA}}, nullptr);
    EXPECT_EQ(o.result, 1);
    EXPECT_EQ(o.hooked, 1u);
    EXPECT_EQ(image.slot(0, 0), replacementA);
}

} // namespace
