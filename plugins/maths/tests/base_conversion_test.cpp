// Base conversion through the exports: the reading and writing rules, the two base
// messages (the command still gives its value), and a differential check against
// msvcrt's own conversions for the bases they accept.
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "maths_test.h"
#include "standin.h"

namespace MathsTest {
namespace {

using I64 = std::numeric_limits<int64_t>;

// Wraps the base-conversion exports. The string-returning ones pass a host string as the previous
// result, so each export is also run on the path that releases it.
class BaseConversion : public MathsFixture {
public:
    int64_t ToDecimal(const char* text, int base) { return Call("Base2Decimal", AbiArgs().S(text).L(base)).R(); }
    std::string ToBase(int64_t value, int base) {
        char* old = HostString("previous");
        const std::string text = TakeText(Call("Decimal2Base", AbiArgs().S(old).R(value).L(base)).S());
        EXPECT_EQ(StandIn_LiveStrings(), live) << "the previous string was not released";
        return text;
    }
    std::string BaseToBase(const char* text, int in, int out) {
        char* old = HostString("previous");
        return TakeText(Call("Base2Base", AbiArgs().S(old).S(text).L(in).L(out)).S());
    }
    // Every case below expects "" after a valid call, so a message left behind by one call would
    // fail the next check.
    std::string Error() { return StandIn::TakeRuntimeErrorText(); }
};

// The table pins the plug-in's own rules beside the C ones. A "%" prefix reads binary in base 0 or
// 2 but gives 0 in base 10, and overflow stops at the 64-bit limit in either direction.
TEST_F(BaseConversion, Reading) {
    struct Case {
        const char* text;
        int base;
        int64_t value;
    } cases[] = {
        {"ff", 16, 255}, {"FF", 16, 255}, {"  %1010", 2, 10}, {"%1010", 0, 10}, {"0x1A", 0, 26}, {"0X1a", 16, 26},
        {"017", 0, 15}, {"12z", 10, 12}, {"z", 36, 35}, {"Zz", 36, 1295}, {nullptr, 10, 0}, {"", 10, 0},
        {"   ", 0, 0}, {"\t\v\f\r\n 42", 10, 42}, {"+42", 10, 42}, {"-42", 0, -42}, {"- 42", 10, 0},
        {"%101", 10, 0}, {"%-101", 2, -5}, {"% 101", 2, 5}, {"%%1", 2, 0}, {"0x", 16, 0}, {"0xg", 0, 0},
        {"08", 0, 0}, {"0", 0, 0}, {"1010", 2, 10}, {"102", 2, 2}, {"\x80" "1", 36, 0},
        {"9223372036854775807", 10, I64::max()}, {"9223372036854775808", 10, I64::max()},
        {"99999999999999999999999999", 10, I64::max()}, {"-9223372036854775808", 10, I64::min()},
        {"-9223372036854775809", 10, I64::min()}, {"-99999999999999999999999999", 0, I64::min()},
        {"7fffffffffffffff", 16, I64::max()}, {"-0x8000000000000000", 16, I64::min()},
        {"1y2p0ij32e8e7", 36, I64::max()},
    };
    for (const Case& c : cases) {
        // A null text is traced as "<null>", because building a std::string from a null pointer is
        // undefined.
        SCOPED_TRACE(std::string(c.text ? c.text : "<null>") + " in base " + std::to_string(c.base));
        EXPECT_EQ(ToDecimal(c.text, c.base), c.value);
        EXPECT_EQ(Error(), "");
    }
    const struct {
        const char* text;
        int64_t value;
    } hex[] = {{"0x10", 16}, {nullptr, 0}, {" -ff", -255}, {"FFFFFFFFFFFFFFFF", I64::max()}, {"%1", 0}},
      binary[] = {{"%101", 5}, {" %  11", 3}, {"2", 0}, {nullptr, 0}, {"%-1", -1}, {"0b1", 0}, {"1111111111111111111111111111111111111111111111111111111111111111", I64::max()}};
    // "FFFFFFFFFFFFFFFF" is past the largest value and stops there. "%1" gives 0 because "%" is no
    // hexadecimal digit.
    for (const auto& c : hex) EXPECT_EQ(Call("Hex2Decimal", AbiArgs().S(c.text)).R(), c.value) << (c.text ? c.text : "<null>");
    // "0b1" reads only its leading 0. Spaces after "%" are skipped, as " %  11" giving 3 shows.
    for (const auto& c : binary) EXPECT_EQ(Call("Bin2Decimal", AbiArgs().S(c.text)).R(), c.value) << (c.text ? c.text : "<null>");
}

TEST_F(BaseConversion, Writing) {
    struct Case {
        int64_t value;
        int base;
        // Bases other than 10 write the 64 bits unsigned. So -8 in base 8 is 2^64 - 8, which is 22
        // octal digits ending in 0.
        std::string text;
    } cases[] = {
        {255, 16, "ff"}, {-255, 10, "-255"}, {-1, 2, std::string(64, '1')}, {0, 2, "0"}, {0, 36, "0"},
        {I64::min(), 10, "-9223372036854775808"}, {I64::min(), 2, "1" + std::string(63, '0')},
        {I64::max(), 36, "1y2p0ij32e8e7"}, {-1, 16, "ffffffffffffffff"}, {-1, 36, "3w5e11264sgsf"}, {35, 36, "z"},
        {-8, 8, "1777777777777777777770"}, {I64::max(), 10, "9223372036854775807"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in base " + std::to_string(c.base));
        EXPECT_EQ(ToBase(c.value, c.base), c.text);
        EXPECT_EQ(Error(), "");
    }
    EXPECT_EQ(BaseToBase("777", 8, 2), "111111111");
    EXPECT_EQ(BaseToBase("ff", 16, 10), "255");
    // An empty or null text reads as 0, and 0 is written as "0", not as an empty string.
    EXPECT_EQ(BaseToBase("", 10, 16), "0");
    EXPECT_EQ(BaseToBase(nullptr, 10, 2), "0");
    // Base 0 takes "%" as binary, so 1111 is 15, written "f".
    EXPECT_EQ(BaseToBase("  %1111", 0, 16), "f");
    EXPECT_EQ(BaseToBase("-1", 10, 16), "ffffffffffffffff");
    EXPECT_EQ(Error(), "");
}

// Writing is unsigned in every base but 10, reading is signed and stops at the limit:
// the two halves do not make a round trip for negative numbers, and must not be "fixed"
// one without the other.
TEST_F(BaseConversion, NegativeNumbersDoNotRoundTripOutsideBaseTen) {
    EXPECT_EQ(ToBase(-1, 16), "ffffffffffffffff");
    // 2^64 - 1 is past the largest value, so reading stops at I64::max() instead of giving -1.
    EXPECT_EQ(ToDecimal("ffffffffffffffff", 16), I64::max());
    // Reading clamps to 0x7fff..., then writing gives that clamped value back, not the text it was
    // given.
    EXPECT_EQ(BaseToBase("ffffffffffffffff", 16, 16), "7fffffffffffffff");
    EXPECT_EQ(ToDecimal(ToBase(-12345, 10).c_str(), 10), -12345);
}

TEST_F(BaseConversion, BadBasesAreReportedAndTheCommandGoesOn) {
    // The expected values show that a bad input base still lets a "%" text read as binary (5 and
    // 1), while any other text reads as 0.
    const struct {
        const char* text;
        int base;
        int64_t value;
    } input[] = {{"z", 37, 0}, {"%101", 1, 5}, {"101", 1, 0}, {"%101", -5, 5}, {"7", -1, 0}, {"%1", std::numeric_limits<int32_t>::min(), 1}};
    for (const auto& c : input) {
        SCOPED_TRACE(std::string(c.text) + " in base " + std::to_string(c.base));
        EXPECT_EQ(ToDecimal(c.text, c.base), c.value);
        EXPECT_EQ(Error(), "Runtime Error - Invalid base specified for input string: " + std::to_string(c.base));
    }
    for (const int base : {0, 1, 37, -2, 1000}) {
        SCOPED_TRACE("output base " + std::to_string(base));
        // A bad output base gives an empty string and no digits.
        EXPECT_EQ(ToBase(-1, base), "");
        EXPECT_EQ(Error(), "Runtime Error - Invalid base specified for output string: " + std::to_string(base));
    }
    EXPECT_EQ(BaseToBase("%11", 1, 10), "3");
    EXPECT_EQ(Error(), "Runtime Error - Invalid base specified for input string: 1");
    EXPECT_EQ(BaseToBase("11", 10, 0), "");
    EXPECT_EQ(Error(), "Runtime Error - Invalid base specified for output string: 0");
    // With both bases bad, both are reported; the output base's message is the last.
    EXPECT_EQ(BaseToBase("11", 99, 99), "");
    EXPECT_EQ(Error(), "Runtime Error - Invalid base specified for output string: 99");
}

TEST_F(BaseConversion, TheTextMayBeThePreviousString) {
    char* old = HostString("  777");
    // The same host string is both the previous result and the text. It must be read before it is
    // released: "  777" in base 8 is 511, which is nine ones in binary.
    EXPECT_EQ(TakeText(Call("Base2Base", AbiArgs().S(old).S(old).L(8).L(2)).S()), "111111111");
}

// The reference: the same rules in front of msvcrt's _strtoi64 and _i64toa, for the bases
// they accept.
int64_t ReferenceRead(const std::string& text, int base) {
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= 9 && *p <= 13)) ++p;
    // This mirrors the plug-in's "%" rule in front of _strtoi64. The bases that reach this point
    // are 0 and 2 ... 36, so only base 0 and 2 take this path.
    if (base <= 2 && *p == '%') return _strtoi64(p + 1, nullptr, 2);
    return _strtoi64(p, nullptr, base);
}

std::string ReferenceWrite(int64_t value, int base) {
    char buffer[72];
    // Outside base 10, _i64toa also writes negative values as their unsigned 64 bits, and 72 bytes
    // is more than 64 digits, a sign and the terminator need.
    return _i64toa(value, buffer, base);
}

void CompareWithMsvcrt(BaseConversion& t, const std::string& text, int base, std::mt19937& random) {
    // Bases outside 0 and 2 ... 36 raise the runtime error and have no msvcrt counterpart, so they
    // are skipped.
    if (base != 0 && (base < 2 || base > 36)) return;
    const int64_t value = t.ToDecimal(text.c_str(), base);
    ASSERT_EQ(value, ReferenceRead(text, base)) << "\"" << text << "\" in base " << base;
    // An output base from 2 to 36: 35 values.
    const int out = 2 + static_cast<int>(random() % 35);
    ASSERT_EQ(t.ToBase(value, out), ReferenceWrite(value, out)) << value << " in base " << out;
}

// The fuzzer's corpus (first byte: the base, as byte % 42 - 1; the rest: the text) and
// texts built here from the pieces the rules care about.
TEST_F(BaseConversion, AgreesWithMsvcrtOnTheFuzzCorpusAndOnBuiltTexts) {
    // A fixed seed makes every run draw the same texts and bases, so a failure can be repeated.
    std::mt19937 random(20240607);
    WIN32_FIND_DATAA found;
    const std::string folder = MATHS_CORPUS_DIR;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE) << folder;
    int files = 0;
    do {
        // Folders, including the "." and ".." entries FindFirstFileA lists, are not corpus files.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::ifstream in(folder + "\\" + found.cFileName, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // An empty file has no base byte, so it is neither used nor counted.
        if (bytes.empty()) continue;
        ++files;
        // A byte from 0 to 255 gives a base from -1 to 40. For example 17 gives 17 % 42 - 1 = 16.
        const int base = static_cast<unsigned char>(bytes[0]) % 42 - 1;
        SCOPED_TRACE(found.cFileName);
        // Going through c_str() makes the text stop at its first zero byte, as the export sees it.
        CompareWithMsvcrt(*this, bytes.substr(1).c_str(), base, random);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    // This guards against a wrong folder, where the loop would pass without checking anything.
    EXPECT_GT(files, 0) << "no corpus in " << folder;

    const char* pieces[] = {" ", "\t", "+", "-", "%", "0", "0x", "0X", "1", "7", "9", "a", "F", "z", "Z", "g",
                            "\x80", "\xFF", "18446744073709551616", "9223372036854775807", "ffffffffffffffff"};
    // An ASSERT inside CompareWithMsvcrt returns only from that helper, so this check is what
    // stops the loop after the first fatal failure.
    for (int i = 0; i < 20000 && !HasFatalFailure(); ++i) {
        std::string text;
        for (int n = random() % 8; n > 0; --n) text += pieces[random() % (sizeof pieces / sizeof *pieces)];
        // The bases run from -1 to 36. The helper skips -1 and 1, so base 0 and the bad bases are
        // drawn as well.
        CompareWithMsvcrt(*this, text, static_cast<int>(random() % 38) - 1, random);
    }
    for (int i = 0; i < 20000 && !HasFatalFailure(); ++i) {
        // Two 32-bit draws make 64 bits. The shift right by 0 ... 63 mixes short values with
        // full-width ones of either sign.
        const int64_t value = static_cast<int64_t>((static_cast<uint64_t>(random()) << 32) | random()) >> (random() % 64);
        const int base = 2 + static_cast<int>(random() % 35);
        ASSERT_EQ(ToBase(value, base), ReferenceWrite(value, base)) << value << " in base " << base;
    }
}

} // namespace
} // namespace MathsTest
