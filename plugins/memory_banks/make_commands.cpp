// Making, mapping and deleting banks: a number goes from free or reserved to in use only
// when its bank is complete. Until then the new storage object belongs to the command,
// which releases it when a later step raises.
#include <cstring>
#include <memory>

#include "bank_table.h"
#include "errors.h"
#include "host_link.h"
#include "host_memblocks.h"
#include "storage.h"

using namespace Banks;

namespace {

// The bank is complete: the record owns its object from now on.
template <class T> void Complete(std::unique_ptr<T>& owner, uint32_t number) {
    owner.release();
    Take(number);
}

std::unique_ptr<MemoryHandler> HeapBank(BankRecord& record, uint32_t number, uint32_t size, bool zeroed) {
    return std::make_unique<MemoryHandler>(record, number, size, zeroed);
}

void FromBank(uint32_t target, uint32_t source, bool portion, uint32_t start, uint32_t size) {
    LegalCheck(target);
    LegalCheck(source);
    BankRecord& from = ExistsCheck(source);
    BankRecord& to = FreeCheck(target);
    if (!portion) size = from.size;
    else RangeCheck(start, size, from, source);
    auto bank = HeapBank(to, target, size, false);
    CopyBytes(to.data, from.data + start, size);
    Complete(bank, target);
}

void FromMemblock(uint32_t number, int32_t memblock, bool portion, uint32_t start, uint32_t size) {
    LegalCheck(number);
    BankRecord& record = FreeCheck(number);
    HostMemblocks::RequireModule();
    const uint32_t memblockSize = static_cast<uint32_t>(HostMemblocks::Size(memblock));
    if (HostErrorPending()) {
        // The host has reported why; the number stays out of the pool without a bank.
        Take(number);
        return;
    }
    if (!portion) size = memblockSize;
    else if (!FitsIn(start, size, memblockSize))
        throw Except::Exception(ReportError("Range specified extends beyond the end of memblock %d", memblock));
    auto bank = HeapBank(record, number, size, false);
    const uint8_t* bytes = HostMemblocks::Pointer(memblock);
    if (!bytes && size) throw Except::Exception(false);  // nothing to copy from: an unknown failure
    CopyBytes(record.data, bytes + start, size);
    Complete(bank, number);
}

void FromFile(uint32_t number, const char* fileName, bool portion, uint32_t start, uint32_t size) {
    FilenameCheck(fileName, number);
    LegalCheck(number);
    BankRecord& scratch = RecordOf(0);
    BankRecord& record = FreeCheck(number);
    // The host's translation gets a buffer of fixed size; a longer name cannot be opened.
    const size_t length = std::strlen(fileName);
    if (length >= Host::FileNameBufferSize)
        throw Except::Exception(ReportError("Unable to open file %s for bank %d", fileName, 0));
    char translated[Host::FileNameBufferSize];
    std::memcpy(translated, fileName, length + 1);
    if (Host::CoreData* core = GetCoreData())
        if (core->translateFileName) core->translateFileName(translated);
    translated[sizeof translated - 1] = '\0';
    // Read only: loading a bank neither creates nor changes the file.
    SharedFileHandler file(scratch, 0, translated, 0, SharedFileHandler::Access::Load);
    if (!portion) size = scratch.size;
    else if (!FitsIn(start, size, scratch.size))
        throw Except::Exception(ReportError("Range specified extends beyond the end of file %s", fileName));
    auto bank = HeapBank(record, number, size, false);
    CopyBytes(record.data, scratch.data + start, size);
    Complete(bank, number);
}

void MapFile(const char* fileName, uint32_t number, uint32_t minimumSize) {
    FilenameCheck(fileName, number);
    LegalCheck(number);
    BankRecord& record = FreeCheck(number);
    auto bank = std::make_unique<SharedFileHandler>(record, number, fileName, minimumSize, SharedFileHandler::Access::Share);
    Complete(bank, number);
}

} // namespace

extern "C" {

void MakeBank(uint32_t number, uint32_t size) {
    Guarded([&] {
        LegalCheck(number);
        auto bank = HeapBank(FreeCheck(number), number, size, true);
        Complete(bank, number);
    });
}

void MakeBankFromBank(uint32_t target, uint32_t source) { Guarded([&] { FromBank(target, source, false, 0, 0); }); }
void MakeBankFromBankPortion(uint32_t target, uint32_t source, uint32_t start, uint32_t size) {
    Guarded([&] { FromBank(target, source, true, start, size); });
}

void MakeBankFromMemblock(uint32_t number, uint32_t memblock) {
    Guarded([&] { FromMemblock(number, static_cast<int32_t>(memblock), false, 0, 0); });
}
void MakeBankFromMemblockPortion(uint32_t number, uint32_t memblock, uint32_t start, uint32_t size) {
    Guarded([&] { FromMemblock(number, static_cast<int32_t>(memblock), true, start, size); });
}

void MakeBankFromFile(uint32_t number, const char* fileName) { Guarded([&] { FromFile(number, fileName, false, 0, 0); }); }
void MakeBankFromFilePortion(uint32_t number, const char* fileName, uint32_t start, uint32_t size) {
    Guarded([&] { FromFile(number, fileName, true, start, size); });
}

void MapSharedMemToBank(const char* sharedName, uint32_t number, uint32_t size) {
    Guarded([&] {
        LegalCheck(number);
        BankRecord& record = FreeCheck(number);
        auto bank = std::make_unique<SharedMemHandler>(record, number, sharedName, size);
        Complete(bank, number);
    });
}

void MapFileToBank(const char* fileName, uint32_t number) { Guarded([&] { MapFile(fileName, number, 0); }); }
void MapFileToBankMinimum(const char* fileName, uint32_t number, uint32_t minimumSize) {
    Guarded([&] { MapFile(fileName, number, minimumSize); });
}

void MapMemblockToBank(uint32_t memblock, uint32_t number) {
    Guarded([&] {
        LegalCheck(number);
        HostMemblocks::RequireModule();
        if (!HostMemblocks::Exist(static_cast<int32_t>(memblock))) {
            SetHostErrorCode(5103);  // the host's own text says the memblock does not exist
            return;
        }
        BankRecord& record = FreeCheck(number);
        auto bank = std::make_unique<MemblockHandler>(record, number, static_cast<int32_t>(memblock));
        // Without an address from the host there is no bank, but the number is taken.
        if (!record.data) bank.reset();
        Complete(bank, number);
    });
}

// The bytes stay the program's: never tested, copied or freed here.
void MapMemPtrToBank(uint32_t pointer, uint32_t number, uint32_t size) {
    Guarded([&] {
        LegalCheck(number);
        BankRecord& record = FreeCheck(number);
        std::unique_ptr<MemoryPtrHandler> bank;
        if (pointer) bank = std::make_unique<MemoryPtrHandler>(record, number, reinterpret_cast<void*>(pointer), size);
        Complete(bank, number);
    });
}

} // extern "C"
