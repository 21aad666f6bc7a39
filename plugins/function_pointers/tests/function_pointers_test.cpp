// BrenvikUtil_20 under Wine: discovery in a stand-in compiled program, and calls through
// the real exports. Discovery runs once per load, so each test loads the plug-in afresh.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixture.h"
#include "allocation_counter.h"

namespace {

using namespace FunctionPointerTests;

TEST_F(FunctionPointers, DiscoveryNumbersFunctionsInAddressOrderAndReadsTheirNames) {
    FourFunctions();
    // Names come in groups of three colon-separated fields, and the first field of each group
    // names the next function: Alpha, Beta, ALPHA, delta for numbers 1 to 4, with the trailing
    // field left over.
    StandIn::WriteVirtualDat(folder, "Alpha:a1:a2:Beta:b1:b2:ALPHA:c1:c2:delta:d1:d2:tail");
    ASSERT_EQ(Count(), 4u);
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(ByNumber(i + 1), functions[i]) << i + 1;
    const char* names[] = {"Alpha", "Beta", "ALPHA", "delta"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Name(i + 1), names[i]);
    // Names are found in any case; of two equal but for case, the higher number wins.
    EXPECT_EQ(ByName("alpha"), functions[2]);
    EXPECT_EQ(ByName("AlPhA"), functions[2]);
    EXPECT_EQ(ByName("BETA"), functions[1]);
    // An unknown name and a null name both give 0 without a runtime error, as checked just below.
    EXPECT_EQ(ByName("gamma"), 0u);
    EXPECT_EQ(ByName(nullptr), 0u);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
    // Only an exact start counts: one byte into the last function is rejected.
    auto isValid = Export<uint32_t (*)(uint32_t)>("IsValidFunctionPtr");
    EXPECT_EQ(isValid(functions[3]), 1u);
    EXPECT_EQ(isValid(functions[3] + 1), 0u);

    // Each out-of-range request returns 0 or a null name and leaves an error naming the number.
    // The numbers are 1-based, so 0 and 5 are the nearest bad ones, and -1 shows the number is
    // printed signed.
    struct Bad {
        std::function<std::string()> call;
        const char* message;
    } bad[] = {
        {[&] { return std::to_string(ByNumber(0)); }, "Runtime Error - Attempting to call invalid function by number: 0"},
        {[&] { return std::to_string(ByNumber(5)); }, "Runtime Error - Attempting to call invalid function by number: 5"},
        {[&] { return Name(0); }, "Runtime Error - Attempting to get name of invalid function by number: 0"},
        {[&] { return Name(5); }, "Runtime Error - Attempting to get name of invalid function by number: 5"},
        {[&] { return Name(-1); }, "Runtime Error - Attempting to get name of invalid function by number: -1"},
    };
    // Taking the error text after every call checks that each call leaves exactly its own report.
    for (const Bad& b : bad) {
        const std::string result = b.call();
        EXPECT_TRUE(result == "0" || result == "<null>") << result;
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), b.message);
    }
}

// The program is built once and kept across reloads, because SetUp only re-points programCode at
// it. Each reload gives a fresh discovery that reads whatever file the case wrote.
TEST_F(FunctionPointers, MissingShortAndPartialNameFiles) {
    FourFunctions();
    struct Case {
        const char* what;
        std::function<void()> write;
        const char* names[4];
    } cases[] = {
        {"no file", [] {}, {"", "", "", ""}},
        {"fewer groups than functions", [&] { StandIn::WriteVirtualDat(folder, "gamma:1:2:delta:3:4:end"); },
         {"", "", "gamma", "delta"}},
        {"cut inside the name text", [&] { StandIn::WriteVirtualDat(folder, "a:1:2:b:3:4:c:5:6:d:7:8:end", 2, 5); },
         {"", "", "", ""}},
        {"cut in the sections", [&] { StandIn::WriteVirtualDat(folder, "a:1:2:b:3:4:c:5:6:d:7:8:end", 2, 100); },
         {"", "", "", ""}},
        {"no sections counted", [&] { StandIn::WriteVirtualDat(folder, "a:1:2:b:3:4:c:5:6:d:7:8:end", 0); },
         {"a", "b", "c", "d"}},
        {"many sections", [&] { StandIn::WriteVirtualDat(folder, "a:1:2:b:3:4:c:5:6:d:7:8:end", 40); },
         {"a", "b", "c", "d"}},
    };
    // In the "fewer groups" case the two names go to the last two functions, gamma to 3 and delta
    // to 4. A file cut short gives no names at all rather than a partial set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The reload also runs the leak check for the previous load.
        TearDown();
        SetUp();
        c.write();
        ASSERT_EQ(Count(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(Name(i + 1), c.names[i]) << i + 1;
    }
}

TEST_F(FunctionPointers, NamesAreNotReadBeforeDiscovery) {
    FourFunctions();
    StandIn::WriteVirtualDat(folder, "a:1:2:b:3:4:c:5:6:d:7:8:end");
    // Before discovery the table is empty, so number 1 is out of range: GetFunctionName does not
    // run discovery itself, but Count does.
    EXPECT_EQ(Name(1), "<null>");
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Attempting to get name of invalid function by number: 1");
    EXPECT_EQ(Count(), 4u);
    EXPECT_EQ(Name(1), "a");
    // The previous string is released whether the name is found or not.
    auto getName = Export<char* (*)(char*, int)>("GetFunctionName");
    // A 4-byte host string stands as the previous result; passing it in must release it.
    char* old = nullptr;
    StandIn_Core()->createDeleteString(&old, 4);
    char* name = getName(old, 2);
    EXPECT_STREQ(name, "b");
    // Number 9 is out of range, yet the "b" string passed in is still released, so the live count
    // returns to the baseline.
    EXPECT_EQ(getName(name, 9), nullptr);
    EXPECT_EQ(StandIn_LiveStrings(), live);
    // Discards the error left by number 9.
    StandIn::TakeRuntimeErrorText();
    // 0xFFFFFFFF is reported as -1, the same signed printing as in GetFunctionName.
    EXPECT_EQ(ByNumber(0xFFFFFFFFu), 0u);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Attempting to call invalid function by number: -1");
}

TEST_F(FunctionPointers, CallByNameRunsDiscoveryItself) {
    // Code before the first function: mov eax, [esp+4]; call eax; ret.
    const uint32_t beforeFunctions = program.Filler({0x8B, 0x44, 0x24, 0x04, 0xFF, 0xD0, 0xC3});
    const uint32_t seven = program.Function(X86().MovEax(7));
    program.End();
    StandIn::WriteVirtualDat(folder, "Seven:0:0:end");
    // No Count comes first: CallFunctionName runs discovery itself, finds "Seven" ignoring case,
    // and hands back the function's EAX.
    EXPECT_EQ(Export<uint32_t (*)(const char*, ...)>("CallFunctionName")("seven"), 7u);
    EXPECT_EQ(ByNumber(1), seven);
    // The code before the first function calls the export whose address it is given, so the export
    // sees a return address below every function start.
    auto ask = reinterpret_cast<uint32_t (*)(void*)>(beforeFunctions);
    EXPECT_EQ(ask(get("GetThisFunctionPtr")), 0u) << "no function starts at or below the caller";
    EXPECT_EQ(ask(get("GetNextFunctionPtr")), seven);
}

TEST_F(FunctionPointers, DiscoveryFailuresAreReportedOnce) {
    struct Case {
        const char* what;
        bool noCode;
        const char* message;
    } cases[] = {
        {"no program code", true, "Runtime Error - BrenvikUtil_20: Unable to locate DBPro code Prolog"},
        {"no end of program", false, "Runtime Error - BrenvikUtil_20: Unable to locate DBPro code Epilog"},
    };
    // With no End(), the second case fails after a start is found. Each failure is reported on the
    // first Count only, and later calls return 0 silently.
    program.Function(X86().MovEax(1));  // no End(): nothing marks the end of the code
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // Nulled after SetUp, so the first discovery finds no code at all.
        if (c.noCode) StandIn_Core()->programCode = nullptr;
        EXPECT_EQ(Count(), 0u);
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), c.message);
        EXPECT_EQ(Count(), 0u);
        EXPECT_EQ(ByName("anything"), 0u);
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "") << "discovery is not tried again";
    }
}

TEST_F(FunctionPointers, ThisNextAndPreviousFromInsideFunctions) {
    // Each function calls the export whose address it is given and returns its answer.
    const X86 ask = X86().MovEaxArgument(0).Bytes({0xFF, 0xD0});
    // One byte past the program start, below the first function, and not a discovered start.
    const uint32_t below = reinterpret_cast<uint32_t>(program.start()) + 1;
    const uint32_t first = program.Function(ask);
    const uint32_t middle = program.Function(ask);
    const uint32_t last = program.Function(ask);
    program.End();
    // Each function asks with its own return address, so the export answers for the function the
    // call came from: this is the nearest start at or below it, and 0 lies past either end.
    auto asker = [](uint32_t f) { return reinterpret_cast<uint32_t (*)(void*)>(f); };
    void* prev = get("GetPrevFunctionPtr");
    void* self = get("GetThisFunctionPtr");
    void* next = get("GetNextFunctionPtr");
    struct Case {
        const char* what;
        uint32_t from;
        void* ask;
        uint32_t expected;
    };
    const Case discovered[] = {
        {"first this", first, self, first}, {"first next", first, next, middle}, {"first prev", first, prev, 0},
        {"middle this", middle, self, middle}, {"middle next", middle, next, last}, {"middle prev", middle, prev, first},
        {"last this", last, self, last}, {"last next", last, next, 0}, {"last prev", last, prev, middle},
    };
    for (const Case& c : discovered) EXPECT_EQ(asker(c.from)(c.ask), c.expected) << c.what;

    // A registered address is a function start too; an unregistered one no longer is.
    Export<void (*)(uint32_t)>("RegisterFunctionPtr")(below);
    Export<void (*)(uint32_t)>("UnregisterFunctionPtr")(middle);
    const Case changed[] = {
        {"first prev", first, prev, below},
        {"middle this", middle, self, first},
        {"middle next", middle, next, last},
        {"last prev", last, prev, first},
    };
    for (const Case& c : changed) EXPECT_EQ(asker(c.from)(c.ask), c.expected) << c.what;
    EXPECT_EQ(Export<uint32_t (*)(uint32_t)>("IsValidFunctionPtr")(middle), 0u);
    // The valid set changes, but the numbered table that discovery built stays at three entries.
    EXPECT_EQ(Count(), 3u) << "the function table does not change";
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");

    // An address never in the set is reported in eight upper-case hex digits: 0x12AB prints as
    // 000012AB.
    Export<void (*)(uint32_t)>("UnregisterFunctionPtr")(0x12AB);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Attempting to unregister an unknown function: 000012AB");
}

// Functions with each kind of result, and the RETURNED commands reading them.
class Calls : public FunctionPointers {
protected:
    // Adds seven functions after the base SetUp has loaded the plug-in. Discovery runs only at the
    // Count at the end, so the program is complete by then.
    void SetUp() override {
        FunctionPointers::SetUp();
        add = program.Function(X86().MovEaxArgument(0).AddEaxArgument(1));
        floatBits = program.Function(X86().MovEax(0x40200000));  // 2.5f
        doubleResult = program.Function(X86().LoadDouble(&threeQuarters));
        int64Result = program.Function(X86().MovEax(0x89ABCDEF).MovEdx(0x01234567));
        stringResult = program.Function(X86().MovEax(reinterpret_cast<uint32_t>(text)));
        // Record copies its first RecordedWords stack words into recorded and returns its first
        // argument.
        record = program.Function(X86().StoreArguments(recorded, RecordedWords).MovEaxArgument(0));
        // The 8 makes this function remove its two argument words itself, unlike the others.
        stdcallAdd = program.Function(X86().MovEaxArgument(0).AddEaxArgument(1), 8);
        program.End();
        StandIn::WriteVirtualDat(folder, "Add:1:2:FloatBits:1:2:Double:1:2:Int64:1:2:Text:1:2:Record:1:2:StdAdd:1:2:x");
        callPtr = Export<uint32_t (*)(uint32_t, ...)>("CallFunctionPtr");
        callName = Export<uint32_t (*)(const char*, ...)>("CallFunctionName");
        // One export cast to three return types works only if it leaves the saved result in EAX,
        // EDX:EAX and ST0 at once, which is where x86 callers read int, int64 and double results.
        void* general = get("ReturnResult_general");
        returnedInteger = reinterpret_cast<int32_t (*)()>(general);
        returnedDouble = reinterpret_cast<double (*)()>(general);
        returnedInt64 = reinterpret_cast<int64_t (*)()>(general);
        returnedString = Export<char* (*)(char*)>("ReturnResult_string");
        tunables = Export<void (*)(uint32_t, uint32_t)>("SetTunables");
        allowNulls = Export<void (*)(uint32_t)>("AllowNulls");
        ASSERT_EQ(Count(), 7u);
    }
    // A float result comes back as its bits in EAX, and memcpy reinterprets them: 0x40200000 gives
    // 2.5.
    float ReturnedFloat() {
        const int32_t bits = returnedInteger();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // After a failed call every result form reads zero and the string form reads null, so no
    // earlier result survives.
    void ExpectZeroResults() {
        EXPECT_EQ(returnedInteger(), 0);
        EXPECT_EQ(returnedInt64(), 0);
        EXPECT_EQ(returnedDouble(), 0.0);
        EXPECT_EQ(ReturnedFloat(), 0.0f);
        EXPECT_EQ(returnedString(nullptr), nullptr);
    }

    static constexpr double threeQuarters = 0.75;
    static constexpr const char* text = "text from BASIC";
    // At 110 words, more than the 40 argument words plus 64 zero words checked at most, so the
    // buffer ends past them.
    static constexpr int RecordedWords = 110;
    uint32_t recorded[RecordedWords] = {};
    // Used only as the target of the fistpl that sets the inexact flag in the floating-point test.
    int canary = 0;
    uint32_t add = 0, floatBits = 0, doubleResult = 0, int64Result = 0, stringResult = 0, record = 0, stdcallAdd = 0;
    uint32_t (*callPtr)(uint32_t, ...) = nullptr;
    uint32_t (*callName)(const char*, ...) = nullptr;
    int32_t (*returnedInteger)() = nullptr;
    double (*returnedDouble)() = nullptr;
    int64_t (*returnedInt64)() = nullptr;
    char* (*returnedString)(char*) = nullptr;
    void (*tunables)(uint32_t, uint32_t) = nullptr;
    void (*allowNulls)(uint32_t) = nullptr;
};

TEST_F(Calls, EachResultKindThroughTheReturnedCommands) {
    EXPECT_EQ(callPtr(add, 2, 3), 5u) << "the function form hands back EAX";
    EXPECT_EQ(returnedInteger(), 5);
    callPtr(floatBits);
    EXPECT_EQ(ReturnedFloat(), 2.5f);
    EXPECT_EQ(returnedInteger(), 0x40200000) << "RETURNED INTEGER of a float result gives its bits";
    callPtr(doubleResult);
    EXPECT_EQ(returnedDouble(), 0.75);
    // CallFunctionPtr leaves the function's ST0 on the FPU stack, so a double-returning cast reads
    // it directly.
    EXPECT_EQ(reinterpret_cast<double (*)(uint32_t, ...)>(callPtr)(doubleResult), 0.75) << "and ST0";
    callPtr(int64Result);
    EXPECT_EQ(returnedInt64(), 0x0123456789ABCDEFll);
    // The name lookup ignores case, and the result it saves is the same one the pointer call
    // saved.
    callName("int64");
    EXPECT_EQ(reinterpret_cast<int64_t (*)()>(get("ReturnResult_general"))(), 0x0123456789ABCDEFll);
    callPtr(stringResult);
    char* old = nullptr;
    StandIn_Core()->createDeleteString(&old, 8);
    // The result is the function's own pointer, and the previous host string passed in is
    // released.
    EXPECT_EQ(returnedString(old), text) << "the address is handed on, not copied";
    EXPECT_EQ(StandIn_LiveStrings(), live) << "the old string is released";
    EXPECT_EQ(callName("ADD", 20, 22), 42u);
    EXPECT_EQ(returnedInteger(), 42);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
}

TEST_F(Calls, ArgumentWordsAndBufferWords) {
    // More arguments than the function reads, and fewer: the words are copied regardless.
    EXPECT_EQ(callPtr(add, 1, 2, 3, 4, 5, 6, 7, 8, 9), 3u);
    callPtr(record, 11, 22, 0xC0FFEE);  // as if BASIC had passed two: the third word is the caller's
    EXPECT_EQ(recorded[0], 11u);
    EXPECT_EQ(recorded[1], 22u);
    EXPECT_EQ(recorded[2], 0xC0FFEEu);
    // Default: 20 words copied, then 8 zero words.
    callPtr(record, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23);
    // With 23 arguments, words 1 to 20 arrive, recorded[20..27] hold the 8 zero words, and
    // arguments 21 to 23 are dropped.
    EXPECT_EQ(recorded[19], 20u);
    for (int i = 20; i < 28; ++i) EXPECT_EQ(recorded[i], 0u) << i;
    // A double argument takes two words; with one argument word only its low half arrives.
    const double d = 1.5;
    uint32_t halves[2];
    std::memcpy(halves, &d, sizeof d);
    // The first parameter is the number of zero words and the second the number of argument words.
    // With (8, 1), recorded[0] gets the double's low half and recorded[1] the first zero word.
    tunables(8, 1);
    callPtr(record, d);
    EXPECT_EQ(recorded[0], halves[0]);
    EXPECT_EQ(recorded[1], 0u);
    // The bounds: 64 zero words and 40 argument words at the most.
    tunables(100, 100);
    callPtr(record, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
            28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45);
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(recorded[i], i + 1) << i;
    for (int i = 40; i < 104; ++i) EXPECT_EQ(recorded[i], 0u) << i;
    // No argument words: what the function sees first are the zero words, and with no
    // zero words either, what lay above them moves down by one for each word left out.
    // The call is made with a known EBX, so that the word above the buffer (the export
    // keeps the caller's EBX there) is the same for both calls.
    auto callWithEbx = [&](uint32_t target) {
        uint32_t result, ebx = 0x5EB0B0B0;  // ECX carries it in, and the callee may change ECX
        // Pushes 0x1111 and 0x2222 as words the callee would take as arguments, then the target.
        // EBX is saved around the call because the asm overwrites it.
        __asm__ volatile("pushl %%ebx\n\tmovl %1, %%ebx\n\tpushl $0x2222\n\tpushl $0x1111\n\tpushl %3\n\t"
                         "call *%2\n\taddl $12, %%esp\n\tpopl %%ebx"
                         : "=a"(result), "+c"(ebx)
                         : "S"(callPtr), "D"(target)
                         : "edx", "memory", "cc");
        return result;
    };
    // One zero word and no argument words: recorded[0] is that zero, and recorded[1] is the word
    // above the buffer.
    tunables(1, 0);
    callWithEbx(record);
    EXPECT_EQ(recorded[0], 0u);
    const uint32_t aboveTheBuffer = recorded[1];
    // With no zero words, the word above the buffer moves down to recorded[0].
    tunables(0, 0);
    callWithEbx(record);
    EXPECT_EQ(recorded[0], aboveTheBuffer);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
}

TEST_F(Calls, TheStackIsRestoredWhateverTheCalleeRemoved) {
    volatile uint32_t canary = 0xFEEDFACE;
    // Three thousand calls through both calling conventions would multiply any drift of the stack
    // pointer, so the canary in this frame and the asserts show that the export restores the stack
    // itself.
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(callPtr(stdcallAdd, i, 1), uint32_t(i + 1));
        ASSERT_EQ(callPtr(add, i, 2), uint32_t(i + 2));
        ASSERT_EQ(callName("stdadd", i, 3), uint32_t(i + 3));
    }
    EXPECT_EQ(canary, 0xFEEDFACEu);
    // Every call leaves one value on the floating-point stack and no more.
    for (int i = 0; i < 20; ++i) callPtr(doubleResult);
    uint16_t status;
    __asm__ volatile("fnstsw %0" : "=m"(status));
    // TOP sits in bits 11 to 13: one value gives TOP 7, and (8 - 7) & 7 = 1.
    EXPECT_EQ((8 - ((status >> 11) & 7)) & 7, 1) << "values on the floating-point stack";
    // Pops the result. The next read still gives 0.75 because the export saved the result, rather
    // than reading it from the FPU stack.
    __asm__ volatile("fstp %st(0)");
    EXPECT_EQ(returnedDouble(), 0.75);
}

struct FpuState {
    uint16_t control, status;
    // An empty and a full stack both give TOP 0, so depth 0 cannot tell them apart.
    int depth() const { return (8 - ((status >> 11) & 7)) & 7; }
};

FpuState ReadFpu() {
    FpuState s;
    __asm__ volatile("fnstcw %0\n\tfnstsw %1" : "=m"(s.control), "=m"(s.status));
    return s;
}

TEST_F(Calls, TheFloatingPointUnitIsHandedBackAsAfterAReset) {
    auto callDouble = reinterpret_cast<double (*)(uint32_t, ...)>(callPtr);
    struct Case {
        const char* what;
        uint16_t control;
        int leftovers;  // values the caller left on the stack
        bool inexact;   // an exception flag the caller left set
    } cases[] = {
        {"clean", 0x037F, 0, false},
        {"double precision", 0x027F, 0, false},
        {"values left over", 0x037F, 2, false},
        {"a full stack, whose top is back at 0", 0x037F, 8, false},
        {"seven values, and the double result makes eight", 0x037F, 7, false},
        {"flag left set", 0x037F, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t target : {add, doubleResult}) {
            const uint16_t control = c.control;
            __asm__ volatile("fninit\n\tfldcw %0" : : "m"(control));
            // Each fld1 pushes one value the export must discard.
            for (int i = 0; i < c.leftovers; ++i) __asm__ volatile("fld1");
            // Storing pi as an integer rounds it, which sets the inexact flag.
            if (c.inexact) __asm__ volatile("fldpi\n\tfistpl %0" : "=m"(*(volatile int*)&canary));
            uint32_t eax;
            // Plain asm means no compiled code touches the FPU between the case's set-up and the
            // call.
            __asm__ volatile("pushl %1\n\tcall *%2\n\taddl $4, %%esp"
                             : "=a"(eax)
                             : "r"(target), "r"(callPtr)
                             : "ecx", "edx", "memory");
            const FpuState after = ReadFpu();
            // Whatever control word, leftovers or flags the caller left, the export hands back the
            // control word 0x037F, clear flags and only the function's result.
            EXPECT_EQ(after.control, 0x037F);
            EXPECT_EQ(after.status & 0xFF, 0) << "exception flags";
            EXPECT_EQ(after.depth(), 1) << "exactly the result on the stack";
            __asm__ volatile("fstp %st(0)");
            // (With eight values left by the caller, the function's own load overflows.)
            if (target == doubleResult && c.leftovers < 8) {
                EXPECT_EQ(returnedDouble(), 0.75) << "the function's ST0";
            }
        }
    }
    // Empties the stack left by the last case.
    __asm__ volatile("fninit");
    // A function that leaves the stack empty gives the indefinite NaN as its double.
    callPtr(add, 1, 2);
    const double d = returnedDouble();
    EXPECT_NE(d, d);
    EXPECT_EQ(callDouble(doubleResult), 0.75);
}

TEST_F(Calls, UncallableAddressesAndUnknownNames) {
    // Each failing call is preceded by a good one, so ExpectZeroResults shows the failure cleared
    // that earlier result.
    callPtr(add, 2, 3);
    callPtr(0x1234, 1, 2);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Attempting to call unvalidated function address: 00001234");
    ExpectZeroResults();
    callPtr(add, 2, 3);
    callPtr(0);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Attempting to call unvalidated function address: 00000000");
    ExpectZeroResults();
    callPtr(add, 2, 3);
    callName("NoSuchFunction", 1);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Attempting to call unknown function name: NoSuchFunction");
    ExpectZeroResults();
    // A null name is reported with an empty name.
    callName(nullptr);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Attempting to call unknown function name: ");

    // With nulls allowed, address 0 and unknown names fail silently but still zero the results. A
    // nonzero bad address such as add + 1 is still reported.
    allowNulls(1);
    callPtr(add, 2, 3);
    callPtr(0);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
    ExpectZeroResults();
    callPtr(add, 2, 3);
    callName("NoSuchFunction");
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
    ExpectZeroResults();
    callPtr(add + 1);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Attempting to call unvalidated function address: " +
                                                   [&] {
                                                       char hex[16];
                                                       std::snprintf(hex, sizeof hex, "%08X", add + 1);
                                                       return std::string(hex);
                                                   }());
    // A registered address may be called.
    Export<void (*)(uint32_t)>("RegisterFunctionPtr")(add + 0);
    allowNulls(0);
    EXPECT_EQ(callPtr(add, 4, 4), 8u);
    // A discovered function taken out of the valid set is still called by its name.
    Export<void (*)(uint32_t)>("UnregisterFunctionPtr")(add);
    // Calls by name go through the discovered table, not the valid set, so only the pointer call
    // below is refused.
    EXPECT_EQ(callName("add", 4, 5), 9u);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
    callPtr(add, 4, 5);
    EXPECT_NE(StandIn::TakeRuntimeErrorText(), "");
}

// A BASIC function that itself calls "CALL FUNCTION PTR" and then returns its own values:
// what RETURNED reads after the outer call is the outer function's result.
TEST_F(FunctionPointers, NestedCallLeavesTheOuterResult) {
    static constexpr double innerDouble = 1.5, outerDouble = -4.25;
    void* callPtr = get("CallFunctionPtr");
    // Inner leaves 7, 8 and 1.5. Outer stores the EAX it got back, pops inner's ST0 so that only
    // one value remains, then sets its own results.
    const uint32_t inner = program.Function(X86().MovEax(7).MovEdx(8).LoadDouble(&innerDouble));
    const uint32_t outer = program.Function(X86()
                                                .CallWithArgument(callPtr, inner)
                                                .StoreEax(&innerSeen)
                                                .Bytes({0xDD, 0xD8})  // fstp st(0): drop the inner ST0
                                                .MovEax(1000)
                                                .MovEdx(2000)
                                                .LoadDouble(&outerDouble));
    program.End();
    ASSERT_EQ(Count(), 2u);
    auto call = reinterpret_cast<uint32_t (*)(uint32_t, ...)>(callPtr);
    // The saved result is written after outer returns, replacing inner's: the int64 form reads
    // (2000 << 32) | 1000.
    EXPECT_EQ(call(outer), 1000u);
    EXPECT_EQ(innerSeen, 7u) << "the inner call's result reached the outer function";
    void* general = get("ReturnResult_general");
    EXPECT_EQ(reinterpret_cast<int32_t (*)()>(general)(), 1000);
    EXPECT_EQ(reinterpret_cast<int64_t (*)()>(general)(), (2000ll << 32) | 1000);
    EXPECT_EQ(reinterpret_cast<double (*)()>(general)(), outerDouble);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
}

TEST_F(FunctionPointers, CallsByPointerAndByLongNameAllocateNothing) {
    const uint32_t add = program.Function(X86().MovEaxArgument(0).AddEaxArgument(1));
    program.End();
    StandIn::WriteVirtualDat(folder, "AddTwoNumbersTogetherPlease:1:2:x");
    auto callPtr = Export<uint32_t (*)(uint32_t, ...)>("CallFunctionPtr");
    auto callName = Export<uint32_t (*)(const char*, ...)>("CallFunctionName");
    // This first call runs discovery and reads the names, which may allocate, before the counter
    // is attached.
    ASSERT_EQ(callName("AddTwoNumbersTogetherPlease", 1, 2), 3u) << "discovery and names, before counting";

    StandIn::AllocationCounter allocations(plugin);
    // The counter hooks three allocation routines in the plug-in, and the test relies on all three
    // being found.
    ASSERT_EQ(allocations.hooked(), 3u);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 100; ++i) {
        sum += callName("addtwonumbersTOGETHERplease", i, 1);
        sum += callPtr(add, i, 2);
    }
    // Summing (i + 1) + (i + 2) for i from 0 to 99 gives 2 * 4950 + 300.
    EXPECT_EQ(sum, 2 * 4950u + 300u);
    EXPECT_EQ(allocations.count(), 0);
    // A name that is not there allocates nothing either (with nulls allowed: no report).
    Export<void (*)(uint32_t)>("AllowNulls")(1);
    // The mixed-case lookup of a long unknown name also allocates nothing.
    EXPECT_EQ(callName("NoFunctionHasThisRatherLongName"), 0u);
    EXPECT_EQ(allocations.count(), 0);
}

} // namespace

int RenamedCopyChild();

int main(int argc, char** argv) {
    // A run with only "--renamed-copy" runs the child routine instead of the tests.
    if (argc == 2 && std::strcmp(argv[1], "--renamed-copy") == 0) return RenamedCopyChild();
    // The recorder is installed before any test runs, so the message boxes the plug-in raises are
    // recorded for TakeMessageBoxes.
    StandIn::InstallMessageBoxRecorder(nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
