// Every plug-in's command table as the compiler reads it: entries well formed, ids grouped
// by hundreds, every export present; and the version resource of each library.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host_runtime.h"

namespace {

// The expected facts of one plug-in library; lists default to empty.
struct Library {
    const char* file;
    const char* description;
    const char* version;
    size_t entries;                               // command-table lines
    // Entry points of the five not listed here must be absent.
    std::set<std::string> host;                   // the host entry points it exports, of the five there are
    // An empty list means the library is not checked by the dependency test.
    std::vector<const char*> dependencies = {};   // empty: the library has no dependency list
};

// For each of these five, the test checks that it is exported exactly when the library's host set
// lists it.
const char* const hostEntryPoints[] = {"?ReceiveCoreDataPtr@@YAXPAX@Z", "?GetNumDependencies@@YAHXZ",
                                       "?GetDependencyID@@YAPBDH@Z", "?PreDestructor@@YAXXZ", "?Destructor@@YAXXZ"};

// The libraries are opened by bare file name, so the standard DLL search order must find each one.
const Library libraries[] = {
    {"FrameProbeA.dll", "DBPro - Frame Probe", "1.0.0.1", 18,
     {"?ReceiveCoreDataPtr@@YAXPAX@Z", "?GetNumDependencies@@YAHXZ", "?GetDependencyID@@YAPBDH@Z",
      "?PreDestructor@@YAXXZ", "?Destructor@@YAXXZ"}},
    {"BrenvikUtil_16.dll", "DBPro - Strings", "1.1.0.9", 57, {}},
    {"BrenvikUtil_20.dll", "DBPro - Function Pointers", "1.1.0.12", 98, {"?ReceiveCoreDataPtr@@YAXPAX@Z"}},
    {"BrenvikUtil_22.dll", "DBPro - File I/O", "1.1.0.15", 60, {"?ReceiveCoreDataPtr@@YAXPAX@Z", "?Destructor@@YAXXZ"}},
    {"BrenvikUtil_02.dll", "DBPro - Tickers & Timers", "1.1.0.11", 27, {"?ReceiveCoreDataPtr@@YAXPAX@Z", "?Destructor@@YAXXZ"}},
    {"BrenvikUtil_07.dll", "DBPro - Operators and Functions", "1.1.0.9", 74, {}},
    {"BrenvikUtil_01.dll", "DBPro - Memory banks", "1.1.0.6", 53, {"?GetNumDependencies@@YAHXZ", "?GetDependencyID@@YAPBDH@Z"},
     {"DBProMemblocksDebug.dll"}},
    {"BrenvikUtil_11.dll", "DBPro - Console Window", "1.1.0.4", 27, {"?ReceiveCoreDataPtr@@YAXPAX@Z", "?PreDestructor@@YAXXZ"}},
    {"BrenvikUtil_19.dll", "DBPro - Object Groups", "1.1.0.9", 28,
     {"?ReceiveCoreDataPtr@@YAXPAX@Z", "?GetNumDependencies@@YAHXZ", "?GetDependencyID@@YAPBDH@Z", "?PreDestructor@@YAXXZ"},
     {"DBProBasic3DDebug.dll", "BrenvikUtil_20.dll"}},
    {"BrenvikUtil_13.dll", "DBPro - Window Access", "1.1.0.9", 50, {"?GetNumDependencies@@YAHXZ", "?GetDependencyID@@YAPBDH@Z"},
     {"DBProSetupDebug.dll"}},
};

// Each failure returns a different bracketed marker instead of "", so a failing comparison shows
// which step failed.
std::string VersionString(const std::string& file, const char* key) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(file.c_str(), &ignored);
    if (!size) return "<no version resource>";
    std::string data(size, '\0');
    if (!GetFileVersionInfoA(file.c_str(), 0, size, &data[0])) return "<unreadable>";
    char* value = nullptr;
    UINT length = 0;
    std::string path = std::string("\\StringFileInfo\\080904b0\\") + key;
    if (!VerQueryValueA(&data[0], path.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
        return "<no " + path + ">";
    return value;
}

std::string FixedVersion(const std::string& file) {
    DWORD ignored = 0;
    std::string data(GetFileVersionInfoSizeA(file.c_str(), &ignored), '\0');
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (data.empty() || !GetFileVersionInfoA(file.c_str(), 0, data.size(), &data[0]) ||
        !VerQueryValueA(&data[0], "\\", reinterpret_cast<void**>(&info), &length))
        return "<none>";
    return std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

class CommandTable : public ::testing::TestWithParam<Library> {};

TEST_P(CommandTable, EntriesAreWellFormedAndTheirExportsExist) {
    const Library& lib = GetParam();
    // Imports are not resolved and DllMain is not run, so the table and exports can be read
    // without the library's dependencies present.
    HMODULE module = LoadLibraryExA(lib.file, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(module, nullptr) << lib.file;
    std::string errors;
    auto entries = StandIn::ReadCommandTable(module, errors);
    EXPECT_EQ(errors, "");
    EXPECT_FALSE(entries.empty());
    EXPECT_EQ(entries.size(), lib.entries);
    for (const char* name : hostEntryPoints)
        EXPECT_EQ(GetProcAddress(module, name) != nullptr, lib.host.count(name) != 0) << "host entry point " << name;
    std::set<std::string> forms;
    for (const auto& e : entries) {
        SCOPED_TRACE(e.text);
        // A form is name plus type letters, so one name may have several forms, but not the same
        // letters twice.
        EXPECT_TRUE(forms.insert(e.name + "|" + e.types).second) << "the same form twice";
        // Ids run 101, 102, ..., 201, ...; only an entry that names no export (the
        // console's print list, 400) may sit on a hundred.
        if (e.exportName != "?") {
            // E.g. 201 passes and 200 fails.
            EXPECT_NE(e.id % 100, 0u) << "ids run 101, 102, ..., 201, ...";
            EXPECT_NE(GetProcAddress(module, e.exportName.c_str()), nullptr) << "missing export " << e.exportName;
        }
    }
    FreeLibrary(module);
}

// The host asks each plug-in for the modules it needs before anything else.
TEST(DependencyLists, AsDeclared) {
    for (const Library& lib : libraries) {
        if (lib.dependencies.empty()) continue;
        SCOPED_TRACE(lib.file);
        HMODULE module = LoadLibraryA(lib.file);
        ASSERT_NE(module, nullptr);
        auto count = reinterpret_cast<int (*)()>(GetProcAddress(module, "?GetNumDependencies@@YAHXZ"));
        auto name = reinterpret_cast<const char* (*)(int)>(GetProcAddress(module, "?GetDependencyID@@YAPBDH@Z"));
        ASSERT_NE(count, nullptr);
        ASSERT_NE(name, nullptr);
        // ASSERT stops the whole test, so a count mismatch leaves the later libraries unchecked.
        ASSERT_EQ(count(), static_cast<int>(lib.dependencies.size()));
        for (int i = 0; i < count(); ++i) EXPECT_STREQ(name(i), lib.dependencies[i]) << i;
        FreeLibrary(module);
    }
}

// The string table's version and the fixed block's numeric version must both match the expected
// text.
TEST_P(CommandTable, VersionResource) {
    const Library& lib = GetParam();
    EXPECT_EQ(VersionString(lib.file, "FileDescription"), lib.description);
    EXPECT_EQ(VersionString(lib.file, "FileVersion"), lib.version);
    EXPECT_EQ(FixedVersion(lib.file), lib.version);
}

// Test names are the file name up to its first ".", e.g. "BrenvikUtil_20".
INSTANTIATE_TEST_SUITE_P(Pack, CommandTable, ::testing::ValuesIn(libraries),
                         [](const ::testing::TestParamInfo<Library>& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

// Entries as the cases show them: name, "[" for a function, then "%"-separated type letters (the
// first is a function's result), export and help; e.g. "PAD LEFT$[%SSL%PadLeft%Text, Size" gives
// result S and parameters SL.
TEST(CommandEntry, Parsing) {
    struct Case {
        const char* text;
        bool ok;
        const char* name;
        bool function;
        const char* parameters;
        char result;
        const char* exportName;
        const char* help;
    } cases[] = {
        {"FIND FREE COROUTINE[%L%FindFreeCoroutine", true, "FIND FREE COROUTINE", true, "", 'L', "FindFreeCoroutine", ""},
        {"FIND FREE COROUTINE[%LLL%FindFreeCoroutineRange%Start, RangeSize", true, "FIND FREE COROUTINE", true, "LL", 'L',
         "FindFreeCoroutineRange", "Start, RangeSize"},
        {"RELEASE RESERVED COROUTINE%L%ReleaseReservedCoroutine", true, "RELEASE RESERVED COROUTINE", false, "L", 0,
         "ReleaseReservedCoroutine", ""},
        {"PAD LEFT$[%SSL%PadLeft%Text, Size", true, "PAD LEFT$", true, "SL", 'S', "PadLeft", "Text, Size"},
        {"CLOSE CONSOLE%0%CloseConsole%", true, "CLOSE CONSOLE", false, "", 0, "CloseConsole", ""},
        {"!SPLIT STRING%SH*%?", true, "!SPLIT STRING", false, "SH*", 0, "?", ""},
        {"NO FIELDS", false, "", false, "", 0, "", ""},
        {"TWO FIELDS%L", false, "", false, "", 0, "", ""},
        {"BAD LETTERS%LQ%Bad", false, "", false, "", 0, "", ""},
        {"lower case%L%Lower", false, "", false, "", 0, "", ""},
        {"NO EXPORT%L%", false, "", false, "", 0, "", ""},
        {"NO RESULT[%0%NoResult", false, "", false, "", 0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StandIn::CommandEntry e;
        std::string why;
        ASSERT_EQ(StandIn::ParseCommandEntry(c.text, e, why), c.ok) << why;
        // A rejected entry must also give a reason.
        if (!c.ok) {
            EXPECT_NE(why, "");
            continue;
        }
        EXPECT_EQ(e.name, c.name);
        EXPECT_EQ(e.isFunction, c.function);
        EXPECT_EQ(e.parameterTypes(), c.parameters);
        EXPECT_EQ(e.resultType(), c.result);
        EXPECT_EQ(e.exportName, c.exportName);
        EXPECT_EQ(e.help, c.help);
    }
}

} // namespace
