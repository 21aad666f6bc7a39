// The storage kinds: what each makes when a bank is made and gives back when it ends.
// A constructor that fails releases what it had opened before it throws, so a bank that
// was not completed leaves nothing behind.
#include "storage.h"

#include <windows.h>

#include <cstdlib>
#include <new>

#include "errors.h"
#include "host_link.h"
#include "host_memblocks.h"

namespace Banks {

namespace {

char* CopyName(const char* text) {
    char* name = MakeHostString(text);
    if (!name) throw std::bad_alloc();
    return name;
}

void CloseOpen(void*& handle) {
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
}

} // namespace

void Memory::Fill(void* data, uint32_t size) {
    record->data = static_cast<uint8_t*>(data);
    record->end = record->data + size;
    record->size = size;
    record->owner = this;
}

MemoryHandler::MemoryHandler(BankRecord& record, uint32_t number, uint32_t size, bool zeroed) : Memory(record, number) {
    // Size 0 still gets an address of its own, so the bank exists.
    const size_t bytes = size ? size : 1;
    void* data = zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
    if (!data) throw std::bad_alloc();
    Fill(data, size);
}

MemoryHandler::~MemoryHandler() { std::free(record->data); }

MemoryPtrHandler::MemoryPtrHandler(BankRecord& record, uint32_t number, void* data, uint32_t size)
    : Memory(record, number) {
    if (data) Fill(data, size);
}

MemblockHandler::MemblockHandler(BankRecord& record, uint32_t number, int32_t memblock)
    : Memory(record, number), memblock(memblock) {
    const uint32_t size = static_cast<uint32_t>(HostMemblocks::Size(memblock));
    if (uint8_t* data = HostMemblocks::Pointer(memblock)) Fill(data, size);
}

SharedMemHandler::SharedMemHandler(BankRecord& record, uint32_t number, const char* sharedName, uint32_t size)
    : Memory(record, number) {
    try {
        name = CopyName(sharedName);
        // An object of that name that exists already is opened instead, at its own size.
        mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
        if (!mapping) {
            const DWORD code = GetLastError();
            throw Except::Exception(ReportError("%s", SharedMemoryErrorText(code, name).c_str()));
        }
        void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
        if (!view) throw Except::Exception(ReportError("Unable to create shared memory for bank %d", number));
        // The bank is the whole object: whole pages, however small the size asked for.
        MEMORY_BASIC_INFORMATION region{};
        VirtualQuery(view, &region, sizeof region);
        Fill(view, static_cast<uint32_t>(region.RegionSize));
    } catch (...) {
        FreeHostString(name);
        CloseOpen(mapping);
        throw;
    }
}

SharedMemHandler::~SharedMemHandler() {
    if (record->data) UnmapViewOfFile(record->data);
    FreeHostString(name);
    CloseOpen(mapping);
}

char* SharedMemHandler::GetSharedName() const { return MakeHostString(name); }

SharedFileHandler::SharedFileHandler(BankRecord& record, uint32_t number, const char* fileName, uint32_t minimumSize,
                                     Access access)
    : Memory(record, number) {
    const bool writable = access != Access::Load;
    try {
        name = CopyName(fileName);
        const DWORD disposition = access == Access::Share ? OPEN_ALWAYS : access == Access::Load ? OPEN_EXISTING : CREATE_NEW;
        file = CreateFileA(name, writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            file = nullptr;
            if (access == Access::Create && (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS))
                throw Except::Exception(ReportError("File %s already exists", name));
            throw Except::Exception(ReportError("Unable to open file %s for bank %d", name, number));
        }
        // Sizes are compared in 64 bits: a file of 4 GB or more cannot be a bank, and the
        // end of a file is only ever moved outwards.
        LARGE_INTEGER fileSize{};
        if (!GetFileSizeEx(file, &fileSize) || fileSize.QuadPart > 0xFFFFFFFFLL)
            throw Except::Exception(ReportError("Unable to create shared memory for bank %d", number));
        uint32_t size = static_cast<uint32_t>(fileSize.QuadPart);
        if (writable && size < minimumSize) {
            LARGE_INTEGER end;
            end.QuadPart = minimumSize;
            // A failed seek followed by SetEndOfFile would cut the file where the pointer is.
            if (!SetFilePointerEx(file, end, nullptr, FILE_BEGIN) || !SetEndOfFile(file))
                throw Except::Exception(ReportError("Unable to create shared memory for bank %d", number));
            size = minimumSize;
        }
        if (size == 0) throw Except::Exception(ReportError("Unable to create bank %d with zero size", number));
        mapping = CreateFileMappingA(file, nullptr, writable ? PAGE_READWRITE : PAGE_READONLY, 0, 0, nullptr);
        void* view = mapping ? MapViewOfFile(mapping, writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, size) : nullptr;
        if (!view) throw Except::Exception(ReportError("Unable to create shared memory for bank %d", number));
        Fill(view, size);
    } catch (...) {
        FreeHostString(name);
        CloseOpen(mapping);
        CloseOpen(file);
        throw;
    }
}

SharedFileHandler::~SharedFileHandler() {
    if (record->data) UnmapViewOfFile(record->data);
    FreeHostString(name);
    CloseOpen(mapping);
    CloseOpen(file);
}

char* SharedFileHandler::GetSharedName() const { return MakeHostString(name); }

} // namespace Banks
