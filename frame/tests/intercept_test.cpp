// The interception facility under Wine, on a module whose functions start in the ways
// compiled code does, called through their exports and from inside the module.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "intercept.h"

namespace {

using Fn = int (*)(int, int);  // extra arguments are harmless with the C convention

// Loads the target module on first use and keeps it for the whole program; it is null if the
// module cannot be loaded, which SetUp asserts against.
HMODULE Targets() {
    static HMODULE module = LoadLibraryA("HookTargets.dll");
    return module;
}
Fn Export(const char* name) { return reinterpret_cast<Fn>(GetProcAddress(Targets(), name)); }

// One variable and one replacement per target: the replacement counts, calls the
// target's own code through the variable with the arguments it received, and adds 1000.
constexpr int Slots = 12;
// variables[I] first holds the target's export. Attach replaces it with a trampoline that runs the
// displaced entry code, and Detach puts the export back.
void* variables[Slots];
int calls[Slots];
// Calling through variables[I] rather than the export avoids re-entering the replacement, so an
// intercepted call returns exactly original + 1000 and counts once.
template <int I> int Replacement(int a, int b) {
    ++calls[I];
    return reinterpret_cast<Fn>(variables[I])(a, b) + 1000;
}
void* const replacements[Slots] = {
    reinterpret_cast<void*>(&Replacement<0>), reinterpret_cast<void*>(&Replacement<1>),
    reinterpret_cast<void*>(&Replacement<2>), reinterpret_cast<void*>(&Replacement<3>),
    reinterpret_cast<void*>(&Replacement<4>), reinterpret_cast<void*>(&Replacement<5>),
    reinterpret_cast<void*>(&Replacement<6>), reinterpret_cast<void*>(&Replacement<7>),
    reinterpret_cast<void*>(&Replacement<8>), reinterpret_cast<void*>(&Replacement<9>),
    reinterpret_cast<void*>(&Replacement<10>), reinterpret_cast<void*>(&Replacement<11>),
};

// a and b are the arguments, and original is what the target returns when not intercepted.
struct Target {
    const char* name;
    int a, b;
    int original;
};
const Target movable[] = {
    {"FramePointer", 2, 3, 5},         {"HotPatch", 7, 0, 21},
    {"StartsWithCall", 5, 0, 105},     {"StartsWithShortJump", 9, 0, -9},
    {"StartsWithConditionalJump", 1, 0, 8}, {"VeryShort", 0, 0, 1},
    {"StartsWithNearJcc", 5, 0, 7},    {"StartsWithNearJump", 5, 0, 4},
    {"Straddles", 3, 0, 12},           {"ShortThenLea", 0, 0, 0},
    {"ShortThenNopl", 0, 0, 0},
};
// 11 targets, using indices 0 to 10 of the slot arrays.
constexpr int Movable = sizeof movable / sizeof *movable;

struct Entry {
    uint8_t bytes[16];
};
// Copies the first 16 bytes of the exported function, so an entry can be compared before and after
// patching.
Entry EntryOf(const char* name) {
    Entry e;
    std::memcpy(e.bytes, reinterpret_cast<void*>(Export(name)), sizeof e.bytes);
    return e;
}
bool operator==(const Entry& x, const Entry& y) { return std::memcmp(x.bytes, y.bytes, sizeof x.bytes) == 0; }

class Interception : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(Targets(), nullptr);
        std::memset(calls, 0, sizeof calls);
    }
    // Aborts any transaction that a failed ASSERT left open, so the next test can Begin.
    void TearDown() override { Intercept::Abort(); }
};

TEST_F(Interception, EveryKindOfEntryIsRedirectedAndItsOwnCodeStillRuns) {
    Entry before[Movable];
    // The current thread is enlisted before attaching, and Commit applies all the pending Attach
    // calls together.
    ASSERT_EQ(Intercept::Begin(), 0);
    ASSERT_EQ(Intercept::EnlistThread(GetCurrentThread()), 0);
    for (int i = 0; i < Movable; ++i) {
        before[i] = EntryOf(movable[i].name);
        variables[i] = reinterpret_cast<void*>(Export(movable[i].name));
        EXPECT_EQ(Intercept::Attach(&variables[i], replacements[i]), 0) << movable[i].name;
    }
    ASSERT_EQ(Intercept::Commit(), 0);
    for (int i = 0; i < Movable; ++i) {
        const Target& t = movable[i];
        SCOPED_TRACE(t.name);
        EXPECT_NE(variables[i], reinterpret_cast<void*>(Export(t.name))) << "the variable holds the trampoline";
        EXPECT_EQ(Export(t.name)(t.a, t.b), t.original + 1000);
        EXPECT_EQ(calls[i], 1);
        // Calling the trampoline directly bypasses the replacement, so calls[i] stays 1.
        EXPECT_EQ(reinterpret_cast<Fn>(variables[i])(t.a, t.b), t.original) << "the trampoline runs the target's code";
    }
    // A call from inside the module reaches the replacement too.
    EXPECT_EQ(Export("CallsFramePointer")(20, 22), 1042);
    // The module's own call raised calls[0] from 1 to 2.
    EXPECT_EQ(calls[0], 2);

    ASSERT_EQ(Intercept::Begin(), 0);
    ASSERT_EQ(Intercept::EnlistThread(GetCurrentThread()), 0);
    // Detach takes the same variable and replacement pair that Attach was given.
    for (int i = 0; i < Movable; ++i) EXPECT_EQ(Intercept::Detach(&variables[i], replacements[i]), 0);
    ASSERT_EQ(Intercept::Commit(), 0);
    for (int i = 0; i < Movable; ++i) {
        const Target& t = movable[i];
        SCOPED_TRACE(t.name);
        EXPECT_TRUE(EntryOf(t.name) == before[i]) << "the entry's bytes are restored exactly";
        EXPECT_EQ(variables[i], reinterpret_cast<void*>(Export(t.name)));
        EXPECT_EQ(Export(t.name)(t.a, t.b), t.original);
    }
    // Once detached, export calls no longer reach Replacement<0>, so the count stays 2.
    EXPECT_EQ(calls[0], 2);
}

TEST_F(Interception, TransactionsAndFailures) {
    const Entry before = EntryOf("FramePointer");
    // Abort: nothing changes.
    ASSERT_EQ(Intercept::Begin(), 0);
    // The refused second Begin leaves the open transaction usable.
    EXPECT_EQ(Intercept::Begin(), ERROR_INVALID_OPERATION) << "a second begin inside an open transaction";
    variables[0] = reinterpret_cast<void*>(Export("FramePointer"));
    EXPECT_EQ(Intercept::Attach(&variables[0], replacements[0]), 0);
    // Abort drops the pending Attach: entry bytes, variable and behaviour are unchanged, and the
    // replacement never ran.
    EXPECT_EQ(Intercept::Abort(), 0);
    EXPECT_TRUE(EntryOf("FramePointer") == before);
    EXPECT_EQ(variables[0], reinterpret_cast<void*>(Export("FramePointer")));
    EXPECT_EQ(Export("FramePointer")(1, 1), 2);
    EXPECT_EQ(calls[0], 0);

    // A variable holding no address fails; the transaction then commits nothing.
    ASSERT_EQ(Intercept::Begin(), 0);
    EXPECT_EQ(Intercept::Attach(&variables[0], replacements[0]), 0);
    variables[1] = nullptr;
    // Attach takes its target from the variable, so a null one fails; that failure makes Commit
    // fail and drops the earlier FramePointer attach as well.
    EXPECT_NE(Intercept::Attach(&variables[1], replacements[1]), 0);
    EXPECT_NE(Intercept::Commit(), 0);
    EXPECT_TRUE(EntryOf("FramePointer") == before);
    EXPECT_EQ(variables[0], reinterpret_cast<void*>(Export("FramePointer")));

    // Entries that cannot be moved safely are refused, and stay as they were.
    for (const char* name : {"StartsWithLoop", "TooShort", "JumpsIntoItsEntry", "FindsItself", "ShortThenLeaDisp",
                             "ShortThenHotPatch"}) {
        SCOPED_TRACE(name);
        const Entry untouched = EntryOf(name);
        ASSERT_EQ(Intercept::Begin(), 0);
        variables[2] = reinterpret_cast<void*>(Export(name));
        // Each refused Attach is followed by Abort, and the entry bytes are compared afterwards.
        EXPECT_NE(Intercept::Attach(&variables[2], replacements[2]), 0);
        EXPECT_EQ(Intercept::Abort(), 0);
        EXPECT_TRUE(EntryOf(name) == untouched);
    }
    // After these attempts, Follows still returns 3.
    EXPECT_EQ(Export("Follows")(0, 0), 3);
    // A lone ret followed by padding can be intercepted.
    ASSERT_EQ(Intercept::Begin(), 0);
    variables[3] = reinterpret_cast<void*>(Export("OnlyReturns"));
    // Only the Attach result is checked; the transaction is then aborted.
    EXPECT_EQ(Intercept::Attach(&variables[3], replacements[3]), 0);
    EXPECT_EQ(Intercept::Abort(), 0);
    // Detaching a variable that holds no trampoline fails.
    ASSERT_EQ(Intercept::Begin(), 0);
    variables[4] = reinterpret_cast<void*>(Export("FramePointer"));
    // variables[4] holds the plain export, not a trampoline, so there is nothing to detach.
    EXPECT_NE(Intercept::Detach(&variables[4], replacements[4]), 0);
    EXPECT_EQ(Intercept::Abort(), 0);
    // Nothing may be done outside a transaction.
    EXPECT_NE(Intercept::Attach(&variables[0], replacements[0]), 0);
    // Outside a transaction, Commit fails as well.
    EXPECT_NE(Intercept::Commit(), 0);
}

// A replacement that jumps to the trampoline with its incoming arguments on the stack.
extern "C" {
// Attach sets this to the trampoline, and the assembly jumps through it.
void* jumpVariable;
int jumps;
void JumpingReplacement();
}
// Increments jumps and then jumps, rather than calls, through jumpVariable. The trampoline
// therefore gets the caller's return address and arguments unchanged and returns straight to the
// caller. The leading underscores are the 32-bit Windows symbol names of the C identifiers.
__asm__(".globl _JumpingReplacement\n"
        "_JumpingReplacement:\n"
        "    incl _jumps\n"
        "    jmp *_jumpVariable\n");

int recursions;
// Example: FramePointer(3, 10) enters this four times, with a = 3, 2, 1, 0. The last call runs the
// trampoline for 10, and each of the three outer levels adds 1, giving 13.
int RecursiveReplacement(int a, int b) {
    ++recursions;
    if (a > 0) return Export("FramePointer")(a - 1, b) + 1;  // through the replacement again
    return reinterpret_cast<Fn>(variables[0])(a, b);
}

TEST_F(Interception, ReplacementsThatJumpOrRecurse) {
    struct Case {
        const char* what;
        void** variable;
        void* replacement;
        std::function<void()> check;
    } cases[] = {
        {"jumps to the trampoline", &jumpVariable, reinterpret_cast<void*>(&JumpingReplacement),
         [] {
             // The jumping replacement adds nothing, so the results are the target's own; each
             // call counts once.
             EXPECT_EQ(Export("FramePointer")(30, 12), 42);
             EXPECT_EQ(Export("FramePointer")(1, 2), 3);
             EXPECT_EQ(jumps, 2);
         }},
        {"calls itself through the export", &variables[0], reinterpret_cast<void*>(&RecursiveReplacement),
         [] {
             EXPECT_EQ(Export("FramePointer")(3, 10), 13);
             EXPECT_EQ(recursions, 4);
         }},
    };
    const Entry before = EntryOf("FramePointer");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        *c.variable = reinterpret_cast<void*>(Export("FramePointer"));
        // The variable receives the export just before Attach, which takes its target from it.
        ASSERT_EQ(Intercept::Begin(), 0);
        ASSERT_EQ(Intercept::Attach(c.variable, c.replacement), 0);
        ASSERT_EQ(Intercept::Commit(), 0);
        c.check();
        ASSERT_EQ(Intercept::Begin(), 0);
        ASSERT_EQ(Intercept::Detach(c.variable, c.replacement), 0);
        ASSERT_EQ(Intercept::Commit(), 0);
        // Each case detaches before the next one, so both start from the same entry bytes.
        EXPECT_TRUE(EntryOf("FramePointer") == before);
    }
}

TEST_F(Interception, PlugInInstallsOnlyWhenEveryStepSucceeds) {
    HMODULE probe = LoadLibraryA("FrameProbeA.dll");
    ASSERT_NE(probe, nullptr);
    // The probe's exported install, remove and query functions.
    auto install = reinterpret_cast<int (*)(int)>(GetProcAddress(probe, "InstallProbeHooks"));
    auto remove = reinterpret_cast<void (*)()>(GetProcAddress(probe, "RemoveProbeHooks"));
    auto installed = reinterpret_cast<int (*)()>(GetProcAddress(probe, "ProbeHooksInstalled"));
    ASSERT_TRUE(install && remove && installed);
    const Entry before = EntryOf("FramePointer");

    // install(1) fails with 0, leaving nothing installed and no byte changed.
    EXPECT_EQ(install(1), 0) << "a variable without an address";
    EXPECT_EQ(installed(), 0);
    EXPECT_TRUE(EntryOf("FramePointer") == before);

    EXPECT_EQ(install(0), 1);
    EXPECT_EQ(installed(), 1);
    // While the hooks are installed, FramePointer(2, 3) gives 50 instead of 5.
    EXPECT_EQ(Export("FramePointer")(2, 3), 50);
    remove();
    EXPECT_EQ(installed(), 0);
    EXPECT_TRUE(EntryOf("FramePointer") == before);
    EXPECT_EQ(Export("FramePointer")(2, 3), 5);
    FreeLibrary(probe);
}

} // namespace
