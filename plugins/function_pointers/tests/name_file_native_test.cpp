// The name file natively: damaged files, and how names are taken from the text's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_patterns.h"
#include "name_file.h"

namespace {

// Builds a name file: 272 zero bytes, then little-endian 32-bit words. For example, Word(5)
// appends 05 00 00 00. Blob writes a length word and the raw bytes with no terminator, so
// Blob("x") adds 01 00 00 00 'x'.
struct Builder {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(272, 0);
    Builder& Word(uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    Builder& Blob(const std::string& s) {
        Word(static_cast<uint32_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Builder& Zeros(size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
    // Sections 2 to 10 with every count 0 (section 5 is one blob).
    Builder& EmptySections() { return Word(0).Word(0).Word(0).Blob("x").Word(0).Word(0).Word(0).Zeros(8).Word(0); }
};

// The vector must outlive the source, which reads straight from its bytes.
bool Read(const std::vector<uint8_t>& bytes, std::string& text) {
    MemorySource source(bytes.data(), bytes.size());
    return ReadNameText(source, text);
}

TEST(NameFile, ReadsTheTextAfterTheSections) {
    std::string text;
    ASSERT_TRUE(Read(Builder().EmptySections().Blob("f:1:2:end").bytes, text));
    EXPECT_EQ(text, "f:1:2:end");
    // The length word says 5, but only "ab" comes back.
    ASSERT_TRUE(Read(Builder().EmptySections().Blob(std::string("ab\0cd", 5)).bytes, text));
    EXPECT_EQ(text, "ab") << "the text ends at its first zero byte";
    // Section 8's blobs follow only when some record's kind is not 1.
    Builder kindOne;
    // Matches EmptySections up to the count before the last 8 zeros. That count is 1, followed by
    // one 10-byte record whose first two bytes are 1 and 0. The text then follows at once.
    kindOne.Word(0).Word(0).Word(0).Blob("x").Word(0).Word(0).Word(1);
    kindOne.bytes.insert(kindOne.bytes.end(), {1, 0}), kindOne.Zeros(8);
    kindOne.Zeros(8).Word(0).Blob("names");
    ASSERT_TRUE(Read(kindOne.bytes, text));
    EXPECT_EQ(text, "names");
}

// Every case must fail. The 0xFFFFFFFF count and the 0xFFFFFFF0 length must fail when the bytes
// run out, without allocating that much.
TEST(NameFile, DamagedFilesGiveNoText) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"only the first section", std::vector<uint8_t>(272, 0)},
        {"huge count of blobs", Builder().Word(0xFFFFFFFFu).bytes},
        {"huge blob length", Builder().Word(0).Word(0).Word(1).Word(0xFFFFFFF0u).bytes},
        {"text longer than the file", Builder().EmptySections().Word(1000).Zeros(10).bytes},
        {"text length cut", Builder().EmptySections().Zeros(2).bytes},
    };
    for (const Case& c : cases) {
        std::string text = "unchanged";
        EXPECT_FALSE(Read(c.bytes, text)) << c.what;
    }
}

// Trace of "a:1:2:b:3:4:tail" with count 2. The tail is dropped, then groups are taken from the
// end: "b:3:4" fills the last slot and "a:1:2" the one before. With count 3, the first slot finds
// no group and stays without a value.
TEST(NameFile, NamesComeFromTheEndInGroupsOfThree) {
    struct Case {
        const char* text;
        size_t count;
        std::vector<const char*> names;  // nullptr: no name at all
    } cases[] = {
        {"a:1:2:b:3:4:tail", 2, {"a", "b"}},
        {"a:1:2:b:3:4:tail", 3, {nullptr, "a", "b"}},
        {"a:1:2:b:3:4:tail", 1, {"b"}},
        {"noColonAtAll", 2, {nullptr, nullptr}},
        {"", 2, {nullptr, nullptr}},
        {"x:y", 1, {""}},           // after the tail goes, "x" is one field: removed, nothing left
        {"n:1:tail", 1, {""}},       // a group of two fields: both go, the name is empty
        {":::tail", 1, {""}},
        {"a:1:2:B:3:4:c:5:6:tail", 3, {"a", "B", "c"}},
    };
    for (const Case& c : cases) {
        const auto names = AssignNames(c.text, c.count);
        // The result always has count entries, even when the text has fewer groups.
        ASSERT_EQ(names.size(), c.count);
        for (size_t i = 0; i < c.count; ++i) {
            if (c.names[i] == nullptr)
                EXPECT_FALSE(names[i].has_value()) << c.text << " #" << i + 1 << ": " << names[i].value_or("");
            else
                EXPECT_EQ(names[i].value_or("<none>"), c.names[i]) << c.text << " #" << i + 1;
        }
    }
}

TEST(CodePatterns, StartsAndEnd) {
    std::vector<uint8_t> code = {0x90, 0x55, 0x89, 0xE5, 0x81, 0xEC, 1, 2, 3, 4, 0x89, 0xE0, 0xB9, 5, 6, 7, 8,
                                 0xC7, 0x04, 0x88, 0, 0, 0, 0, 0xE2, 0xF7, 0xC3};
    // The 25-byte pattern matches from offset 1 and ends at offset 26. An end of data + 25 cuts it
    // short, and a start of data + 2 passes it.
    EXPECT_EQ(SearchRange(code.data(), code.data() + code.size(), FunctionStart, 25), code.data() + 1);
    EXPECT_EQ(SearchRange(code.data() + 2, code.data() + code.size(), FunctionStart, 25), nullptr);
    EXPECT_EQ(SearchRange(code.data(), code.data() + 25, FunctionStart, 25), nullptr) << "the end bounds the match";
    EXPECT_EQ(SearchRange(code.data(), code.data() + 26, FunctionStart, 25), code.data() + 1);
    code[20] = 1;  // a fixed byte differs
    EXPECT_EQ(SearchRange(code.data(), code.data() + code.size(), FunctionStart, 25), nullptr);

    // Static so the capture-less lambda can refer to it.
    static std::vector<uint8_t> tail;
    tail = {0x90, 0x90, 0xA1, 1, 2, 3, 4, 0x3D, 1, 2, 3, 4, 0x0F, 0x85, 1, 2, 3, 4, 0xBB, 1, 2, 3, 4, 0xFF, 0xD3,
            0x8B, 0x25, 1, 2, 3, 4, 0x61, 0xC3};
    auto inside = [](const uint8_t* p) { return p >= tail.data() && p < tail.data() + tail.size(); };
    // The predicate bounds the forward scan. Once the last byte no longer matches, the scan stops
    // at the first address outside tail and gives null instead of reading on.
    EXPECT_EQ(SearchForward(tail.data(), CodeEnd, 31, inside), tail.data() + 2);
    tail.back() = 0x90;
    EXPECT_EQ(SearchForward(tail.data(), CodeEnd, 31, inside), nullptr) << "unreadable code ends the search";
}

} // namespace
