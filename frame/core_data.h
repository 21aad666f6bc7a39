// The host's core data record, as far as the plug-ins read or write it.
// The host owns the record for the whole run; only these byte offsets are relied on.
#pragma once
#include <cstddef>
#include <cstdint>

struct IDirect3DSurface9;

namespace Host {

// Called with the address of a string pointer: size 0 frees the string held there,
// a larger size stores a new buffer of that many bytes there.
using StringAllocator = void (*)(char** string, uint32_t size);
// Rewrites a file name (in a writable buffer of FileNameBufferSize bytes) before it is opened.
using FileNameTranslator = void (*)(char* name);
constexpr size_t FileNameBufferSize = 780;

// The host error code is the first word of the error record.
struct ErrorRecord {
    int32_t code;
};

#pragma pack(push, 1)
struct CoreData {
    StringAllocator createDeleteString;   // 0
    uint8_t pad4[8];
    FileNameTranslator translateFileName; // 12
    uint8_t pad16[28];
    ErrorRecord* errorRecord;             // 44
    uint8_t pad48[16];
    void* imageModule;                    // 64
    uint8_t pad68[16];
    void* memblockModule;                 // 84
    void* bitmapModule;                   // 88
    uint8_t pad92[8];
    void* objectModule;                   // 100
    void* cameraModule;                   // 104
    uint8_t pad108[20];
    void* vectorModule;                   // 128
    uint8_t pad132[137];
    uint8_t memblocksPresent;             // 269
    uint8_t pad270[43];
    char unpackFolder[260];               // 313
    uint8_t pad573[15];
    uint8_t* programCode;                 // 588
    uint8_t pad592[8];
    void* mainWindow;                     // 600 (HWND)
    uint8_t pad604[136];
    int32_t drawingTargetMarker;          // 740
    uint8_t pad744[4];
    IDirect3DSurface9* drawingSurface;    // 748
    uint8_t pad752[28];
    int32_t cursorColumn;                 // 780
    int32_t cursorRow;                    // 784
    uint8_t pad788[24];
    int32_t currentCamera;                // 812
    uint8_t pad816[16];
    uint8_t checklistValid;               // 832
    uint8_t checklistHasValues;           // 833
    uint8_t checklistHasTexts;            // 834
    uint8_t pad835;
    int32_t checklistCount;               // 836
    int32_t checklistCapacity;            // 840
    void* checklistEntries;               // 844
    uint8_t pad848[176];
};
#pragma pack(pop)

static_assert(offsetof(CoreData, translateFileName) == 12, "layout");
static_assert(offsetof(CoreData, errorRecord) == 44, "layout");
static_assert(offsetof(CoreData, imageModule) == 64, "layout");
static_assert(offsetof(CoreData, memblockModule) == 84, "layout");
static_assert(offsetof(CoreData, bitmapModule) == 88, "layout");
static_assert(offsetof(CoreData, objectModule) == 100, "layout");
static_assert(offsetof(CoreData, cameraModule) == 104, "layout");
static_assert(offsetof(CoreData, vectorModule) == 128, "layout");
static_assert(offsetof(CoreData, memblocksPresent) == 269, "layout");
static_assert(offsetof(CoreData, unpackFolder) == 313, "layout");
static_assert(offsetof(CoreData, programCode) == 588, "layout");
static_assert(offsetof(CoreData, mainWindow) == 600, "layout");
static_assert(offsetof(CoreData, drawingTargetMarker) == 740, "layout");
static_assert(offsetof(CoreData, drawingSurface) == 748, "layout");
static_assert(offsetof(CoreData, cursorColumn) == 780, "layout");
static_assert(offsetof(CoreData, cursorRow) == 784, "layout");
static_assert(offsetof(CoreData, currentCamera) == 812, "layout");
static_assert(offsetof(CoreData, checklistValid) == 832, "layout");
static_assert(offsetof(CoreData, checklistCount) == 836, "layout");
static_assert(offsetof(CoreData, checklistCapacity) == 840, "layout");
static_assert(offsetof(CoreData, checklistEntries) == 844, "layout");
static_assert(sizeof(CoreData) == 1024, "layout");

// DBProCore.dll's exports (no arguments, 32-bit unsigned result each).
constexpr const char CoreModuleName[] = "DBProCore.dll";
constexpr const char GetGlobPtrName[] = "?GetGlobPtr@@YAKXZ";
constexpr const char CloseDisplayName[] = "?CloseDisplay@@YAKXZ";
constexpr const char QuitName[] = "?Quit@@YAKXZ";

} // namespace Host
