// Whole banks: queries, copies into a new memblock or a new file, renumbering and
// swapping. Renumbering and swapping move records, never bytes, and repoint each storage
// object at its new record, so "DELETE BANK" of the new number ends the right bank.
#include <windows.h>

#include <utility>

#include "bank_table.h"
#include "errors.h"
#include "host_link.h"
#include "host_memblocks.h"
#include "storage.h"

using namespace Banks;

namespace {

void ToMemblock(int32_t memblock, const BankRecord& bank, uint32_t start, uint32_t size) {
    HostMemblocks::Make(memblock, static_cast<int32_t>(size));
    if (HostErrorPending()) return;  // the host refused and has said why
    uint8_t* bytes = HostMemblocks::Pointer(memblock);
    if (!bytes && size) throw Except::Exception(false);  // nowhere to copy to: an unknown failure
    CopyBytes(bytes, bank.data + start, size);
}

} // namespace

extern "C" {

// Report and return, without a legal check: an illegal number simply has no bank.
uint32_t BankSize(uint32_t number) {
    const BankRecord* r = FindBank(number);
    if (!r) {
        ReportMissing(number);
        return 0;
    }
    return r->size;
}

uint32_t BankAddress(uint32_t number) {
    const BankRecord* r = FindBank(number);
    if (!r) {
        ReportMissing(number);
        return 0;
    }
    return reinterpret_cast<uint32_t>(r->data);
}

uint32_t BankMemblock(uint32_t number) {
    return Guarded(0u, [&]() -> uint32_t {
        const auto* view = dynamic_cast<const IMemblock*>(ExistsCheck(number).owner);
        return view ? static_cast<uint32_t>(view->GetMemblock()) : 0;
    });
}

char* BankSharedName(char* old, uint32_t number) {
    FreeHostString(old);
    return Guarded(static_cast<char*>(nullptr), [&]() -> char* {
        const auto* shared = dynamic_cast<const IShared*>(ExistsCheck(number).owner);
        return shared ? shared->GetSharedName() : nullptr;
    });
}

void MakeMemblockFromBank(uint32_t memblock, uint32_t number) {
    Guarded([&] {
        LegalCheck(number);
        HostMemblocks::RequireModule();
        const BankRecord& bank = ExistsCheck(number);
        ToMemblock(static_cast<int32_t>(memblock), bank, 0, bank.size);
    });
}

void MakeMemblockFromBankPortion(uint32_t memblock, uint32_t number, uint32_t start, uint32_t size) {
    Guarded([&] {
        const BankRecord& bank = Existing(number);
        HostMemblocks::RequireModule();
        RangeCheck(start, size, bank, number);
        ToMemblock(static_cast<int32_t>(memblock), bank, start, size);
    });
}

void MakeFileFromBank(const char* fileName, uint32_t number) {
    Guarded([&] {
        FilenameCheck(fileName, number);
        LegalCheck(number);
        // An existing file is never touched, even one that another handle holds.
        if (GetFileAttributesA(fileName) != INVALID_FILE_ATTRIBUTES)
            throw Except::Exception(ReportError("File %s already exists", fileName));
        const BankRecord& bank = ExistsCheck(number);
        BankRecord& scratch = RecordOf(0);
        // Created new, sized to the bank; gone from the scratch record when it goes out of scope.
        SharedFileHandler file(scratch, 0, fileName, bank.size, SharedFileHandler::Access::Create);
        CopyBytes(scratch.data, bank.data, bank.size);
    });
}

void RenumberBank(uint32_t source, uint32_t target) {
    Guarded([&] {
        LegalCheck(source);
        LegalCheck(target);
        BankRecord& from = ExistsCheck(source);
        BankRecord& to = FreeCheck(target);
        to = from;
        from.data = nullptr;
        to.owner->record = &to;
        to.owner->number = target;
        pool.ReleaseNumber(source);
        pool.TakeNumber(target);
    });
}

void SwapBanks(uint32_t first, uint32_t second) {
    Guarded([&] {
        LegalCheck(first);
        LegalCheck(second);
        BankRecord& a = ExistsCheck(first);
        BankRecord& b = ExistsCheck(second);
        if (&a == &b) return;
        std::swap(a, b);
        a.owner->record = &a;
        a.owner->number = first;
        b.owner->record = &b;
        b.owner->number = second;
    });
}

} // extern "C"
