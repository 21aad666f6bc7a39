// Fuzz target: any archive bytes and any folder text through the header test, the plan
// and the output names. No read outside the input, no name longer than its buffer, and
// never more planned output than the archive holds after its table.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "xld_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte splits the input: that many bytes of folder text, then the archive.
    if (size == 0) return 0;
    const size_t folderLength = data[0] < size - 1 ? data[0] : size - 1;
    const std::string folder(reinterpret_cast<const char*>(data + 1), folderLength);
    // Each part in a block of its own size, so a read past it is caught.
    const std::vector<uint8_t> archive(data + 1 + folderLength, data + size);
    const uint8_t* bytes = archive.data();
    const size_t length = archive.size();

    if (!Xld::IsArchiveHeader(bytes, length)) return 0;
    const unsigned count = Xld::EntryCount(bytes);
    const size_t tableLength = length - Xld::SizeTableOffset < 4 * size_t(count)
                                   ? length - Xld::SizeTableOffset : 4 * size_t(count);
    std::vector<uint8_t> table(bytes + Xld::SizeTableOffset, bytes + Xld::SizeTableOffset + tableLength);
    std::vector<Xld::PlannedEntry> plan(count);
    if (!Xld::PlanEntries(count, table.data(), table.size(), length, plan.data())) {
        if (tableLength == 4 * size_t(count)) std::abort();
        return 0;
    }
    const uint64_t data_bytes = length > Xld::DataOffset(count) ? length - Xld::DataOffset(count) : 0;
    uint64_t planned = 0;
    for (const Xld::PlannedEntry& entry : plan) {
        if (entry.available > entry.size) std::abort();
        if (entry.available != 0 && entry.offset + entry.available > length) std::abort();
        planned += entry.available;
    }
    if (planned > data_bytes) std::abort();

    const char* text = folder.c_str();
    for (unsigned k = 1; k <= count; ++k) {
        char digits[3];
        Xld::ThreeDigits(k, digits);
        std::vector<char> name(Xld::NameBufferSize);
        const bool fits = Xld::BuildOutputName(text, digits, name.data());
        const size_t used = std::strlen(text);
        if (fits != (used <= Xld::MaxFolderLength)) std::abort();
        if (fits && (std::strncmp(name.data(), text, used) != 0 ||
                     std::string(name.data() + used) != "DATA" + std::string(digits, 3) + ".DAT"))
            std::abort();
        if (!fits && name[0] != '\0') std::abort();
    }
    return 0;
}
