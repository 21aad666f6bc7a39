// Typed reads and writes at a byte position: the hot path. Each is one table lookup, one
// range test and one load or store; a failure reports and returns, with no allocation,
// no exception handling and no guard.
#include <cstring>

#include "bank_table.h"
#include "errors.h"

using namespace Banks;

namespace {

// The address of Width bytes at position, or null after reporting why there is none.
template <uint32_t Width> inline uint8_t* Place(uint32_t bank, uint32_t position) {
    if (__builtin_expect(!IsLegal(bank), 0)) {
        ReportIllegal(bank);
        return nullptr;
    }
    const BankRecord* block = blocks[BlockOf(bank)];
    const BankRecord* r = block ? block + SlotOf(bank) : nullptr;
    if (__builtin_expect(!r || !r->data, 0)) {
        ReportMissing(bank);
        return nullptr;
    }
    if (__builtin_expect(!FitsIn(position, Width, r->size), 0)) {
        ReportOutsideRange(bank);
        return nullptr;
    }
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

void WriteBankBoolean(uint32_t bank, uint32_t position, uint32_t value) { Store<uint8_t>(bank, position, value != 0); }
void WriteBankByte(uint32_t bank, uint32_t position, uint32_t value) { Store<uint8_t>(bank, position, uint8_t(value)); }
void WriteBankWord(uint32_t bank, uint32_t position, uint32_t value) { Store<uint16_t>(bank, position, uint16_t(value)); }
// Also exported as WriteBankFloat: a float arrives as its 32 bits.
void WriteBankDword(uint32_t bank, uint32_t position, uint32_t value) { Store<uint32_t>(bank, position, value); }
void WriteBankDoubleInteger(uint32_t bank, uint32_t position, uint64_t value) { Store<uint64_t>(bank, position, value); }
// Taken as its 64 bits, so the value never passes through the floating-point unit.
void WriteBankDoubleFloat(uint32_t bank, uint32_t position, uint64_t bits) { Store<uint64_t>(bank, position, bits); }

uint32_t ReadBankBoolean(uint32_t bank, uint32_t position) { return Load<uint8_t>(bank, position) != 0; }
uint32_t ReadBankByte(uint32_t bank, uint32_t position) { return Load<uint8_t>(bank, position); }
uint32_t ReadBankWord(uint32_t bank, uint32_t position) { return Load<uint16_t>(bank, position); }
// Also exported as ReadBankFloat: the float goes back as its bits in EAX.
uint32_t ReadBankDword(uint32_t bank, uint32_t position) { return Load<uint32_t>(bank, position); }
int64_t ReadBankDoubleInteger(uint32_t bank, uint32_t position) { return Load<int64_t>(bank, position); }
double ReadBankDoubleFloat(uint32_t bank, uint32_t position) { return Load<double>(bank, position); }

} // extern "C"
