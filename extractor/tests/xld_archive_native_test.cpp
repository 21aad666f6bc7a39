// The archive core natively: the header test, the plan, the output names and digits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xld_archive.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Packs each size as four little-endian bytes, low byte first, the layout EntrySize reads back;
// 250 becomes 250, 0, 0, 0.
Bytes Le32(std::initializer_list<uint32_t> sizes) {
    Bytes table;
    for (uint32_t s : sizes)
        for (int shift = 0; shift < 32; shift += 8) table.push_back(uint8_t(s >> shift));
    return table;
}

// Only bytes 0 to 4 are compared and byte 6 is the count, so 0xFF and 0xA5 at bytes 5 and 7 still
// pass. A file shorter than the 8-byte header fails even with the whole magic.
TEST(XldHeader, MagicAndCount) {
    const struct {
        const char* what;
        Bytes bytes;
        bool archive;
        unsigned count;
    } cases[] = {
        {"exact magic", {'X', 'L', 'D', '0', 'I', 0, 3, 0}, true, 3},
        {"bytes 5 and 7 arbitrary", {'X', 'L', 'D', '0', 'I', 0xFF, 7, 0xA5}, true, 7},
        {"no entries", {'X', 'L', 'D', '0', 'I', 0, 0, 0}, true, 0},
        {"255 entries", {'X', 'L', 'D', '0', 'I', 0, 255, 0}, true, 255},
        {"longer file", {'X', 'L', 'D', '0', 'I', 0, 1, 0, 9, 0, 0, 0}, true, 1},
        {"lower-case x", {'x', 'l', 'd', '0', 'I', 0, 3, 0}, false, 0},
        {"first byte only", {'x', 'L', 'D', '0', 'I', 0, 3, 0}, false, 0},
        {"fifth byte", {'X', 'L', 'D', '0', 'i', 0, 3, 0}, false, 0},
        {"a 4-byte file", {'X', 'L', 'D', '0'}, false, 0},
        {"magic, then the file ends", {'X', 'L', 'D', '0', 'I', 0, 3}, false, 0},
        {"empty file", {}, false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Xld::IsArchiveHeader(c.bytes.data(), c.bytes.size()), c.archive) << c.what;
        // EntryCount is asked only of inputs that passed, since it reads byte 6 without a length
        // check.
        if (c.archive) EXPECT_EQ(Xld::EntryCount(c.bytes.data()), c.count) << c.what;
    }
    // A null pointer fails before any byte is read, whatever length is claimed.
    EXPECT_FALSE(Xld::IsArchiveHeader(nullptr, 8));
}

struct Expected {
    uint64_t offset;
    uint32_t size, available;
};

// In "second entry cut", 3 entries put the data at 8 + 12 = 20. Entry 1 takes 20 to 30 whole.
// Entry 2 starts at 30 with 20 bytes left of the 50-byte archive, so 20 are available, and entry 3
// at 80 gets none. "sum past 4 GB" shows the offsets are 64-bit: 20 + 0xFFFFFFFF = 0x100000013.
TEST(XldPlan, EntriesFollowTheTableAndEndWithTheArchive) {
    const struct {
        const char* what;
        Bytes table;
        unsigned count;
        uint64_t length;
        std::vector<Expected> plan;
    } cases[] = {
        {"250, 100 and 0", Le32({250, 100, 0}), 3, 20 + 350, {{20, 250, 250}, {270, 100, 100}, {370, 0, 0}}},
        {"no entries", {}, 0, 8, {}},
        {"second entry cut", Le32({10, 50, 10}), 3, 20 + 30, {{20, 10, 10}, {30, 50, 20}, {80, 10, 0}}},
        {"nothing after the table", Le32({10, 50}), 2, 16, {{16, 10, 0}, {26, 50, 0}}},
        {"sizes past the end", Le32({0xFFFFFFFFu, 1}), 2, 16 + 100, {{16, 0xFFFFFFFFu, 100}, {0x10000000Full, 1, 0}}},
        {"sum past 4 GB", Le32({0xFFFFFFFFu, 0xFFFFFFFFu, 7}), 3, 1ull << 34,
         {{20, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0x100000013ull, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0x200000012ull, 7, 7}}},
        {"table longer than the count", Le32({4, 5, 6}), 1, 100, {{12, 4, 4}}},
    };
    for (const auto& c : cases) {
        // Room for MaxEntries keeps every case within the plan's bounds, whatever its count.
        std::vector<Xld::PlannedEntry> plan(Xld::MaxEntries);
        ASSERT_TRUE(Xld::PlanEntries(c.count, c.table.data(), c.table.size(), c.length, plan.data())) << c.what;
        for (size_t k = 0; k < c.plan.size(); ++k) {
            EXPECT_EQ(plan[k].offset, c.plan[k].offset) << c.what << ", entry " << k + 1;
            EXPECT_EQ(plan[k].size, c.plan[k].size) << c.what << ", entry " << k + 1;
            EXPECT_EQ(plan[k].available, c.plan[k].available) << c.what << ", entry " << k + 1;
        }
    }
}

// tableLength / 4 must reach the count: 8 bytes hold 2 sizes and 11 bytes still give 2, so 3
// entries are refused. A count of 256 exceeds MaxEntries and is refused before the table is
// touched.
TEST(XldPlan, TableShorterThanTheCountPlansNothing) {
    const Bytes table = Le32({1, 2});
    Xld::PlannedEntry plan[Xld::MaxEntries];
    EXPECT_FALSE(Xld::PlanEntries(3, table.data(), table.size(), 1000, plan));
    EXPECT_FALSE(Xld::PlanEntries(3, table.data(), table.size() + 3, 1000, plan));
    EXPECT_FALSE(Xld::PlanEntries(256, nullptr, 0, 0, plan));
}

// The digits are n / 100, (n % 100) / 10 and n % 10, so 205 gives 2, 0, 5 and 7 gives 0, 0, 7.
TEST(XldNames, DigitsOfTheEntryNumber) {
    const struct {
        unsigned n;
        const char* digits;
    } cases[] = {{0, "000"}, {1, "001"}, {7, "007"}, {10, "010"}, {99, "099"}, {100, "100"}, {205, "205"}, {255, "255"}};
    for (const auto& c : cases) {
        char digits[3];
        Xld::ThreeDigits(c.n, digits);
        EXPECT_EQ(std::string(digits, 3), c.digits) << c.n;
    }
}

TEST(XldNames, FolderPrefixNameAndTheLengthLimit) {
    // 288 is NameBufferSize 300 less the 11-character name part and the terminator, so 288
    // characters fill the buffer exactly.
    const std::string limit(288, 'f');
    const struct {
        std::string folder;
        unsigned k;
        bool fits;
        std::string name;
    } cases[] = {
        {"C:\\out\\", 1, true, "C:\\out\\DATA001.DAT"},
        {"C:\\out\\pre_", 10, true, "C:\\out\\pre_DATA010.DAT"},
        {"", 100, true, "DATA100.DAT"},
        {"D:\\", 255, true, "D:\\DATA255.DAT"},
        {limit, 255, true, limit + "DATA255.DAT"},
        {limit + "g", 1, false, ""},
        {std::string(1000, 'h'), 1, false, ""},
    };
    for (const auto& c : cases) {
        char digits[3];
        Xld::ThreeDigits(c.k, digits);
        // Sixteen '#' guard bytes past NameBufferSize reveal any write beyond the buffer the
        // builder may use.
        std::vector<char> name(Xld::NameBufferSize + 16, '#');
        EXPECT_EQ(Xld::BuildOutputName(c.folder.c_str(), digits, name.data()), c.fits) << c.folder.size();
        // A folder that does not fit must leave an empty name, not the '#' filler.
        EXPECT_EQ(std::string(name.data()), c.name) << c.folder.size();
        // Nothing written past the buffer.
        for (size_t i = Xld::NameBufferSize; i < name.size(); ++i) ASSERT_EQ(name[i], '#') << c.folder.size();
    }
    EXPECT_EQ(Xld::MaxFolderLength, 288u);
}

} // namespace
