// Typed reads and writes at a byte position, as checked routines: each export's fast path
// (typed_access.S) comes here with its arguments whenever a check does not pass, and the
// checks are made again with the reports. A failure reports and returns, with no
// allocation, no exception handling and no guard.
#include <cstddef>
#include <cstring>

#include "bank_table.h"
#include "errors.h"

using namespace Banks;

// What the fast paths take for granted.
static_assert(sizeof(BankRecord) == 16 && offsetof(BankRecord, data) == 0 && offsetof(BankRecord, size) == 8, "record");
static_assert(BlockSize == 1024 && HighestBank == 131071, "table");

namespace {

// The address of Width bytes at position, or null after reporting why there is none.
template <uint32_t Width> uint8_t* Place(uint32_t bank, uint32_t position) {
    if (!IsLegal(bank)) return ReportIllegal(bank), nullptr;
    BankRecord* r = FindBank(bank);
    if (!r) return ReportMissing(bank), nullptr;
    if (!FitsIn(position, Width, r->size)) return ReportOutsideRange(bank), nullptr;
    return r->data + position;
}

template <class T> void Store(uint32_t bank, uint32_t position, T value) {
    if (uint8_t* p = Place<sizeof(T)>(bank, position)) std::memcpy(p, &value, sizeof value);
}

template <class T> T Load(uint32_t bank, uint32_t position) {
    T value{};
    if (const uint8_t* p = Place<sizeof(T)>(bank, position)) std::memcpy(&value, p, sizeof value);
    return value;
}

} // namespace

extern "C" {

void WriteBankBooleanChecked(uint32_t bank, uint32_t position, uint32_t value) { Store<uint8_t>(bank, position, value != 0); }
void WriteBankByteChecked(uint32_t bank, uint32_t position, uint32_t value) { Store<uint8_t>(bank, position, uint8_t(value)); }
void WriteBankWordChecked(uint32_t bank, uint32_t position, uint32_t value) { Store<uint16_t>(bank, position, uint16_t(value)); }
void WriteBankDwordChecked(uint32_t bank, uint32_t position, uint32_t value) { Store<uint32_t>(bank, position, value); }
void WriteBankDoubleIntegerChecked(uint32_t bank, uint32_t position, uint64_t value) { Store<uint64_t>(bank, position, value); }

uint32_t ReadBankBooleanChecked(uint32_t bank, uint32_t position) { return Load<uint8_t>(bank, position) != 0; }
uint32_t ReadBankByteChecked(uint32_t bank, uint32_t position) { return Load<uint8_t>(bank, position); }
uint32_t ReadBankWordChecked(uint32_t bank, uint32_t position) { return Load<uint16_t>(bank, position); }
uint32_t ReadBankDwordChecked(uint32_t bank, uint32_t position) { return Load<uint32_t>(bank, position); }
int64_t ReadBankDoubleIntegerChecked(uint32_t bank, uint32_t position) { return Load<int64_t>(bank, position); }
double ReadBankDoubleFloatChecked(uint32_t bank, uint32_t position) { return Load<double>(bank, position); }

} // extern "C"
