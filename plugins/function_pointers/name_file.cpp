#include "name_file.h"

#include <cstring>

bool MemorySource::Read(void* into, size_t n) {
    if (position_ > size_ || n > size_ - position_) return false;
    std::memcpy(into, data_ + position_, n);
    position_ += n;
    return true;
}

namespace {

bool ReadWord(ByteSource& file, uint32_t& value) {
    uint8_t b[4];
    if (!file.Read(b, 4)) return false;
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

// Skips count blobs (a length word and that many bytes each). Once a length cannot be
// read, none of the rest can be either: a huge count from a damaged file ends here.
void SkipBlobs(ByteSource& file, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t length;
        if (!ReadWord(file, length)) return;
        file.Skip(length);
    }
}

// Removes the last ":"-field (the whole text when it has no ":"); returns the field.
std::string RemoveLastField(std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        std::string field;
        field.swap(text);
        return field;
    }
    std::string field = text.substr(colon + 1);
    text.erase(colon);
    return field;
}

} // namespace

bool ReadNameText(ByteSource& file, std::string& text) {
    uint32_t n;
    file.Skip(272);                                             // 1
    if (ReadWord(file, n)) {                                    // 2
        file.Skip(uint64_t(n) * 4);
        SkipBlobs(file, n);
        file.Skip(uint64_t(n) * 4);
    }
    if (ReadWord(file, n)) file.Skip(uint64_t(n) * 12);         // 3
    if (ReadWord(file, n)) SkipBlobs(file, n);                  // 4
    SkipBlobs(file, 1);                                         // 5
    if (ReadWord(file, n)) {                                    // 6
        file.Skip(uint64_t(n) * 4);
        SkipBlobs(file, n);
    }
    if (ReadWord(file, n)) SkipBlobs(file, n);                  // 7
    if (ReadWord(file, n)) {                                    // 8
        bool allKindOne = true;
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t record[10];
            if (!file.Read(record, sizeof record)) break;
            if ((record[0] | record[1] << 8) != 1) allKindOne = false;
        }
        if (!allKindOne) SkipBlobs(file, n);
    }
    file.Skip(8);                                               // 9
    if (ReadWord(file, n)) file.Skip(uint64_t(n) * 8);          // 10
    uint32_t length;                                            // 11
    if (!ReadWord(file, length)) return false;
    // Read in pieces: a damaged length must not allocate more than the file holds.
    text.clear();
    char piece[4096];
    for (uint32_t left = length; left > 0;) {
        const size_t n = left < sizeof piece ? left : sizeof piece;
        if (!file.Read(piece, n)) return false;
        text.append(piece, n);
        left -= static_cast<uint32_t>(n);
    }
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return true;
}

std::vector<std::optional<std::string>> AssignNames(std::string text, size_t count) {
    std::vector<std::optional<std::string>> names(count);
    RemoveLastField(text);
    for (size_t i = count; i >= 1; --i) {
        if (text.empty()) continue;
        RemoveLastField(text);
        if (!text.empty()) RemoveLastField(text);
        names[i - 1] = RemoveLastField(text);
    }
    return names;
}
