// A Stream over bytes in memory, with the C stream's end-of-file rule, for native tests.
#pragma once
#include <cstring>
#include <vector>

#include "string_modes.h"

class MemoryStream final : public Datafile::Stream {
public:
    explicit MemoryStream(std::vector<uint8_t> bytes = {}) : bytes_(std::move(bytes)) {}
    // Copies what is left, up to n. The end flag is set only when fewer than n bytes come, so
    // reading exactly the last bytes leaves it clear. For example, with two bytes left, a read
    // with n = 2 does not set it.
    size_t Read(void* into, size_t n) override {
        const size_t left = bytes_.size() - position_;
        const size_t got = n < left ? n : left;
        if (got) std::memcpy(into, bytes_.data() + position_, got);
        position_ += got;
        if (got < n) end_ = true;
        return got;
    }
    // Copies up to max bytes, keeping the delimiter as the last one, and adds no terminator. The
    // end flag is set only when the data runs out before a delimiter or max.
    size_t ReadUntil(char* into, size_t max, char delimiter) override {
        size_t n = 0;
        while (n < max) {
            if (position_ == bytes_.size()) {
                end_ = true;
                break;
            }
            into[n] = static_cast<char>(bytes_[position_++]);
            if (into[n++] == delimiter) break;
        }
        return n;
    }
    // Appends after all bytes, whatever the read position, so later reads return written texts in
    // order.
    void Write(const void* from, size_t n) override {
        const auto* p = static_cast<const uint8_t*>(from);
        bytes_.insert(bytes_.end(), p, p + n);
    }
    bool AtEnd() override { return end_; }
    void ClearIndicators() override { end_ = false; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    bool end_ = false;
};

// One string read in a mode, as a value.
inline std::string Read(uint32_t mode, Datafile::Stream& s) {
    std::string text;
    Datafile::ReaderFor(mode)(s, text);
    return text;
}
