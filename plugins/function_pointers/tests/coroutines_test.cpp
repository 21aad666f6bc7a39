// Coroutines of BrenvikUtil_20 under Wine, through the real exports. Each coroutine runs a
// function of the stand-in compiled program whose body calls back into this test with an
// id; the behaviour registered for that id runs on the coroutine's own stack, where it
// records a trace and switches as a BASIC function would.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fixture.h"

namespace FunctionPointerTests {

// Shared with the argument-list tests through their extern declaration. Both fixtures clear it in
// SetUp and TearDown, so a behaviour never outlives its test.
std::map<uint32_t, std::function<void()>> behaviours;

extern "C" void __cdecl Hook(uint32_t id) {
    auto it = behaviours.find(id);
    if (it != behaviours.end()) it->second();
}

} // namespace FunctionPointerTests

namespace {

using namespace FunctionPointerTests;
using Trace = std::vector<std::pair<int, int>>;  // (CURRENT COROUTINE, step)

// The thread block's fiber field and the top of the running stack.
void* FiberOfThread() {
    void* fiber;
    // On 32-bit Windows, fs points at the thread information block, and its word at 0x10 holds the
    // running fiber, the same value GetCurrentFiber returns.
    __asm__ volatile("movl %%fs:0x10, %0" : "=r"(fiber));
    return fiber;
}
char* StackTop() {
    char* top;
    // The word at fs:4 is the high end of the running stack, which grows down from there.
    // Subtracting the stack reservation's base gives the whole reserved span.
    __asm__ volatile("movl %%fs:4, %0" : "=r"(top));
    return top;
}

// Fetches each coroutine export once per test and runs the start-up entry in SetUp, so every test
// begins with coroutine 0 in place. Tests that reload the plug-in fetch what they need afresh
// instead of using these pointers.
class Coroutines : public FunctionPointers {
protected:
    void SetUp() override {
        FunctionPointers::SetUp();
        behaviours.clear();
        trace.clear();
        start = Export<void (*)(void*)>("?ReceiveCoreDataPtr@@YAXPAX@Z");
        create = Export<void (*)(int32_t, uint32_t, uint32_t)>("CreateCoroutine");
        createDefault = Export<void (*)(int32_t, uint32_t)>("CreateCoroutineDefaultStack");
        createNamed = Export<void (*)(int32_t, const char*, uint32_t)>("CreateNamedCoroutine");
        switchTo = Export<void (*)(int32_t)>("SwitchToCoroutine");
        next = Export<void (*)()>("NextCoroutine");
        restart = Export<void (*)(int32_t)>("RestartCoroutine");
        remove = Export<void (*)(int32_t)>("DeleteCoroutine");
        exists = Export<int32_t (*)(int32_t)>("CoroutineExists");
        active = Export<int32_t (*)(int32_t)>("CoroutineActive");
        current = Export<int32_t (*)()>("CurrentCoroutine");
        endState = Export<void (*)(int32_t, uint32_t)>("CoroutineEndState");
        findFree = Export<uint32_t (*)()>("FindFreeCoroutine");
        findFreeRange = Export<uint32_t (*)(uint32_t, uint32_t)>("FindFreeCoroutineRange");
        reserved = Export<int32_t (*)(uint32_t)>("CoroutineReserved");
        releaseReserved = Export<void (*)(uint32_t)>("ReleaseReservedCoroutine");
        reserveFree = Export<uint32_t (*)()>("ReserveFreeCoroutine");
        start(StandIn_Core());
    }
    void TearDown() override {
        behaviours.clear();
        FunctionPointers::TearDown();
    }
    // A stand-in function that calls back with `id`; with End() and discovery done, it is
    // a valid coroutine entry.
    uint32_t Worker(uint32_t id) { return program.Function(X86().CallWithArgument(reinterpret_cast<void*>(&Hook), id)); }
    // Every Worker must be made before this call, because only after End() and discovery are the
    // functions valid coroutine entries.
    void Ready() {
        program.End();
        ASSERT_GT(Count(), 0u);
    }
    // Pairs each step with the number of the coroutine that ran it. A fiber that is no coroutine
    // shows up as -1.
    void Step(int step) { trace.emplace_back(current(), step); }
    std::string Error() { return StandIn::TakeRuntimeErrorText(); }

    Trace trace;
    void (*start)(void*) = nullptr;
    void (*create)(int32_t, uint32_t, uint32_t) = nullptr;
    void (*createDefault)(int32_t, uint32_t) = nullptr;
    void (*createNamed)(int32_t, const char*, uint32_t) = nullptr;
    void (*switchTo)(int32_t) = nullptr;
    void (*next)() = nullptr;
    void (*restart)(int32_t) = nullptr;
    void (*remove)(int32_t) = nullptr;
    int32_t (*exists)(int32_t) = nullptr;
    int32_t (*active)(int32_t) = nullptr;
    int32_t (*current)() = nullptr;
    void (*endState)(int32_t, uint32_t) = nullptr;
    uint32_t (*findFree)() = nullptr;
    uint32_t (*findFreeRange)(uint32_t, uint32_t) = nullptr;
    int32_t (*reserved)(uint32_t) = nullptr;
    void (*releaseReserved)(uint32_t) = nullptr;
    uint32_t (*reserveFree)() = nullptr;
};

TEST_F(Coroutines, StartUpAndTheRunningNumber) {
    start(StandIn_Core());  // a second call changes nothing
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(exists(0), 1);
    EXPECT_EQ(active(0), 1);
    const uint32_t five = Worker(5);
    Ready();
    int inside = -2;
    behaviours[5] = [&] { inside = current(); };
    create(5, five, 0);
    EXPECT_EQ(Error(), "");
    switchTo(5);
    EXPECT_EQ(inside, 5);
    EXPECT_EQ(current(), 0);
    EXPECT_EQ(active(5), 0) << "its function returned";
}

TEST_F(Coroutines, NextCoroutineWalksUpwardsAndSkipsFinishedOnes) {
    const uint32_t w3 = Worker(3), w5 = Worker(5), w7 = Worker(7);
    Ready();
    // Coroutines 3 and 7 never return. Each loops forever, recording a step and handing on with
    // NEXT, so the step numbers count how many times each was resumed.
    for (int id : {3, 7})
        behaviours[id] = [this] {
            for (int i = 0;; ++i) {
                Step(i);
                next();
            }
        };
    behaviours[5] = [this] { Step(0); };
    create(3, w3, 0);
    create(5, w5, 0);
    create(7, w7, 0);
    switchTo(5);  // runs to its end: finished, skipped from now on
    for (int i = 0; i < 3; ++i) {
        Step(100 + i);
        next();
    }
    // Worked walk: NEXT from 0 goes to 3, from 3 past finished 5 to 7, and from 7 round to 0.
    // Three rounds give steps 0, 1 and 2 in each.
    EXPECT_EQ(trace, (Trace{{5, 0}, {0, 100}, {3, 0}, {7, 0}, {0, 101}, {3, 1}, {7, 1}, {0, 102}, {3, 2}, {7, 2}}));
    EXPECT_EQ(active(5), 0);
    EXPECT_EQ(Error(), "");
}

TEST_F(Coroutines, PingPongAThousandRounds) {
    const uint32_t w = Worker(1);
    Ready();
    int rounds = 0;
    behaviours[1] = [&] {
        for (;;) {
            ++rounds;
            next();
        }
    };
    create(1, w, 0);
    // Each NEXT from 0 resumes coroutine 1, which counts a round and hands back with its own NEXT.
    // The first call starts its function, so 1000 calls make 1000 rounds.
    for (int i = 0; i < 1000; ++i) next();
    EXPECT_EQ(rounds, 1000);
    next();  // with no other coroutine active, NEXT from 0 simply goes on
    EXPECT_EQ(rounds, 1001);
    // Once 1 is deleted, only coroutine 0 is active, so NEXT comes straight back and the count
    // stays at 1001.
    remove(1);
    next();
    EXPECT_EQ(rounds, 1001);
}

TEST_F(Coroutines, SwitchingToAnInactiveCoroutineOrToItself) {
    const uint32_t w5 = Worker(5), w6 = Worker(6);
    Ready();
    behaviours[5] = [this] { Step(1); };
    behaviours[6] = [this] {
        Step(1);
        switchTo(5);  // finished: control lands in coroutine 0, not back here
        Step(2);
    };
    create(5, w5, 0);
    create(6, w6, 0);
    // Runs 5's function to its end. From then on 5 is inactive, which both later switches to it
    // depend on.
    switchTo(5);
    switchTo(5);  // from 0: returns at once
    Step(10);
    switchTo(6);
    Step(11);
    switchTo(0);  // itself: simply goes on
    Step(12);
    switchTo(6);  // resumes after its switch
    EXPECT_EQ(trace, (Trace{{5, 1}, {0, 10}, {6, 1}, {0, 11}, {0, 12}, {6, 2}}));
    EXPECT_EQ(Error(), "");
}

TEST_F(Coroutines, RunToTheEndRestartAndEndState) {
    const uint32_t w4 = Worker(4), w8 = Worker(8);
    Ready();
    behaviours[4] = [this] {
        Step(1);
        next();
        Step(2);
    };
    create(4, w4, 0);
    restart(4);
    EXPECT_EQ(Error(), "Runtime Error - Cannot restart active Coroutine 4") << "created but never run";
    switchTo(4);
    // The first switch stopped at 4's NEXT, which went back to 0. This one resumes after it, so
    // the function returns and 4 goes inactive, which RESTART requires.
    switchTo(4);
    EXPECT_EQ(active(4), 0);
    restart(4);
    EXPECT_EQ(active(4), 1);
    switchTo(4);
    EXPECT_EQ(trace, (Trace{{4, 1}, {4, 2}, {4, 1}})) << "after RESTART the function runs from the top";

    // End state 1: the function is called again at once and never goes inactive.
    int calls = 0;
    behaviours[8] = [&] {
        ++calls;
        next();
    };
    create(8, w8, 0);
    // With end state 1, each switch resumes 8 after its NEXT; its function returns and is called
    // again at once, adding one call before NEXT hands back. The first switch is the fresh start,
    // so five switches make five calls.
    endState(8, 1);
    for (int i = 0; i < 5; ++i) {
        switchTo(8);
        EXPECT_EQ(active(8), 1);
    }
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(Error(), "");
}

TEST_F(Coroutines, DeletingASuspendedCoroutineGivesItsStackBack) {
    const uint32_t w1 = Worker(1), w2 = Worker(2), w3 = Worker(3);
    Ready();
    const void* stackAddress = nullptr;
    behaviours[3] = [&] {
        int local = 0;
        stackAddress = &local;
        next();
        ADD_FAILURE() << "a deleted coroutine ran again";
    };
    // Coroutines 1 and 2 are created and never deleted, so once 3 is gone it is the lowest free
    // number.
    create(1, w1, 0);
    create(2, w2, 0);
    create(3, w3, 0);
    switchTo(3);
    ASSERT_NE(stackAddress, nullptr);
    MEMORY_BASIC_INFORMATION info{};
    // The local lies on coroutine 3's own stack. VirtualQuery shows that region committed while 3
    // exists and free once DELETE has released the stack.
    VirtualQuery(stackAddress, &info, sizeof info);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_COMMIT));
    remove(3);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(exists(3), 0);
    EXPECT_EQ(findFree(), 3u) << "its number is free again";
    VirtualQuery(stackAddress, &info, sizeof info);
    EXPECT_EQ(info.State, static_cast<DWORD>(MEM_FREE)) << "the stack was released";
    switchTo(3);
    EXPECT_EQ(Error(), "Runtime Error - Coroutine 3 does not exist");
}

TEST_F(Coroutines, ACoroutineThatDeletesItself) {
    const uint32_t w3 = Worker(3);
    Ready();
    behaviours[3] = [this] {
        Step(1);
        // Deleting the running coroutine fails like any other failure: the error is raised and
        // control goes to coroutine 0, which is where step 10 is recorded.
        remove(3);
        Step(2);
    };
    create(3, w3, 0);
    switchTo(3);
    Step(10);
    EXPECT_EQ(Error(), "Runtime Error - Attempted to delete active coroutine 3");
    // Resumes 3 just after its failed DELETE. Its function then returns, yet 3 still exists, as
    // the check below shows.
    switchTo(3);
    EXPECT_EQ(trace, (Trace{{3, 1}, {0, 10}, {3, 2}}));
    EXPECT_EQ(exists(3), 1);
}

// Every message, raised in coroutine 0 (which goes on with the error pending) and in
// coroutine 3 (control appears in 0 right after its SWITCH; switching back resumes 3
// after the failing call). Only the by-name CREATE does not switch. Where it can, a case
// also fails a later check, so that the check that comes first is the one reported.
TEST_F(Coroutines, EveryFailureReportsAndSwitchesToCoroutineZero) {
    const uint32_t w2 = Worker(2), w3 = Worker(3);
    Ready();
    char unvalidated[80];
    // Worker addresses are validated entries; one byte past w2 is not. CREATE reports that address
    // as eight hex digits.
    std::snprintf(unvalidated, sizeof unvalidated, "Attempting to call unvalidated function address: %08X", w2 + 1);
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string inZero, inThree;  // the message raised from each
        bool switches;
    };
    const std::vector<Case> cases = {
        {"unvalidated", [&] { create(2, w2 + 1, 0); }, unvalidated, unvalidated, true},
        {"exists", [&] { create(2, w2, 0); }, "Coroutine 2 already exists", "Coroutine 2 already exists", true},
        {"zero", [&] { create(0, w2, 0); }, "Illegal Coroutine ID 0", "Illegal Coroutine ID 0", true},
        {"too high", [&] { create(4097, w2, 3000000); }, "Illegal Coroutine ID 4097", "Illegal Coroutine ID 4097", true},
        {"negative", [&] { create(-1, w2, 0); }, "Illegal Coroutine ID -1", "Illegal Coroutine ID -1", true},
        {"stack", [&] { create(9, w2, 3000000); }, "Failed to reserve enough stack memory for coroutine 9",
         "Failed to reserve enough stack memory for coroutine 9", true},
        {"name", [&] { createNamed(9, "Nowhere", 0); }, "Attempting to call unknown function name: Nowhere",
         "Attempting to call unknown function name: Nowhere", false},
        {"switch", [&] { switchTo(77); }, "Coroutine 77 does not exist", "Coroutine 77 does not exist", true},
        {"restart missing", [&] { restart(77); }, "Coroutine 77 does not exist", "Coroutine 77 does not exist", true},
        {"restart 0", [&] { restart(0); }, "Illegal attempt to restart coroutine 0",
         "Illegal attempt to restart coroutine 0", true},
        {"restart active", [&] { restart(2); }, "Cannot restart active Coroutine 2", "Cannot restart active Coroutine 2",
         true},
        {"delete missing", [&] { remove(77); }, "Coroutine 77 does not exist", "Coroutine 77 does not exist", true},
        {"delete 0", [&] { remove(0); }, "Illegal attempt to delete coroutine 0", "Illegal attempt to delete coroutine 0",
         true},
        {"delete running", [&] { remove(current()); }, "Illegal attempt to delete coroutine 0",
         "Attempted to delete active coroutine 3", true},
        {"state missing", [&] { endState(77, 2); }, "Coroutine 77 does not exist", "Coroutine 77 does not exist", true},
        {"state 0", [&] { endState(0, 2); }, "Cannot set state for Coroutine 0", "Cannot set state for Coroutine 0", true},
        {"state range", [&] { endState(2, 2); }, "Coroutine state must be in the range 0 to 1",
         "Coroutine state must be in the range 0 to 1", true},
    };
    // Coroutine 2 exists and, never run, stays active. The "exists" and "restart active" cases
    // need that, and so do the end-state cases, which otherwise would not reach their own checks.
    create(2, w2, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_EQ(StandIn_ErrorCode(), 1) << "the error is pending when the next instruction runs";
        EXPECT_EQ(Error(), "Runtime Error - " + c.inZero);
        EXPECT_EQ(current(), 0);
    }
    EXPECT_EQ(exists(9), 0) << "a failed CREATE makes nothing";
    EXPECT_EQ(reserved(9), 0) << "and leaves the number free";

    std::vector<bool> resumed(cases.size(), false);
    size_t at = 0;
    // The coroutine runs the same cases in order. at is shared by reference with the loop below,
    // so after each failure the test sees which case was reached.
    behaviours[3] = [&] {
        for (at = 0; at < cases.size(); ++at) {
            cases[at].call();
            resumed[at] = true;
            // The by-name CREATE fails without switching, so the coroutine hands on itself. NEXT
            // from 3 finds no active number above it and wraps to 0, the same state a switching
            // failure leaves.
            if (!cases[at].switches) next();
        }
    };
    create(3, w3, 0);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        switchTo(3);
        EXPECT_EQ(at, i);
        EXPECT_EQ(current(), 0);
        EXPECT_EQ(Error(), "Runtime Error - " + cases[i].inThree);
        EXPECT_EQ(resumed[i], !cases[i].switches) << "control came back to 0 right after the failure";
    }
    // Resumes after the last case; the loop ends and the function returns, so 3 goes inactive.
    switchTo(3);
    EXPECT_TRUE(resumed.back());
    EXPECT_EQ(active(3), 0);
}

// A fiber the plug-in did not make runs no coroutine: CURRENT COROUTINE is -1, it has no
// lists, NEXT COROUTINE goes to coroutine 0 whichever others are active, and a failure
// switches to coroutine 0 as well.
struct ForeignFiber {
    // Run switches back to this fiber once body has ended.
    void* main = nullptr;
    std::function<void()> body;
    static void WINAPI Run(void* p) {
        auto* f = static_cast<ForeignFiber*>(p);
        f->body();
        for (;;) SwitchToFiber(f->main);  // a fiber routine must never return
    }
};

TEST_F(Coroutines, AFiberThatIsNoCoroutine) {
    const uint32_t w3 = Worker(3);
    Ready();
    behaviours[3] = [this] {
        for (;;) {
            Step(3);
            next();
        }
    };
    create(3, w3, 0);
    auto depth = Export<uint32_t (*)()>("SizeOfArgList");
    ForeignFiber foreign;
    // The fiber running this test, coroutine 0's. Switching to it from the foreign fiber is how
    // control returns here.
    foreign.main = FiberOfThread();
    foreign.body = [&] {
        Step(1);
        EXPECT_EQ(depth(), 0u);
        next();  // to coroutine 0, not to 3
        Step(2);
        switchTo(77);  // the error switch also ends in coroutine 0
        Step(3);
    };
    void* fiber = CreateFiber(0, &ForeignFiber::Run, &foreign);
    ASSERT_NE(fiber, nullptr);
    // Each SwitchToFiber runs body up to its next hand-over to coroutine 0: first the NEXT, then
    // the failing SWITCH, then body's end. The trace therefore alternates between -1 and 0.
    SwitchToFiber(fiber);
    Step(10);
    SwitchToFiber(fiber);
    Step(11);
    EXPECT_EQ(Error(), "Runtime Error - Coroutine 77 does not exist");
    SwitchToFiber(fiber);
    Step(12);
    // The fiber is deleted only after body has ended and Run has switched back, so it is no longer
    // running.
    DeleteFiber(fiber);
    EXPECT_EQ(trace, (Trace{{-1, 1}, {0, 10}, {-1, 2}, {0, 11}, {-1, 3}, {0, 12}}));
    EXPECT_EQ(Error(), "");
}

TEST_F(Coroutines, StacksOfTheSizeAskedFor) {
    const uint32_t w = Worker(1);
    Ready();
    size_t size = 0;
    behaviours[1] = [&] {
        int local = 0;
        MEMORY_BASIC_INFORMATION info{};
        VirtualQuery(&local, &info, sizeof info);
        size = StackTop() - static_cast<char*>(info.AllocationBase);
    };
    // 8192 KB is 8 MB. The check is "at least", because the span from the stack's top to its
    // reservation base may exceed the size asked for.
    create(1, w, 8192);
    switchTo(1);
    EXPECT_GE(size, 8u << 20);
    EXPECT_EQ(Error(), "");
}

TEST_F(Coroutines, CreatingUntilMemoryRunsOutFailsCleanly) {
    const uint32_t w = Worker(1);
    Ready();
    int runs = 0;
    behaviours[1] = [&] {
        for (;;) {
            ++runs;
            next();
        }
    };
    int made = 0;
    // The loop stops at the first failure, so coroutines 1 to made exist and made + 1 is the
    // number the error message names.
    for (int32_t n = 1; n <= 4096; ++n) {
        create(n, w, 256 * 1024);  // 256 MB each: address space runs out after a few
        if (StandIn_ErrorCode()) break;
        ++made;
    }
    ASSERT_GT(made, 0);
    ASSERT_LT(made, 4096);
    EXPECT_EQ(Error(), "Runtime Error - Failed to reserve enough stack memory for coroutine " + std::to_string(made + 1));
    switchTo(1);  // each runs once and hands on to the next
    EXPECT_EQ(runs, made) << "the earlier coroutines still run";
    for (int32_t n = 1; n <= made; ++n) remove(n);
    EXPECT_EQ(Error(), "");
    create(made + 1, w, 256 * 1024);
    EXPECT_EQ(Error(), "") << "deleting them gave the space back";
}

TEST_F(Coroutines, EachCoroutineReadsItsOwnResults) {
    static constexpr double sevenAndAHalf = 7.5, nineAndAHalf = 9.5;
    static const char* const seven = "seven";
    static const char* const nine = "nine";
    // Returns 7 (7.5, "seven") after switching away and back in the middle of the call.
    const uint32_t slowSeven = program.Function(X86()
                                                    .CallWithArgument(reinterpret_cast<void*>(&Hook), 20)
                                                    .LoadDouble(&sevenAndAHalf)
                                                    .MovEax(7));
    const uint32_t sevenText = program.Function(X86().MovEax(reinterpret_cast<uint32_t>(seven)));
    const uint32_t nineDouble = program.Function(X86().LoadDouble(&nineAndAHalf).MovEax(9));
    const uint32_t nineText = program.Function(X86().MovEax(reinterpret_cast<uint32_t>(nine)));
    const uint32_t w2 = Worker(2), w4 = Worker(4);
    Ready();
    auto callPtr = Export<uint32_t (*)(uint32_t, ...)>("CallFunctionPtr");
    // One export read as two types: under cdecl an int result comes back in eax and a double in
    // the FPU's top register, so each cast reads one of them.
    void* general = get("ReturnResult_general");
    auto returnedInteger = reinterpret_cast<int32_t (*)()>(general);
    auto returnedDouble = reinterpret_cast<double (*)()>(general);
    auto returnedString = Export<char* (*)(char*)>("ReturnResult_string");

    // Runs inside slowSeven's call from coroutine 2. NEXT from 2 reaches 4 first; 4 starts fresh,
    // reads results it never made (0 and 0.0) and returns. By the switch to 4 below, it has
    // already finished.
    behaviours[20] = [&] { next(); };
    int32_t integer2 = 0;
    double double2 = 0;
    std::string text2;
    behaviours[2] = [&] {
        callPtr(slowSeven);  // coroutine 0 makes its own call meanwhile
        integer2 = returnedInteger();
        double2 = returnedDouble();
        callPtr(sevenText);
        text2 = returnedString(nullptr);
        next();
    };
    int32_t fresh = -1;
    double freshDouble = -1;
    behaviours[4] = [&] {
        fresh = returnedInteger();
        freshDouble = returnedDouble();
    };
    create(2, w2, 0);
    create(4, w4, 0);
    switchTo(2);  // coroutine 2 is now inside its call
    callPtr(nineDouble);
    // slowSeven then loads 7.5 and returns 7. Coroutine 2 reads those values, not the 9 and 9.5
    // from coroutine 0's call in between, then calls sevenText, and its NEXT wraps back to 0.
    switchTo(2);  // its call returns; it reads its results, then calls for its string
    EXPECT_EQ(integer2, 7);
    EXPECT_EQ(double2, 7.5);
    EXPECT_EQ(text2, "seven");
    // Coroutine 2's calls left coroutine 0's own results untouched.
    EXPECT_EQ(returnedInteger(), 9);
    EXPECT_EQ(returnedDouble(), 9.5);
    callPtr(nineText);
    EXPECT_STREQ(returnedString(nullptr), "nine");
    switchTo(4);
    EXPECT_EQ(fresh, 0);
    EXPECT_EQ(freshDouble, 0.0);
    EXPECT_EQ(Error(), "");
}

TEST_F(Coroutines, NumberPoolWithCoroutines) {
    const uint32_t w = Worker(1);
    Ready();
    EXPECT_EQ(findFree(), 1u);
    EXPECT_EQ(reserved(0), 1) << "0 is never free";
    create(1, w, 0);
    EXPECT_EQ(reserved(1), 1);
    EXPECT_EQ(findFree(), 2u);
    releaseReserved(1);  // it exists: nothing changes
    EXPECT_EQ(reserved(1), 1);
    // RESERVE hands out the lowest free number and marks it, so 2 counts as reserved although
    // nothing exists there.
    EXPECT_EQ(reserveFree(), 2u);
    createDefault(2, w);
    EXPECT_EQ(Error(), "") << "a reserved number may be created";
    remove(2);
    EXPECT_EQ(reserved(2), 0) << "deleting gives it back, reserved or not";
    EXPECT_EQ(reserveFree(), 2u);
    releaseReserved(2);
    EXPECT_EQ(reserved(2), 0);
    // The range 1 to 1 holds only coroutine 1, which exists, so there is no free number and the
    // result is 0.
    EXPECT_EQ(findFreeRange(1, 1), 0u);
    EXPECT_EQ(Error(), "");
}

TEST_F(Coroutines, CommandsBeforeStartUpStartTheCoroutinesThemselves) {
    // A fresh load of the plug-in whose start-up entry was never called.
    FreeLibrary(plugin);
    plugin = LoadLibraryA("BrenvikUtil_20.dll");
    ASSERT_NE(plugin, nullptr);
    const uint32_t w = Worker(1);
    Ready();
    int inside = -2;
    // The export is fetched inside the behaviour, because the fixture's pointers belong to the
    // library that was just unloaded.
    behaviours[1] = [&] { inside = Export<int32_t (*)()>("CurrentCoroutine")(); };
    Export<void (*)(int32_t, uint32_t)>("CreateCoroutineDefaultStack")(1, w);
    Export<void (*)(int32_t)>("SwitchToCoroutine")(1);
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(Export<int32_t (*)()>("CurrentCoroutine")(), 0);
    EXPECT_EQ(Error(), "");
}

// A thread that is a fiber already keeps its fiber as coroutine 0, and the plug-in leaves
// it a fiber when it is unloaded.
TEST_F(Coroutines, AThreadThatIsAFiberAlready) {
    // The thread becomes a fiber while no copy of the plug-in is loaded, so the next load finds it
    // a fiber already.
    FreeLibrary(plugin);
    void* own = ConvertThreadToFiber(nullptr);
    ASSERT_NE(own, nullptr);
    plugin = LoadLibraryA("BrenvikUtil_20.dll");
    ASSERT_NE(plugin, nullptr);
    Export<void (*)(void*)>("?ReceiveCoreDataPtr@@YAXPAX@Z")(StandIn_Core());
    const uint32_t w = Worker(1);
    Ready();
    behaviours[1] = [&] { Step(1); };
    Export<void (*)(int32_t, uint32_t)>("CreateCoroutineDefaultStack")(1, w);
    Export<void (*)(int32_t)>("SwitchToCoroutine")(1);
    EXPECT_EQ(trace, (Trace{{1, 1}}));
    EXPECT_EQ(FiberOfThread(), own);
    FreeLibrary(plugin);
    EXPECT_EQ(FiberOfThread(), own) << "the thread is still the fiber it was";
    // ConvertFiberToThread succeeds only on a thread that is a fiber, so this also shows the
    // thread kept that state through the unload.
    EXPECT_TRUE(ConvertFiberToThread());
    // Leaves the fixture with the plug-in loaded again.
    plugin = LoadLibraryA("BrenvikUtil_20.dll");
}

TEST_F(Coroutines, LoadingAgainAndAgainGivesTheStacksBack) {
    const uint32_t w = Worker(1);
    Ready();
    Export<void (*)(uint32_t)>("RegisterFunctionPtr")(w);
    for (int load = 0; load < 50; ++load) {
        SCOPED_TRACE(load);
        FreeLibrary(plugin);
        plugin = LoadLibraryA("BrenvikUtil_20.dll");
        ASSERT_NE(plugin, nullptr);
        Export<void (*)(void*)>("?ReceiveCoreDataPtr@@YAXPAX@Z")(StandIn_Core());
        // w is registered in each fresh load, so CREATE accepts it as a known entry.
        Export<void (*)(uint32_t)>("RegisterFunctionPtr")(w);
        auto make = Export<void (*)(int32_t, uint32_t, uint32_t)>("CreateCoroutine");
        // 20 stacks of 4 MB over 50 loads come to 4000 MB, more than a 32-bit process can reserve
        // at once. The loop only gets through if each unload releases the previous load's stacks.
        for (int32_t n = 1; n <= 20; ++n) make(n, w, 4096);  // 4 MB each, 80 MB a load
        ASSERT_EQ(Error(), "");
    }
}

} // namespace

// The child process of the test below: the plug-in under another file name, alone in a
// folder, whose RELEASE RESERVED COROUTINE looks for "BrenvikUtil_20.dll" by name.
int RenamedCopyChild() {
    // Message boxes are written to stdout, so the parent sees them in the child's output.
    StandIn::InstallMessageBoxRecorder(stdout, true);
    HMODULE copy = LoadLibraryA("Renamed20.dll");
    if (!copy) return 2;
    reinterpret_cast<void (*)(void*)>(GetProcAddress(copy, "?ReceiveCoreDataPtr@@YAXPAX@Z"))(StandIn_Core());
    // The library was loaded as Renamed20.dll, and no file named BrenvikUtil_20.dll is in the
    // folder. The expected output shows a message box followed by the core's Quit, and "returned"
    // never appears.
    reinterpret_cast<void (*)(uint32_t)>(GetProcAddress(copy, "ReleaseReservedCoroutine"))(5);
    std::printf("returned\n");
    return 3;
}

namespace {

TEST_F(Coroutines, ReleaseFindsTheLibraryByItsFileName) {
    const std::string here = StandIn::ThisProgram();
    const std::string bin = here.substr(0, here.find_last_of('\\'));
    const std::string alone = folder + "\\alone";
    CreateDirectoryA(alone.c_str(), nullptr);
    // Copies the test program, the core library and the plug-in under another name into a folder
    // of their own, so no file there carries the plug-in's own name.
    ASSERT_TRUE(CopyFileA(here.c_str(), (alone + "\\child.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((bin + "\\DBProCore.dll").c_str(), (alone + "\\DBProCore.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((bin + "\\BrenvikUtil_20.dll").c_str(), (alone + "\\Renamed20.dll").c_str(), FALSE));
    std::string output;
    EXPECT_EQ(StandIn::RunProgram("\"" + alone + "\\child.exe\" --renamed-copy", output), 0);
    // The display is closed before the message box appears, and Quit follows it.
    EXPECT_NE(output.find("[DBProCore] CloseDisplay\n[MessageBox] BrenvikUtil_20.dll: This library is required by this "
                          "program (style 0x10, no owner)\n[DBProCore] Quit\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("returned"), std::string::npos) << output;
    for (const char* f : {"child.exe", "DBProCore.dll", "Renamed20.dll"}) DeleteFileA((alone + "\\" + f).c_str());
    RemoveDirectoryA(alone.c_str());
}

} // namespace
