// The frame under Wine, through the real exports of a probe plug-in built with it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host_runtime.h"

namespace {

// The probe plug-in's exports, called as the compiled program calls them.
struct Probe {
    // Each Probe holds its own LoadLibrary reference to the plug-in and releases it in its
    // destructor, so tests that check unloading end the Probe's scope first.
    HMODULE module = nullptr;
    // A missing export records a failure but still returns null, so the test goes on until that
    // pointer is called.
    template <class F> F get(const char* name) {
        auto f = reinterpret_cast<F>(GetProcAddress(module, name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    // All thirteen exports are bound here, so both probe plug-ins must export every one of them,
    // whichever ones a test uses.
    explicit Probe(const char* file) : module(LoadLibraryA(file)) {
        EXPECT_NE(module, nullptr) << file;
        echo = get<char* (*)(char*, const char*)>("EchoString");
        fail = get<char* (*)(char*)>("FailString");
        lastMessage = get<char* (*)(char*)>("LastMessage");
        textLength = get<int (*)(const char*)>("TextLength");
        coreData = get<unsigned (*)()>("CoreDataAddress");
        report = get<int (*)(const char*)>("Report");
        reportRepeated = get<int (*)(int)>("ReportRepeated");
        reportNumbered = get<int (*)(const char*, int)>("ReportNumbered");
        throwAfterReport = get<int (*)(const char*)>("ThrowAfterReport");
        guardedBody = get<int (*)(int)>("GuardedBody");
        guardedDouble = get<double (*)(int)>("GuardedDouble");
        errorPending = get<int (*)()>("ErrorPending");
        raiseHostError = get<void (*)(int)>("RaiseHostError");
    }
    ~Probe() {
        if (module) FreeLibrary(module);
    }
    // Passes null as the old string and frees the returned host string, so reading the message
    // leaves TearDown's live-string count unchanged.
    std::string message() {
        char* s = lastMessage(nullptr);
        std::string text = s ? s : "<null>";
        FreeHost(s);
        return text;
    }
    static void FreeHost(char* s) {
        if (s) StandIn_Core()->createDeleteString(&s, 0);
    }
    char* (*echo)(char*, const char*);
    char* (*fail)(char*);
    char* (*lastMessage)(char*);
    int (*textLength)(const char*);
    unsigned (*coreData)();
    int (*report)(const char*);
    int (*reportRepeated)(int);
    int (*reportNumbered)(const char*, int);
    int (*throwAfterReport)(const char*);
    int (*guardedBody)(int);
    double (*guardedDouble)(int);
    int (*errorPending)();
    void (*raiseHostError)(int);
};

// Drains every recorded box and expects exactly one; with none it returns a marker text, so the
// caller's comparison fails instead of indexing an empty list.
std::string OnlyBoxText() {
    auto boxes = StandIn::TakeMessageBoxes();
    EXPECT_EQ(boxes.size(), 1u);
    return boxes.empty() ? "<no box>" : boxes[0].text;
}

class Frame : public ::testing::Test {
protected:
    // Baselines are taken after the box list is drained, so each test counts only its own strings
    // and boxes.
    void SetUp() override {
        StandIn_ClearError();
        StandIn::TakeMessageBoxes();
        strings = StandIn_LiveStrings();
        badFrees = StandIn_BadFrees();
    }
    // Restores the shared state first, then requires every host string made during the test to
    // have been freed exactly once.
    void TearDown() override {
        StandIn::RestoreMessageBoxImport();
        StandIn_ClearError();
        StandIn_SetCoreAvailable(1);
        EXPECT_EQ(StandIn_LiveStrings(), strings) << "host strings leaked";
        EXPECT_EQ(StandIn_BadFrees(), badFrees) << "a host string was freed twice or was never made";
    }
    int strings = 0, badFrees = 0;
};

// Traced from the baseline: the first echo makes one string, and each later echo frees its first
// argument and makes another, so three are made while only one is ever live.
TEST_F(Frame, StringResultsReplaceAndFreeTheOldString) {
    Probe p("FrameProbeA.dll");
    const int made = StandIn_StringsMade();
    char* first = p.echo(nullptr, "first");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "first");
    EXPECT_EQ(StandIn_IsLiveString(first), 1);
    char* second = p.echo(first, "second");
    EXPECT_STREQ(second, "second");
    EXPECT_EQ(StandIn_LiveStrings(), strings + 1) << "old string kept";
    char* empty = p.echo(second, nullptr);  // a null argument is the empty string
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(StandIn_LiveStrings(), strings + 1) << "old string kept";
    EXPECT_EQ(StandIn_StringsMade(), made + 3);
    EXPECT_EQ(p.textLength(nullptr), 0);
    // The failed call frees empty and returns null, which brings the live count back to the
    // baseline TearDown expects.
    EXPECT_EQ(p.fail(empty), nullptr);  // a failing string function still frees the old one
    EXPECT_EQ(StandIn_IsLiveString(empty), 0);
}

TEST_F(Frame, CoreDataIsFetchedOnceAndRetriedWhileMissing) {
    Probe p("FrameProbeB.dll");
    // With no core record, each fetch shows its own box and returns 0, and nothing about the
    // failure is cached.
    StandIn_SetCoreAvailable(0);
    EXPECT_EQ(p.coreData(), 0u);
    EXPECT_EQ(p.coreData(), 0u);
    auto boxes = StandIn::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u) << "one box per fetch attempt";
    for (auto& box : boxes) {
        EXPECT_EQ(box.text, "Unable to get core pointer");
        EXPECT_EQ(box.caption, "No Core Pointer");
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.style, static_cast<unsigned>(MB_OK));
    }
    StandIn_SetCoreAvailable(1);
    // Addresses are compared as unsigned, which holds only in a 32-bit process.
    EXPECT_EQ(p.coreData(), reinterpret_cast<unsigned>(StandIn_Core()));
    const int calls = StandIn_GetGlobPtrCalls();
    EXPECT_EQ(p.coreData(), reinterpret_cast<unsigned>(StandIn_Core()));
    EXPECT_EQ(StandIn_GetGlobPtrCalls(), calls) << "a cached record must not be fetched again";
}

TEST_F(Frame, DependencyListAndEntryPoints) {
    Probe p("FrameProbeA.dll");
    // Entry points are looked up by their decorated names, not the plain names used for the
    // probe's other exports.
    auto count = p.get<int (*)()>("?GetNumDependencies@@YAHXZ");
    auto id = p.get<const char* (*)(int)>("?GetDependencyID@@YAPBDH@Z");
    ASSERT_EQ(count(), 2);
    EXPECT_STREQ(id(0), "DBProCore.dll");
    EXPECT_STREQ(id(1), "FrameProbeModule.dll");
    // Indices on both sides of the two-entry list give null.
    EXPECT_EQ(id(2), nullptr);
    EXPECT_EQ(id(-1), nullptr);
    auto calls = p.get<int (*)(int)>("EntryCalls");
    p.get<void (*)(void*)>("?ReceiveCoreDataPtr@@YAXPAX@Z")(StandIn_Core());
    p.get<void (*)()>("?PreDestructor@@YAXXZ")();
    p.get<void (*)()>("?Destructor@@YAXXZ")();
    // Each of the three counters read through EntryCalls reaches exactly 1 after the three entry
    // points run once.
    EXPECT_EQ(calls(0), 1);
    EXPECT_EQ(calls(1), 1);
    EXPECT_EQ(calls(2), 1);
}

TEST_F(Frame, ModuleLoadedByThePlugInIsLoadedOnceAndReleasedAtUnload) {
    ASSERT_EQ(GetModuleHandleA("FrameProbeModule.dll"), nullptr);
    {
        Probe p("FrameProbeA.dll");
        // CallProbeModule doubles its argument through the module: 21 gives 42 and -4 gives -8.
        EXPECT_EQ(p.get<int (*)(int)>("CallProbeModule")(21), 42);
        EXPECT_EQ(p.get<int (*)(int)>("CallProbeModule")(-4), -8);
        EXPECT_EQ(p.get<int (*)()>("ProbeModuleLoadedHere")(), 1);
        EXPECT_NE(GetModuleHandleA("FrameProbeModule.dll"), nullptr);
    }
    // Loaded twice, it would still be loaded now.
    EXPECT_EQ(GetModuleHandleA("FrameProbeModule.dll"), nullptr);
}

TEST_F(Frame, ModuleLoadedBeforeIsNotReleasedByThePlugIn) {
    HMODULE mine = LoadLibraryA("FrameProbeModule.dll");
    ASSERT_NE(mine, nullptr);
    {
        Probe p("FrameProbeA.dll");
        EXPECT_EQ(p.get<int (*)(int)>("CallProbeModule")(5), 10);
        EXPECT_EQ(p.get<int (*)()>("ProbeModuleLoadedHere")(), 0);
    }
    // The plug-in's unload left the test's reference in place, and the single FreeLibrary below
    // then unloads the module.
    EXPECT_EQ(GetModuleHandleA("FrameProbeModule.dll"), mine);
    FreeLibrary(mine);
    EXPECT_EQ(GetModuleHandleA("FrameProbeModule.dll"), nullptr) << "the plug-in took a reference it kept";
}

TEST_F(Frame, ReportedMessageReplacesHostTextAndKeepsTheLineTail) {
    Probe p("FrameProbeA.dll");
    // The %d is filled from the second argument; the report sets the host's error code to 1 and
    // returns 0.
    EXPECT_EQ(p.reportNumbered("File number %d is already in use", 3), 0);
    EXPECT_EQ(StandIn_ErrorCode(), 1);
    EXPECT_EQ(p.message(), "Runtime Error - File number 3 is already in use");
    ASSERT_TRUE(StandIn::ShowRuntimeError(12));
    auto shown = StandIn::TakeMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    // ShowRuntimeError appends the line to the reported text and clears the error code.
    EXPECT_EQ(shown[0].text, "Runtime Error - File number 3 is already in use at line 12");
    EXPECT_EQ(shown[0].caption, "Error");
    EXPECT_EQ(shown[0].style, static_cast<unsigned>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(StandIn_ErrorCode(), 0);

    // Host boxes that are not runtime errors pass unchanged, even after an error.
    MessageBoxA(nullptr, "Hello", "Note", MB_OK);
    auto boxes = StandIn::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Hello");
    EXPECT_EQ(boxes[0].caption, "Note");
    // A runtime-error text without a line is replaced by the message alone; owner,
    // caption and style pass through.
    const HWND owner = reinterpret_cast<HWND>(0x1234);
    MessageBoxA(owner, "Runtime Error 7 - Something", "Caption", MB_YESNO | MB_ICONWARNING);
    boxes = StandIn::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Runtime Error - File number 3 is already in use");
    EXPECT_EQ(boxes[0].owner, owner);
    EXPECT_EQ(boxes[0].caption, "Caption");
    EXPECT_EQ(boxes[0].style, static_cast<unsigned>(MB_YESNO | MB_ICONWARNING));
    // The same error shown again does not collect a second tail.
    MessageBoxA(nullptr, "Runtime Error 1 - Command failed at line 40", "Error", MB_OK);
    EXPECT_EQ(OnlyBoxText(), "Runtime Error - File number 3 is already in use at line 40");
}

TEST_F(Frame, MessagesAreCutAt1023Characters) {
    Probe p("FrameProbeA.dll");
    const std::string prefix = "Runtime Error - ";
    // The prefix is 16 characters, so up to 1007 x's fit: 1007 gives exactly 1023, and 1008 or
    // more are cut to 1023.
    struct Case {
        int length;
        size_t expected;
    } cases[] = {{0, 16}, {1000, 1016}, {1007, 1023}, {1008, 1023}, {1022, 1023}, {5000, 1023}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        p.reportRepeated(c.length);
        std::string m = p.message();
        EXPECT_EQ(m.size(), c.expected);
        EXPECT_EQ(m.compare(0, prefix.size(), prefix), 0);
        // Cutting never breaks the prefix and leaves nothing but x's after it.
        EXPECT_EQ(m.find_first_not_of('x', prefix.size()), std::string::npos);
    }
    // A long message still gets the host's line tail only as far as the buffer holds.
    StandIn::ShowRuntimeError(3);
    // The message is already 1023 characters, so the line tail adds nothing.
    EXPECT_EQ(OnlyBoxText().size(), 1023u);
}

TEST_F(Frame, ReportThrowAndCatchGivesExactlyOneMessage) {
    Probe p("FrameProbeA.dll");
    // A report followed by a throw still yields a single prefixed message and returns 0.
    EXPECT_EQ(p.throwAfterReport("Coroutine 4 already exists"), 0);
    EXPECT_EQ(p.message(), "Runtime Error - Coroutine 4 already exists");
    EXPECT_EQ(StandIn_ErrorCode(), 1);
}

// Reads fs:0, the head of the current thread's structured exception handler chain on 32-bit x86
// Windows.
void* ExceptionChainHead() {
    void* head;
    __asm__ volatile("movl %%fs:0, %0" : "=r"(head));
    return head;
}

TEST_F(Frame, EveryErrorInAGuardedBodyEndsInUnknownException) {
    Probe p("FrameProbeA.dll");
    auto terminationRuns = p.get<int (*)()>("TerminationHandlerRuns");
    struct Case {
        int kind;
        int result;  // 1: the body's own (inner) guard took it and the body completed
        const char* what;
    } cases[] = {{1, 0, "null write"},
                 {2, 0, "division by zero"},
                 {3, 0, "fault inside the C runtime"},
                 {4, 0, "C++ exception of our own compiler"},
                 {8, 0, "foreign C++ exception raised non-continuable"},
                 {7, 0, "another non-continuable code"},
                 {9, 0, "raise inside a frame with a termination handler"},
                 {10, 0, "stack overflow"},
                 {10, 0, "second stack overflow"},
                 {6, 1, "nested guards: the inner one takes the fault"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandIn_ClearError();
        p.report("earlier message");  // overwritten: nothing was pending when the fault came
        StandIn_ClearError();
        // The chain head taken before each call must be the same after it, whichever way the
        // guarded body ended.
        void* chain = ExceptionChainHead();
        const int runsBefore = terminationRuns();
        EXPECT_EQ(p.guardedBody(c.kind), c.result);
        EXPECT_EQ(ExceptionChainHead(), chain) << "a frame was left in the thread's chain";
        EXPECT_EQ(StandIn_ErrorCode(), 1);
        EXPECT_EQ(p.message(), "Runtime Error - Unknown exception occurred");
        // Only kind 9 raises within a frame that has a termination handler, so only there must its
        // run counter move by one.
        if (c.kind == 9) {
            EXPECT_EQ(terminationRuns(), runsBefore + 1) << "the termination handler did not run";
        }
        // The plug-in goes on working.
        StandIn_ClearError();
        // After each fault, the same exports must work again and leave no error.
        EXPECT_EQ(p.guardedBody(0), 1);
        EXPECT_EQ(p.guardedDouble(0), 2.5);
        EXPECT_EQ(StandIn_ErrorCode(), 0);
    }
    // A fault in the double-returning body gives 0.0.
    EXPECT_EQ(p.guardedDouble(1), 0.0);
    StandIn_ClearError();
    EXPECT_EQ(p.guardedDouble(0), 2.5) << "floating-point stack left unbalanced";
    // A fault that Windows handles inside its own function is not taken by the guard.
    EXPECT_EQ(p.guardedBody(5), 1);
    EXPECT_EQ(StandIn_ErrorCode(), 0);
    // A pending error is left as it is.
    p.raiseHostError(42);
    // A fault while error 42 is pending still returns 0, but error 42, not 1, is what remains.
    EXPECT_EQ(p.guardedBody(1), 0);
    EXPECT_EQ(StandIn_ErrorCode(), 42);
}

TEST_F(Frame, SecondPlugInIsRefusedTheSlotAndRetriesAtEachReport) {
    Probe a("FrameProbeA.dll");
    Probe b("FrameProbeB.dll");
    // Before either plug-in reports, the host's MessageBoxA import slot holds user32's function.
    void* user32Box = StandIn::User32MessageBoxA();
    ASSERT_EQ(*StandIn::MessageBoxImportSlot(), user32Box);
    a.report("from A");
    // A's first report puts its filter into the slot.
    void* filterA = *StandIn::MessageBoxImportSlot();
    EXPECT_NE(filterA, user32Box);
    b.report("from B");
    EXPECT_EQ(*StandIn::MessageBoxImportSlot(), filterA) << "B's filter must be refused";
    StandIn::ShowRuntimeError(5);
    EXPECT_EQ(OnlyBoxText(), "Runtime Error - from A at line 5");

    // Once the slot points into user32 again, B's next report takes it.
    StandIn::RestoreMessageBoxImport();
    b.report("from B again");
    EXPECT_NE(*StandIn::MessageBoxImportSlot(), user32Box);
    EXPECT_NE(*StandIn::MessageBoxImportSlot(), filterA);
    StandIn::ShowRuntimeError(6);
    // B's message, not A's, reaches the shown box, with the line tail.
    EXPECT_EQ(OnlyBoxText(), "Runtime Error - from B again at line 6");
}

// The number pool through the six generated commands and the resource's own commands.
struct PoolCommands {
    // Binds the six commands generated for the noun Probe, plus the probe's own create and delete
    // exports.
    explicit PoolCommands(Probe& p)
        : findFree(p.get<uint32_t (*)()>("FindFreeProbe")),
          findFreeRange(p.get<uint32_t (*)(uint32_t, uint32_t)>("FindFreeProbeRange")),
          reserveFree(p.get<uint32_t (*)()>("ReserveFreeProbe")),
          reserveFreeRange(p.get<uint32_t (*)(uint32_t, uint32_t)>("ReserveFreeProbeRange")),
          release(p.get<void (*)(uint32_t)>("ReleaseReservedProbe")),
          reserved(p.get<int (*)(uint32_t)>("ProbeReserved")),
          create(p.get<int (*)(uint32_t)>("CreateProbe")),
          destroy(p.get<int (*)(uint32_t)>("DeleteProbe")) {}
    uint32_t (*findFree)();
    uint32_t (*findFreeRange)(uint32_t, uint32_t);
    uint32_t (*reserveFree)();
    uint32_t (*reserveFreeRange)(uint32_t, uint32_t);
    void (*release)(uint32_t);
    int (*reserved)(uint32_t);
    int (*create)(uint32_t);
    int (*destroy)(uint32_t);
};

TEST_F(Frame, NumberPoolCommands) {
    Probe p("FrameProbeB.dll");
    PoolCommands pool(p);
    // A fresh pool.
    EXPECT_EQ(pool.findFree(), 1u);
    // Numbers outside 1 ... 4096 are never free, so 0 and 4097 read as reserved.
    EXPECT_EQ(pool.reserved(0), 1);
    EXPECT_EQ(pool.reserved(4097), 1);
    EXPECT_EQ(pool.reserved(4096), 0);
    // Reserve twice, release the first.
    EXPECT_EQ(pool.reserveFree(), 1u);
    EXPECT_EQ(pool.reserveFree(), 2u);
    pool.release(1);
    EXPECT_EQ(pool.findFree(), 1u);
    pool.release(2);
    // Range searches.
    struct Range {
        uint32_t start, size, found;
    } ranges[] = {{5, 0, 0}, {0, 10, 0}, {1, 4, 1}, {4096, 1, 4096}, {4097, 5, 0}, {4090, 0xFFFFFFFFu, 0}};
    // Size 0 and start 0 find nothing, and 4097 lies above every free range; 4090 plus 0xFFFFFFFF
    // minus 1 wraps to 4088, below the start, so that span counts as empty.
    for (const Range& r : ranges) EXPECT_EQ(pool.findFreeRange(r.start, r.size), r.found) << r.start << "+" << r.size;
    for (uint32_t n = 5; n <= 9; ++n) EXPECT_EQ(pool.reserveFreeRange(n, 1), n);
    // With 5 ... 9 taken, a span of five from 5 finds nothing and a span of six reaches 10.
    EXPECT_EQ(pool.findFreeRange(5, 5), 0u);
    EXPECT_EQ(pool.findFreeRange(5, 6), 10u);
    EXPECT_EQ(pool.reserveFreeRange(5, 5), 0u);
    EXPECT_EQ(pool.reserved(7), 1);
    // Released out of order, the numbers join up again.
    pool.release(7);
    pool.release(5);
    pool.release(9);
    pool.release(6);
    pool.release(8);
    EXPECT_EQ(pool.findFreeRange(5, 1), 5u);
    EXPECT_EQ(pool.findFree(), 1u);
    // A resource that exists is not released by the release command; deleting it frees it.
    ASSERT_EQ(pool.create(3), 1);
    EXPECT_EQ(pool.reserved(3), 1);
    // The release command checks existence first, so a number held by an existing resource stays
    // reserved.
    pool.release(3);
    EXPECT_EQ(pool.reserved(3), 1);
    ASSERT_EQ(pool.destroy(3), 1);
    EXPECT_EQ(pool.reserved(3), 0);
    // A number reserved before its creation is free again after the deletion.
    EXPECT_EQ(pool.reserveFreeRange(20, 1), 20u);
    ASSERT_EQ(pool.create(20), 1);
    ASSERT_EQ(pool.destroy(20), 1);
    EXPECT_EQ(pool.reserved(20), 0);
}

TEST_F(Frame, MissingModuleOrFunctionEndsTheProgramWithAMessage) {
    struct Case {
        const char* scenario;
        const char* box;
    } cases[] = {
        {"missing-module", "[MessageBox] NoSuchModule.dll: This library is required by this program (style 0x10, no owner)"},
        {"missing-function", "[MessageBox] FrameProbeModule.dll: This library has no function ?Thrice@@YAHH@Z (style 0x10, no owner)"},
    };
    // Each case runs this test program again as a child and reads its output.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        std::string output;
        EXPECT_EQ(StandIn::RunProgram("\"" + StandIn::ThisProgram() + "\" --child=" + c.scenario, output), 0);
        // The display must be closed before the box and the host told to quit after it; style 0x10
        // is MB_ICONERROR.
        const std::string expected = std::string("[DBProCore] CloseDisplay\n") + c.box + "\n[DBProCore] Quit\n";
        EXPECT_NE(output.find(expected), std::string::npos) << output;
        // Any output from after the failing call means the process was not ended.
        EXPECT_EQ(output.find("returned"), std::string::npos) << "code after the failure ran:\n" << output;
    }
}

// Runs in the child: the recorder writes each box to stdout, and the probe export called here must
// end the process. Reaching the printf returns 3, and an unknown scenario returns 2.
int ChildMain(const std::string& scenario) {
    StandIn::InstallMessageBoxRecorder(stdout, true);
    HMODULE probe = LoadLibraryA("FrameProbeA.dll");
    if (scenario == "missing-module")
        reinterpret_cast<void (*)()>(GetProcAddress(probe, "RequireMissingModule"))();
    else if (scenario == "missing-function")
        reinterpret_cast<int (*)(int)>(GetProcAddress(probe, "CallMissingFunction"))(1);
    else
        return 2;
    std::printf("returned\n");
    return 3;
}

} // namespace

int main(int argc, char** argv) {
    // The child flag is handled before InitGoogleTest, so the child never runs the tests.
    if (argc == 2 && std::strncmp(argv[1], "--child=", 8) == 0) return ChildMain(argv[1] + 8);
    StandIn::InstallMessageBoxRecorder(nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
