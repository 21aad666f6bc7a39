// Runs of bytes: fixed-size string fields, copies between banks, byte searches and
// zeroing. Each reports, throws and is caught by its guard.
#include <cstring>
#include <new>

#include "bank_table.h"
#include "errors.h"
#include "host_link.h"

using namespace Banks;

namespace {

// The search of the three "SEARCH BANK" forms, counted from the bank's first byte.
int32_t Search(const BankRecord& bank, const char* text, uint32_t start, uint32_t length) {
    // The pattern ends at its first zero byte because strlen measures it, so a search can never
    // match a zero byte.
    const char* pattern = ArgText(text);
    // Only length bytes from start are searched. The native tests show that FindBytes returns -1
    // for an empty pattern and for one longer than the region.
    const int64_t at = FindBytes(bank.data + start, length, reinterpret_cast<const uint8_t*>(pattern), std::strlen(pattern));
    // FindBytes counts from start, so start is added back. For example, start 10 and a match at 3
    // give 13.
    return at < 0 ? -1 : static_cast<int32_t>(start + at);
}

} // namespace

extern "C" {

// RangeCheck runs before the write, so a field that would pass the bank's end raises inside
// Guarded and leaves the bank unchanged.
void WriteBankStringSize(uint32_t bank, uint32_t position, const char* value, uint32_t size) {
    Guarded([&] {
        BankRecord& r = Existing(bank);
        RangeCheck(position, size, r, bank);
        EncodeStringField(r.data + position, size, value);
    });
}

// The old string from the previous call is freed first, even when the checks below then fail.
char* ReadBankStringSize(char* old, uint32_t bank, uint32_t position, uint32_t size) {
    FreeHostString(old);
    // When anything raises, Guarded returns nullptr in place of a string.
    return Guarded(static_cast<char*>(nullptr), [&]() -> char* {
        BankRecord& r = Existing(bank);
        RangeCheck(position, size, r, bank);
        char* text = AllocHostString(size);
        if (!text) throw std::bad_alloc();
        // The bank's bytes may fault (an address the program gave); the new string must
        // not be left behind then.
        struct Field {
            const uint8_t* bytes;
            uint32_t size;
            char* text;
        } field{r.data + position, size, text};
        // The lambda captures nothing and gets its data through void*, the shape of a plain
        // callback.
        auto decode = [](void* p) {
            auto* f = static_cast<Field*>(p);
            DecodeStringField(f->bytes, f->size, f->text);
        };
        // If the decode did not finish, the new string is freed before raising. Guarded then turns
        // the raise into nullptr.
        if (!RunGuarded(decode, &field)) {
            FreeHostString(text);
            throw Except::Exception(false);
        }
        return text;
    });
}

// Both numbers are checked for legality, then for existence, then both ranges. No byte moves
// unless the copy fits in each bank.
void CopyBankData(uint32_t sourceBank, uint32_t sourcePosition, uint32_t size, uint32_t targetBank, uint32_t targetPosition) {
    Guarded([&] {
        LegalCheck(sourceBank);
        LegalCheck(targetBank);
        BankRecord& source = ExistsCheck(sourceBank);
        BankRecord& target = ExistsCheck(targetBank);
        RangeCheck(sourcePosition, size, source, sourceBank);
        RangeCheck(targetPosition, size, target, targetBank);
        // Within one bank the ranges may overlap either way.
        std::memmove(target.data + targetPosition, source.data + sourcePosition, size);
    });
}

// The whole bank is searched. A missing bank and a miss both give -1.
int32_t BankSearch2(int32_t bank, const char* text) {
    return Guarded(-1, [&] {
        const BankRecord& r = Existing(static_cast<uint32_t>(bank));
        return Search(r, text, 0, r.size);
    });
}

int32_t BankSearch3(int32_t bank, const char* text, int32_t start) {
    return Guarded(-1, [&] {
        const BankRecord& r = Existing(static_cast<uint32_t>(bank));
        const uint32_t from = static_cast<uint32_t>(start);
        // A start at or past the end raises even though the search would be empty. A start of -1
        // casts to 0xFFFFFFFF and fails here.
        if (from >= r.size) throw Except::Exception(ReportOutsideRange(static_cast<uint32_t>(bank)));
        return Search(r, text, from, r.size - from);
    });
}

int32_t BankSearch4(int32_t bank, const char* text, int32_t start, int32_t size) {
    return Guarded(-1, [&] {
        const BankRecord& r = Existing(static_cast<uint32_t>(bank));
        // Start and size are checked as one range, so the search below never reads past start plus
        // size.
        RangeCheck(static_cast<uint32_t>(start), static_cast<uint32_t>(size), r, static_cast<uint32_t>(bank));
        return Search(r, text, static_cast<uint32_t>(start), static_cast<uint32_t>(size));
    });
}

void BankZero1(int32_t bank) {
    Guarded([&] {
        BankRecord& r = Existing(static_cast<uint32_t>(bank));
        // All r.size bytes are cleared in place, and a bank of size 0 writes nothing.
        std::memset(r.data, 0, r.size);
    });
}

void BankZero3(int32_t bank, uint32_t start, uint32_t size) {
    Guarded([&] {
        BankRecord& r = Existing(static_cast<uint32_t>(bank));
        RangeCheck(start, size, r, static_cast<uint32_t>(bank));
        // Only the checked range is cleared. The bytes around it are kept.
        std::memset(r.data + start, 0, size);
    });
}

} // extern "C"
