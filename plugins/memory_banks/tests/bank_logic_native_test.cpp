// The banks' portable arithmetic natively, under the sanitizers: every buffer has exactly
// the size the code may touch, so one byte too far is a reported error.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "bank_logic.h"

namespace {

using namespace Banks;

// A heap buffer of exactly n bytes holding `bytes`.
std::unique_ptr<uint8_t[]> Exact(const std::string& bytes) {
    // A string of length 0 still gets a one-byte buffer. Nothing is copied into it and nothing
    // reads it.
    std::unique_ptr<uint8_t[]> b(new uint8_t[bytes.size() ? bytes.size() : 1]);
    std::memcpy(b.get(), bytes.data(), bytes.size());
    return b;
}

// Numbers split into blocks of 1024 slots. For example, 200000 is block 195, slot 320, because
// 195*1024 is 199680 and 199680 plus 320 is 200000. Zero and numbers above 131071 are not legal,
// yet both functions still compute a block and slot for them.
TEST(BankNumbers, LegalityAndPlaceInTheTable) {
    struct Case {
        uint32_t number;
        bool legal;
        uint32_t block, slot;
    } cases[] = {
        {0, false, 0, 0},          {1, true, 0, 1},           {1023, true, 0, 1023}, {1024, true, 1, 0},
        {131071, true, 127, 1023}, {131072, false, 128, 0},   {200000, false, 195, 320},
        {0xFFFFFFFFu, false, 4194303, 1023},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(IsLegal(c.number), c.legal);
        EXPECT_EQ(BlockOf(c.number), c.block);
        EXPECT_EQ(SlotOf(c.number), c.slot);
    }
    // Every number of the table has its own record, inside the 128 blocks.
    for (uint32_t n = 0; n <= HighestBank; ++n) {
        // This sweep covers zero and every legal number, and each must land inside the table and
        // map back to itself.
        ASSERT_LT(BlockOf(n), BlockCount) << n;
        ASSERT_EQ(BlockOf(n) * BlockSize + SlotOf(n), n);
    }
}

// Sizes near 2^32 show that start plus size is not wrapped. 0xFFFFFFFF plus 1 would wrap to 0 in
// 32 bits and seem to fit in 8. A start at the limit with size 0 fits, but one past the limit does
// not.
TEST(BankRanges, StartPlusSizeWithoutWrapAround) {
    struct Case {
        uint32_t start;
        uint64_t size;
        uint32_t limit;
        bool fits;
    } cases[] = {
        {0, 8, 8, true},           {4, 4, 8, true},         {5, 4, 8, false},           {8, 0, 8, true},
        {9, 0, 8, false},          {0, 0, 0, true},         {0xFFFFFFFFu, 1, 8, false}, {1, 0xFFFFFFFFu, 8, false},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, false},     {0, 0xFFFFFFFFu, 0xFFFFFFFFu, true},
        {0xFFFFFFF8u, 8, 0xFFFFFFFFu, false},               {0xFFFFFFF7u, 8, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) EXPECT_EQ(FitsIn(c.start, c.size, c.limit), c.fits) << c.start << "+" << c.size << " in " << c.limit;
}

// The cases show a short value padded with zeros, a long value cut to the field size with no
// terminator, and a null value read as empty.
TEST(StringFields, EncodeAndDecode) {
    struct Case {
        const char* value;
        uint32_t size;
        std::string field;  // the bytes written
        std::string text;   // read back from the field
    } cases[] = {
        {"abc", 5, std::string("abc\0\0", 5), "abc"},
        {"abcdef", 3, "abc", "abc"},
        {"", 4, std::string(4, '\0'), ""},
        {nullptr, 2, std::string(2, '\0'), ""},
        {"abc", 0, "", ""},
        {"a", 1, "a", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "null");
        // The field starts filled with 0xEE, so any byte the encoder leaves untouched would show
        // in the comparison.
        auto field = Exact(std::string(c.size, '\xEE'));
        EncodeStringField(field.get(), c.size, c.value);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(field.get()), c.size), c.field);
        // The output is size+1 bytes filled with 'X'. The check expects the text followed by zeros
        // to the last byte, so decoding must write all size+1 bytes.
        std::unique_ptr<char[]> out(new char[c.size + 1]);
        std::memset(out.get(), 'X', c.size + 1);
        EXPECT_EQ(DecodeStringField(field.get(), c.size, out.get()), c.text.size());
        EXPECT_EQ(std::string(out.get(), c.size + 1), c.text + std::string(c.size + 1 - c.text.size(), '\0'));
    }
    // A value shorter than the field is read only up to its terminator.
    auto field = Exact("xy");
    // The trailing 'y' becomes zero, so padding replaces the old contents rather than keeping
    // them.
    EncodeStringField(field.get(), 2, "q");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(field.get()), 2), std::string("q\0", 2));
    // Decoding stops at the first zero byte of the field.
    auto stored = Exact(std::string("ab\0cd", 5));
    char out[6];
    EXPECT_EQ(DecodeStringField(stored.get(), 5, out), 2u);
    EXPECT_EQ(std::string(out, 6), std::string("ab\0\0\0\0", 6));
}

// The cases cover a match at the region's very end, a pattern running past the end ("xxab" against
// "abc"), zero bytes inside both, a case mismatch, and an empty pattern. The empty pattern gives
// -1, not 0.
TEST(ByteSearch, MatchesInsideTheRegionOnly) {
    struct Case {
        std::string region, pattern;
        int64_t found;
    } cases[] = {
        {"abcabc", "b", 1},    {"abcabc", "abc", 0},  {"abcabc", "cab", 2},  {"abcabc", "bcd", -1},
        {"abcabc", "abcabc", 0}, {"abcabc", "abcabcd", -1}, {"abcab", "abc", 0}, {"xxab", "abc", -1},
        {"xxab", "ab", 2},     {"", "a", -1},         {"abc", "", -1},       {"aaab", "aab", 1},
        {std::string("a\0b", 3), std::string("\0b", 2), 1}, {"B", "b", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region + " / " + c.pattern);
        auto region = Exact(c.region);
        auto pattern = Exact(c.pattern);
        EXPECT_EQ(FindBytes(region.get(), c.region.size(), pattern.get(), c.pattern.size()), c.found);
    }
}

// Only codes 5 and 6 have their own text. Any other code, 0 included, is printed as decimal padded
// with zeros to twelve digits. A null name prints as nothing.
TEST(SharedMemoryErrors, SystemErrorToMessage) {
    struct Case {
        uint32_t code;
        const char* name;
        const char* text;
    } cases[] = {
        {5, "Bank-Name", "Permission denied for system object Bank-Name"},
        {6, "Bank-Name", "Name Bank-Name already exists as a system object"},
        {87, "Bank-Name", "An unhandled system error occurred (000000000087)"},
        {1450, "x", "An unhandled system error occurred (000000001450)"},
        {0, "x", "An unhandled system error occurred (000000000000)"},
        {5, nullptr, "Permission denied for system object "},
    };
    for (const Case& c : cases) EXPECT_EQ(SharedMemoryErrorText(c.code, c.name), c.text) << c.code;
}

} // namespace
