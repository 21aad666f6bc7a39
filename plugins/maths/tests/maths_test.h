// Shared by the maths plug-in's tests under Wine: the plug-in loaded once, its command
// table, and every call made through the assembly thunk, so that each one is also checked
// at the register level for its result letter.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "abi_call.h"
#include "host_runtime.h"

namespace MathsTest {

using StandIn::AbiArgs;
using StandIn::AbiResult;

HMODULE Plugin();
// The command-table entries, by export name (each export has exactly one).
const StandIn::CommandEntry* Entry(const std::string& exportName);
void* Address(const std::string& exportName);
// Calls the export with the result letter of its command-table line; any register or
// x87 finding fails the test.
AbiResult Call(const std::string& exportName, const AbiArgs& args);

inline uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}
inline uint64_t Bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}
inline float Float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline double Double(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// What a call must give, judged by the entry's result letter.
struct Expect {
    enum Kind { Exact, Near, NaN, Text, Nothing } kind = Nothing;
    uint64_t bits = 0;    // Exact: EAX for L, D, F (bits) and S-less letters; EDX:EAX for R; the double's bits for O
    double value = 0;     // Near: within `ulps` units in the last place of the result type
    double ulps = 0;
    std::string text;     // Text: the S result
};
inline Expect Is(uint64_t bits) { return {Expect::Exact, bits, 0, 0, ""}; }
inline Expect IsInt(int64_t v) { return Is(static_cast<uint64_t>(v)); }
inline Expect IsF(float v) { return Is(Bits(v)); }
inline Expect IsO(double v) { return Is(Bits(v)); }
inline Expect Near(double v, double ulps = 1) { return {Expect::Near, 0, v, ulps, ""}; }
inline Expect IsNaN() { return {Expect::NaN, 0, 0, 0, ""}; }
inline Expect IsText(const char* t) { return {Expect::Text, 0, 0, 0, t}; }
inline Expect NoResult() { return {}; }

// Checks a call's result against the expectation; the string result is freed.
void Check(const std::string& exportName, const AbiResult& r, const Expect& expect);

// The distance of a from b in units in the last place of b's type ('F' or 'O').
double UlpsApart(double a, double b, char type);

// Host strings and host errors are counted from one test to the next.
class MathsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    int live = 0, badFrees = 0;
};

char* HostString(const char* text);
std::string TakeText(char* hostString);  // "<null>" for null; frees it

} // namespace MathsTest
