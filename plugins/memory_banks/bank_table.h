// The bank table: 128 blocks of 1024 records, a block allocated on first use and kept;
// the number pool; and the checks every bank command starts with.
#pragma once
#include <cstdint>

#include "bank_logic.h"
#include "number_pool.h"

namespace Banks {

class Memory;

struct BankRecord {
    uint8_t* data;   // null: no bank
    uint8_t* end;    // data + size
    uint32_t size;
    Memory* owner;   // the storage object that filled the record
};

// Named for the typed accesses' fast paths in assembly.
extern BankRecord* blocks[BlockCount] asm("_BankBlocks");
extern NumberPool pool;

// The record of a number, or null when its block was never used or the number is above
// the table. Number 0 is the scratch record.
inline BankRecord* FindRecord(uint32_t number) {
    if (number > HighestBank) return nullptr;
    BankRecord* block = blocks[BlockOf(number)];
    return block ? block + SlotOf(number) : nullptr;
}

// The record of an existing bank, or null.
inline BankRecord* FindBank(uint32_t number) {
    BankRecord* r = FindRecord(number);
    return r && r->data ? r : nullptr;
}

// The record of a number up to HighestBank, allocating its block when it is missing;
// throws std::bad_alloc when that cannot be had.
BankRecord& RecordOf(uint32_t number);

// The reports of the bank commands. Each returns false, for Except::Exception.
bool ReportIllegal(uint32_t number);
bool ReportMissing(uint32_t number);
bool ReportExisting(uint32_t number);
bool ReportOutsideRange(uint32_t number);

// The common steps of the guarded commands: each reports and throws Except::Exception.
void LegalCheck(uint32_t number);
BankRecord& ExistsCheck(uint32_t number);
BankRecord& FreeCheck(uint32_t number);  // allocates the number's block when missing
void RangeCheck(uint32_t start, uint64_t size, const BankRecord& bank, uint32_t number);
// The record of an existing legal bank: legal check, then exists check.
BankRecord& Existing(uint32_t number);
void FilenameCheck(const char* name, uint32_t number);

// Takes the number out of the pool once its bank is complete.
void Take(uint32_t number);

// A copy of bytes that may fault (a mapped file cut short by another process, an address
// the program gave): the fault is reported like any other ("Unknown exception
// occurred") but leaves through Except::Exception, so the storage objects being made
// are released on the way out.
void CopyBytes(void* target, const void* source, uint32_t size);

} // namespace Banks
