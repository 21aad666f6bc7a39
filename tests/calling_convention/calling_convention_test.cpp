// Every command-table entry of every plug-in of the pack, called through its export the
// way the compiled program calls it, with harmless arguments: the export must keep EBX,
// ESI, EDI and EBP, leave ESP for the caller to clean up, put its result where the type
// letter says (a float's bits in EAX with the x87 stack empty, a double alone in ST0),
// and leak no host string. The plug-ins come from the command line, so each plug-in
// added to the pack is checked without a change here.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host_runtime.h"

extern "C" {
struct CallRecord {
    uint32_t eax, edx, ebx, esi, edi, ebp, espBefore, espAfter;
    uint32_t fpuStatus, padding;
    double st0;
};
extern CallRecord lastCall;
void CallEntry(void* function, const uint32_t* words, uint32_t count);
void FloatInSt0();
void ChangesEbx();
void RemovesItsArgument();
void TwoValuesInSt0();
void DoubleInSt0();
}

namespace {

// Entries that would wait, or open a window a person would have to close, when called
// with harmless arguments: the library, the command name and why.
struct Skip {
    const char* library;
    const char* command;
    const char* reason;
};
const std::vector<Skip> skipped = {};

// Exports that hand back all three result registers whatever their declared type (the
// calls by pointer or name and the results read after them): EAX, EDX and one value in
// ST0, of which the host takes the one its type needs.
struct AllRegisters {
    const char* library;
    const char* exportName;
};
const AllRegisters allRegisters[] = {
    {"BrenvikUtil_20.dll", "CallFunctionPtr"},
    {"BrenvikUtil_20.dll", "CallFunctionName"},
    {"BrenvikUtil_20.dll", "ReturnResult_general"},
};

bool HandsBackAllRegisters(const std::string& library, const std::string& exportName) {
    for (const AllRegisters& a : allRegisters)
        if (library == a.library && exportName == a.exportName) return true;
    return false;
}

bool IsSkippedEntry(const std::string& library, const std::string& command, std::string& reason) {
    for (const Skip& s : skipped)
        if (library == s.library && command == s.command) {
            reason = s.reason;
            return true;
        }
    return false;
}

// The argument words for the parameter letters: 0 for numbers, an empty text or a null
// address for strings. Doubles take two words. Letters that the compiled program never
// passes to an export directly (X, A, H*) pass nothing.
std::vector<uint32_t> Arguments(const std::string& letters, const char* text) {
    std::vector<uint32_t> words;
    for (char c : letters) {
        switch (c) {
        case 'L': case 'D': case 'F': words.push_back(0); break;
        case 'S': words.push_back(reinterpret_cast<uint32_t>(text)); break;
        case 'O': case 'R': words.push_back(0); words.push_back(0); break;
        default: break;
        }
    }
    return words;
}

int FpuDepth(uint32_t status) { return (8 - ((status >> 11) & 7)) & 7; }

// What the last call did wrong, for an export with that result letter.
std::vector<std::string> Violations(const CallRecord& r, char result, bool allRegisters) {
    std::vector<std::string> found;
    if (r.ebx != 0xB0B0B0B0u) found.push_back("EBX changed");
    if (r.esi != 0x51515151u) found.push_back("ESI changed");
    if (r.edi != 0xD1D1D1D1u) found.push_back("EDI changed");
    if (r.ebp != 0xEBEBEBEBu) found.push_back("EBP changed");
    if (r.espAfter != r.espBefore) found.push_back("ESP not left for the caller to clean up");
    const int depth = FpuDepth(r.fpuStatus);
    if ((result == 'O' || allRegisters) && depth != 1)
        found.push_back("a double result goes alone in ST0, found " + std::to_string(depth) + " values");
    if (result != 'O' && !allRegisters && depth != 0)
        found.push_back("the x87 stack must be empty (a float result goes in EAX as its bits), found " +
                        std::to_string(depth) + " values");
    return found;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "; ";
    return all;
}

char* NewHostString(const char* text) {
    char* s = nullptr;
    StandIn_Core()->createDeleteString(&s, static_cast<uint32_t>(std::strlen(text) + 1));
    std::strcpy(s, text);
    return s;
}

class Pack : public ::testing::Test {
public:
    explicit Pack(std::string file) : file_(std::move(file)) {}
    void TestBody() override;

private:
    void CallEveryEntry(HMODULE module, const std::vector<StandIn::CommandEntry>& entries, const char* text);
    std::string file_;
};

void Pack::CallEveryEntry(HMODULE module, const std::vector<StandIn::CommandEntry>& entries, const char* text) {
    for (const StandIn::CommandEntry& e : entries) {
        std::string reason;
        if (e.exportName == "?" || IsSkippedEntry(file_, e.name, reason)) continue;
        SCOPED_TRACE(e.text + (text ? " (empty strings)" : " (null strings)"));
        void* function = reinterpret_cast<void*>(GetProcAddress(module, e.exportName.c_str()));
        ASSERT_NE(function, nullptr);
        std::vector<uint32_t> words;
        const char result = e.resultType();
        // A string function takes the string its result replaces first; it must free it.
        const int live = StandIn_LiveStrings(), badFrees = StandIn_BadFrees();
        if (result == 'S') words.push_back(reinterpret_cast<uint32_t>(NewHostString("old result")));
        const std::vector<uint32_t> args = Arguments(e.parameterTypes(), text);
        words.insert(words.end(), args.begin(), args.end());

        CallEntry(function, words.data(), static_cast<uint32_t>(words.size()));
        const CallRecord r = lastCall;

        EXPECT_EQ(Joined(Violations(r, result, HandsBackAllRegisters(file_, e.exportName))), "");
        if (result == 'S' && r.eax) {
            char* s = reinterpret_cast<char*>(r.eax);
            EXPECT_TRUE(StandIn_IsLiveString(s)) << "a string result must be a new host string";
            if (StandIn_IsLiveString(s)) StandIn_Core()->createDeleteString(&s, 0);
        }
        EXPECT_EQ(StandIn_LiveStrings(), live) << "host strings leaked (or the old result was kept)";
        EXPECT_EQ(StandIn_BadFrees(), badFrees) << "a string was freed that was not a live host string";
        StandIn_ClearError();
    }
}

void Pack::TestBody() {
    HMODULE module = LoadLibraryA(file_.c_str());
    ASSERT_NE(module, nullptr) << file_;
    std::string error;
    const auto entries = StandIn::ReadCommandTable(module, error);
    ASSERT_EQ(error, "");
    ASSERT_FALSE(entries.empty());
    // As the host runs a plug-in: start-up, the commands, the end-of-run hooks.
    if (auto start = reinterpret_cast<void (*)(void*)>(GetProcAddress(module, "?ReceiveCoreDataPtr@@YAXPAX@Z")))
        start(StandIn_Core());
    CallEveryEntry(module, entries, nullptr);
    CallEveryEntry(module, entries, "");
    if (auto pre = reinterpret_cast<void (*)()>(GetProcAddress(module, "?PreDestructor@@YAXXZ"))) pre();
    if (auto end = reinterpret_cast<void (*)()>(GetProcAddress(module, "?Destructor@@YAXXZ"))) end();
    StandIn_ClearError();
    StandIn::RestoreMessageBoxImport();
    FreeLibrary(module);
}

// The check itself, on exports that are wrong on purpose.
TEST(Check, FindsEachKindOfFault) {
    const uint32_t word = 0;
    struct Case {
        void (*function)();
        char result;
        const char* found;
    } cases[] = {
        {&FloatInSt0, 'F', "the x87 stack must be empty (a float result goes in EAX as its bits), found 1 values; "},
        {&ChangesEbx, 'L', "EBX changed; "},
        {&RemovesItsArgument, 0, "ESP not left for the caller to clean up; "},
        {&TwoValuesInSt0, 'O', "a double result goes alone in ST0, found 2 values; "},
        {&DoubleInSt0, 'O', ""},
    };
    for (const Case& c : cases) {
        CallEntry(reinterpret_cast<void*>(c.function), &word, 1);
        EXPECT_EQ(Joined(Violations(lastCall, c.result, false)), c.found);
    }
}

} // namespace

// calling_convention_tests.exe <plug-in file>...
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    StandIn::InstallMessageBoxRecorder(nullptr);
    for (int i = 1; i < argc; ++i) {
        const std::string file = argv[i];
        ::testing::RegisterTest("Pack", file.substr(0, file.find('.')).c_str(), nullptr, nullptr, __FILE__, __LINE__,
                                [file]() -> ::testing::Test* { return new Pack(file); });
    }
    return RUN_ALL_TESTS();
}
