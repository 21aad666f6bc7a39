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

#include "abi_call.h"
#include "host_runtime.h"

namespace {

// Entries that would wait, or open a window a person would have to close, when called
// with harmless arguments: the library, the export and why.
struct Skip {
    const char* library;
    const char* exportName;
    const char* reason;
};
const std::vector<Skip> skipped = {
    {"BrenvikUtil_11.dll", "CreateConsole0", "opens a console window (the other forms refuse a size of 0)"},
    {"BrenvikUtil_11.dll", "CreateConsoleT1", "opens a console window"},
};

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

bool IsSkippedEntry(const std::string& library, const std::string& exportName, std::string& reason) {
    for (const Skip& s : skipped)
        if (library == s.library && exportName == s.exportName) {
            reason = s.reason;
            return true;
        }
    return false;
}

// Adds the argument words for the parameter letters: 0 for numbers, an empty text or a null
// address for strings. Letters that the compiled program never passes to an export
// directly (X, A, H*) pass nothing.
void AddArguments(StandIn::AbiArgs& args, const std::string& letters, const char* text) {
    for (char c : letters) {
        switch (c) {
        case 'L': case 'D': case 'F': args.D(0); break;
        case 'S': args.S(text); break;
        case 'O': case 'R': args.R(0); break;
        default: break;
        }
    }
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
        if (e.exportName == "?" || IsSkippedEntry(file_, e.exportName, reason)) continue;
        SCOPED_TRACE(e.text + (text ? " (empty strings)" : " (null strings)"));
        void* function = reinterpret_cast<void*>(GetProcAddress(module, e.exportName.c_str()));
        ASSERT_NE(function, nullptr);
        const char result = e.resultType();
        // A string function takes the string its result replaces first; it must free it.
        const int live = StandIn_LiveStrings(), badFrees = StandIn_BadFrees();
        StandIn::AbiArgs args;
        if (result == 'S') args.S(NewHostString("old result"));
        AddArguments(args, e.parameterTypes(), text);

        // Those that hand back every register leave one double in ST0, as a double result does.
        const StandIn::AbiResult r =
            StandIn::CallExport(function, args, HandsBackAllRegisters(file_, e.exportName) ? 'O' : result);
        EXPECT_EQ(r.problems, "");
        if (result == 'S' && r.eax) {
            char* s = reinterpret_cast<char*>(r.eax);
            EXPECT_TRUE(StandIn_IsLiveString(s)) << "a string result must be a new host string";
            if (StandIn_IsLiveString(s)) StandIn_Core()->createDeleteString(&s, 0);
        }
        // The host owns what a plug-in leaves in its checklist, and empties it before the next.
        StandIn::ClearChecklist();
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
    StandIn::UnloadPlugin(module);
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
