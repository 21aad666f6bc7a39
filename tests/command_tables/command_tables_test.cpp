// Every plug-in's command table as the compiler reads it: entries well formed, ids grouped
// by hundreds, every export present; and the version resource of each library.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "host_runtime.h"

namespace {

struct Library {
    const char* file;
    const char* description;
    const char* version;
};

const Library libraries[] = {
    {"FrameProbeA.dll", "DBPro - Frame Probe", "1.0.0.1"},
    {"BrenvikUtil_16.dll", "DBPro - Strings", "1.1.0.9"},
    {"BrenvikUtil_20.dll", "DBPro - Function Pointers", "1.1.0.12"},
    {"BrenvikUtil_22.dll", "DBPro - File I/O", "1.1.0.15"},
    {"BrenvikUtil_13.dll", "DBPro - Window Access", "1.1.0.9"},
};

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
    HMODULE module = LoadLibraryExA(lib.file, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    ASSERT_NE(module, nullptr) << lib.file;
    std::string errors;
    auto entries = StandIn::ReadCommandTable(module, errors);
    EXPECT_EQ(errors, "");
    EXPECT_FALSE(entries.empty());
    std::set<std::string> forms;
    for (const auto& e : entries) {
        SCOPED_TRACE(e.text);
        EXPECT_NE(e.id % 100, 0u) << "ids run 101, 102, ..., 201, ...";
        EXPECT_TRUE(forms.insert(e.name + "|" + e.types).second) << "the same form twice";
        if (e.exportName != "?") {
            EXPECT_NE(GetProcAddress(module, e.exportName.c_str()), nullptr) << "missing export " << e.exportName;
        }
    }
    FreeLibrary(module);
}

TEST_P(CommandTable, VersionResource) {
    const Library& lib = GetParam();
    EXPECT_EQ(VersionString(lib.file, "FileDescription"), lib.description);
    EXPECT_EQ(VersionString(lib.file, "FileVersion"), lib.version);
    EXPECT_EQ(FixedVersion(lib.file), lib.version);
}

INSTANTIATE_TEST_SUITE_P(Pack, CommandTable, ::testing::ValuesIn(libraries),
                         [](const ::testing::TestParamInfo<Library>& info) {
                             std::string name = info.param.file;
                             return name.substr(0, name.find('.'));
                         });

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
