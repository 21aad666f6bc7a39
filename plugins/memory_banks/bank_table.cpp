// The bank table and number pool, the common checks, "BANK EXIST", "DELETE BANK", the
// reservation commands and the plug-in's dependency list.
#include "bank_table.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "entry.h"
#include "errors.h"
#include "host_link.h"
#include "pool_commands.h"
#include "storage.h"

namespace Banks {

BankRecord* blocks[BlockCount] asm("_BankBlocks");
// 131072 is in the pool although no bank can have it.
NumberPool pool(HighestBank + 1);

BankRecord& RecordOf(uint32_t number) {
    BankRecord*& block = blocks[BlockOf(number)];
    if (!block) {
        block = static_cast<BankRecord*>(std::calloc(BlockSize, sizeof(BankRecord)));
        if (!block) throw std::bad_alloc();
    }
    return block[SlotOf(number)];
}

bool ReportIllegal(uint32_t number) { return ReportError("%s %d is illegal", "Bank", number); }
bool ReportMissing(uint32_t number) { return ReportError("%s %d does not exist", "Bank", number); }
bool ReportExisting(uint32_t number) { return ReportError("%s %d already exists", "Bank", number); }
bool ReportOutsideRange(uint32_t number) {
    return ReportError("%s position outside range in bank %d", "Bank", number);
}

void LegalCheck(uint32_t number) {
    if (!IsLegal(number)) throw Except::Exception(ReportIllegal(number));
}

BankRecord& ExistsCheck(uint32_t number) {
    BankRecord* r = FindBank(number);
    if (!r) throw Except::Exception(ReportMissing(number));
    return *r;
}

BankRecord& FreeCheck(uint32_t number) {
    BankRecord& r = RecordOf(number);
    if (r.data) throw Except::Exception(ReportExisting(number));
    return r;
}

void RangeCheck(uint32_t start, uint64_t size, const BankRecord& bank, uint32_t number) {
    if (!FitsIn(start, size, bank.size)) throw Except::Exception(ReportOutsideRange(number));
}

BankRecord& Existing(uint32_t number) {
    LegalCheck(number);
    return ExistsCheck(number);
}

void FilenameCheck(const char* name, uint32_t number) {
    if (!name || !*name) throw Except::Exception(ReportError("Cannot use empty filename for bank %d", number));
}

void Take(uint32_t number) { pool.TakeNumber(number); }

void CopyBytes(void* target, const void* source, uint32_t size) {
    struct Copy {
        void* target;
        const void* source;
        uint32_t size;
    } copy{target, source, size};
    auto run = [](void* p) {
        auto* c = static_cast<Copy*>(p);
        std::memmove(c->target, c->source, c->size);
    };
    if (!RunGuarded(run, &copy)) throw Except::Exception(false);
}

namespace {

// The pool's release command asks the library of that file name, as a program holding
// several plug-ins would find this one.
ModuleRecord ownLibrary("BrenvikUtil_01.dll");
BoundFunction<uint32_t(uint32_t)> bankExists(ownLibrary, "BankExists");

const char* const dependencyNames[] = {"DBProMemblocksDebug.dll"};

} // namespace

} // namespace Banks

const DependencyList PluginDependencies{Banks::dependencyNames, 1};

using namespace Banks;

DEFINE_NUMBER_POOL_COMMANDS(Bank, pool, bankExists)

extern "C" {

uint32_t BankExists(uint32_t number) { return FindBank(number) ? 1 : 0; }

// Reports and returns: no legal check, since an illegal number simply has no bank.
void DeleteBank(uint32_t number) {
    BankRecord* r = FindBank(number);
    if (!r) {
        ReportMissing(number);
        return;
    }
    delete r->owner;
    r->owner = nullptr;
    pool.ReleaseNumber(number);
}

} // extern "C"
