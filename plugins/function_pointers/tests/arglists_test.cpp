// Argument lists of BrenvikUtil_20 under Wine. A stand-in BASIC function opens a list
// (the export must find that function's own frame) and then calls back into the test,
// which reads through the list while the function's frame is still there.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fixture.h"

namespace FunctionPointerTests {
extern std::map<uint32_t, std::function<void()>> behaviours;
extern "C" void __cdecl Hook(uint32_t id);
} // namespace FunctionPointerTests

namespace {

using namespace FunctionPointerTests;

class Arglists : public FunctionPointers {
protected:
    void SetUp() override {
        FunctionPointers::SetUp();
        behaviours.clear();
        Export<void (*)(void*)>("?ReceiveCoreDataPtr@@YAXPAX@Z")(StandIn_Core());
        open = get("OpenArglist");
        dword = Export<uint32_t (*)(uint32_t)>("Arglist_dword");
        qword = Export<int64_t (*)(uint32_t)>("Arglist_qword");
        real = Export<double (*)(uint32_t)>("Arglist_double");
        text = Export<char* (*)(char*, uint32_t)>("Arglist_string");
        reset = Export<void (*)(uint32_t)>("ResetArglist");
        depth = Export<uint32_t (*)()>("SizeOfArgList");
        callPtr = Export<uint32_t (*)(uint32_t, ...)>("CallFunctionPtr");
    }
    void TearDown() override {
        behaviours.clear();
        FunctionPointers::TearDown();
    }
    // A function that opens a list into `handle` and calls back with `id`.
    uint32_t Opener(uint32_t id, uint32_t* handle) {
        return program.Function(X86().Call(open).StoreEax(handle).CallWithArgument(reinterpret_cast<void*>(&Hook), id));
    }
    std::string Text(uint32_t handle) {
        char* s = text(nullptr, handle);
        std::string t = s ? s : "<null>";
        if (s) StandIn_Core()->createDeleteString(&s, 0);
        return t;
    }
    std::string Error() { return StandIn::TakeRuntimeErrorText(); }

    void* open = nullptr;
    uint32_t (*dword)(uint32_t) = nullptr;
    int64_t (*qword)(uint32_t) = nullptr;
    double (*real)(uint32_t) = nullptr;
    char* (*text)(char*, uint32_t) = nullptr;
    void (*reset)(uint32_t) = nullptr;
    uint32_t (*depth)() = nullptr;
    uint32_t (*callPtr)(uint32_t, ...) = nullptr;
    uint32_t h = 0, h2 = 0, h3 = 0;
};

int FpuDepth() {
    uint16_t status;
    __asm__ volatile("fnstsw %0" : "=m"(status));
    return (8 - ((status >> 11) & 7)) & 7;
}

TEST_F(Arglists, EveryKindOfArgumentInOrder) {
    const uint32_t f = Opener(1, &h);
    program.End();
    ASSERT_GT(Count(), 0u);
    const float quarter = 0.25f;
    uint32_t quarterBits;
    std::memcpy(&quarterBits, &quarter, 4);
    std::vector<std::string> seen;
    behaviours[1] = [&] {
        EXPECT_EQ(depth(), 1u);
        EXPECT_EQ(dword(h), 42u);                                       // integer
        EXPECT_EQ(dword(h), quarterBits);                               // float, as its bits
        seen.push_back(Text(h));                                        // string
        EXPECT_EQ(real(h), -2.5);                                       // double float
        EXPECT_EQ(qword(h), 0x123456789ABCll);                          // double integer
        seen.push_back(Text(h));                                        // a null string
        reset(h);
        EXPECT_EQ(dword(h), 42u) << "RESET goes back to the first argument";
        reset(h);
        EXPECT_EQ(dword(h), 42u);
        EXPECT_EQ(dword(h), quarterBits);
        dword(h);
        // A double read a word at a time: its low half, then its high half.
        const double minusTwoAndAHalf = -2.5;
        uint32_t halves[2];
        std::memcpy(halves, &minusTwoAndAHalf, 8);
        EXPECT_EQ(dword(h), halves[0]);
        EXPECT_EQ(dword(h), halves[1]);
    };
    // Declared with one parameter, called with five values (seven words) and a null string.
    callPtr(f, 42, quarterBits, "five words", -2.5, 0x123456789ABCll, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"five words", "<null>"}));
    EXPECT_EQ(Error(), "");
}

TEST_F(Arglists, WordReadsAreNotMaskedAndDoubleReadsKeepTheStackBalanced) {
    const uint32_t f = Opener(1, &h);
    program.End();
    ASSERT_GT(Count(), 0u);
    behaviours[1] = [&] {
        // BYTE, WORD, DWORD, INTEGER, FLOAT and BOOLEAN share the export: no masking.
        EXPECT_EQ(dword(h), 0x12345678u);
        reset(h);
        const int before = FpuDepth();
        for (int i = 0; i < 20; ++i) real(h);
        EXPECT_EQ(FpuDepth(), before);
    };
    callPtr(f, 0x12345678);
    EXPECT_EQ(Error(), "");
}

TEST_F(Arglists, NestingPruningAndReopening) {
    uint32_t depths[4] = {};
    const uint32_t inner = Opener(3, &h3);
    const uint32_t middle = program.Function(
        X86().Call(open).StoreEax(&h2).CallWithArgument(reinterpret_cast<void*>(&Hook), 2).CallWithArguments(
            reinterpret_cast<void*>(inner), {300}));
    const uint32_t outer = program.Function(X86()
                                                .Call(open)
                                                .StoreEax(&h)
                                                .CallWithArguments(reinterpret_cast<void*>(middle), {200})
                                                .CallWithArgument(reinterpret_cast<void*>(&Hook), 1)
                                                .Call(open)  // again in the same call: frees the first list
                                                .StoreEax(&h2)
                                                .CallWithArgument(reinterpret_cast<void*>(&Hook), 4));
    program.End();
    ASSERT_GT(Count(), 0u);
    uint32_t first = 0;
    behaviours[2] = [&] { depths[1] = depth(); };
    behaviours[3] = [&] {
        depths[2] = depth();
        EXPECT_EQ(dword(h3), 300u);
        EXPECT_EQ(dword(h2), 200u);
        EXPECT_EQ(dword(h), 100u);
    };
    behaviours[1] = [&] { first = h; };
    uint32_t reread = 0;
    behaviours[4] = [&] {
        depths[3] = depth();
        reread = dword(h2);
    };
    callPtr(outer, 100);
    EXPECT_EQ(depths[1], 2u);
    EXPECT_EQ(depths[2], 3u);
    EXPECT_EQ(depths[3], 1u) << "reopening in the outer function drops the inner lists and its own first one";
    EXPECT_EQ(reread, 100u) << "the new list reads the outer function's arguments";
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(dword(first), 0u);
    EXPECT_EQ(Error(), "Runtime Error - Invalid Arglist parameter provided");
}

TEST_F(Arglists, ListsOfACoroutineGoWithItsFunctionOrItself) {
    auto create = Export<void (*)(int32_t, uint32_t, uint32_t)>("CreateCoroutine");
    auto switchTo = Export<void (*)(int32_t)>("SwitchToCoroutine");
    auto remove = Export<void (*)(int32_t)>("DeleteCoroutine");
    const uint32_t reader = Opener(1, &h);
    const uint32_t entry3 = program.Function(X86().CallWithArguments(reinterpret_cast<void*>(reader), {31, 32}));
    const uint32_t reader4 = Opener(4, &h2);
    const uint32_t entry4 = program.Function(X86().CallWithArguments(reinterpret_cast<void*>(reader4), {41}));
    program.End();
    ASSERT_GT(Count(), 0u);
    uint32_t inside = 0;
    behaviours[1] = [&] {
        inside = depth();
        switchTo(0);  // suspended with the list open
    };
    behaviours[4] = [&] { switchTo(0); };
    create(3, entry3, 0);
    create(4, entry4, 0);
    switchTo(3);
    EXPECT_EQ(inside, 1u);
    EXPECT_EQ(depth(), 0u) << "coroutine 0 has no lists of its own";
    // A handle passed to another coroutine reads the stack of the function that opened it.
    EXPECT_EQ(dword(h), 31u);
    EXPECT_EQ(dword(h), 32u);
    switchTo(3);  // its function returns: its lists are freed
    EXPECT_EQ(dword(h), 0u);
    EXPECT_EQ(Error(), "Runtime Error - Invalid Arglist parameter provided");
    switchTo(4);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(dword(h2), 41u);
    EXPECT_EQ(Error(), "");
    remove(4);
    EXPECT_EQ(dword(h2), 0u);
    EXPECT_EQ(Error(), "Runtime Error - Invalid Arglist parameter provided") << "deleting it freed its list";
}

// A string argument whose address cannot be read faults inside the guarded read: the read
// ends in the guard's message and a null string, in coroutine 0 and on a coroutine's own
// stack alike, and the old string is still given back.
TEST_F(Arglists, AFaultInsideAReadEndsInTheGuard) {
    auto create = Export<void (*)(int32_t, uint32_t, uint32_t)>("CreateCoroutine");
    auto switchTo = Export<void (*)(int32_t)>("SwitchToCoroutine");
    const uint32_t reader = Opener(1, &h);
    const uint32_t entry = program.Function(X86().CallWithArguments(reinterpret_cast<void*>(reader), {1}));
    program.End();
    ASSERT_GT(Count(), 0u);
    std::vector<std::pair<int32_t, std::string>> seen;  // (CURRENT COROUTINE, outcome)
    behaviours[1] = [&] {
        char* old = nullptr;
        StandIn_Core()->createDeleteString(&old, 8);
        char* s = text(old, h);
        seen.emplace_back(Export<int32_t (*)()>("CurrentCoroutine")(), (s ? "string" : "null") + (" " + Error()));
    };
    callPtr(reader, 1);  // 1 stands where a string's address belongs
    create(3, entry, 0);
    switchTo(3);
    const std::string outcome = "null Runtime Error - Unknown exception occurred";
    EXPECT_EQ(seen, (std::vector<std::pair<int32_t, std::string>>{{0, outcome}, {3, outcome}}));
}

TEST_F(Arglists, BadHandles) {
    program.End();
    uint32_t stack[4] = {7, 8, 9, 10};
    const uint32_t garbage[] = {0, 1, reinterpret_cast<uint32_t>(stack), 0xFFFFFFF0u};
    for (uint32_t handle : garbage) {
        SCOPED_TRACE(handle);
        const struct {
            const char* what;
            std::function<bool()> call;
        } reads[] = {
            {"dword", [&] { return dword(handle) == 0; }},
            {"qword", [&] { return qword(handle) == 0; }},
            {"double", [&] { return real(handle) == 0.0; }},
            {"reset", [&] { return reset(handle), true; }},
            {"string", [&] {
                 char* old = nullptr;
                 StandIn_Core()->createDeleteString(&old, 8);
                 return text(old, handle) == nullptr;
             }},
        };
        for (const auto& r : reads) {
            EXPECT_TRUE(r.call()) << r.what;
            EXPECT_EQ(Error(), "Runtime Error - Invalid Arglist parameter provided") << r.what;
        }
        EXPECT_EQ(FpuDepth(), 0);
    }
    EXPECT_EQ(stack[0], 7u) << "nothing was read or written through a garbage handle";
}

} // namespace
