// BrenvikUtil_19 without a usable BrenvikUtil_20. This program runs from a folder of its
// own that holds the plug-in and the stand-in host but no BrenvikUtil_20.dll; a library
// of that name lacking both exports waits in a sub-folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "object_groups_test.h"

namespace {

using namespace ObjectGroupsTest;

// The running program's folder, without a trailing separator; the probe library sits in a
// sub-folder of it.
std::string ProgramFolder() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    return folder.substr(0, folder.find_last_of("\\/"));
}

TEST(WithoutFunctionPointers, EveryPointerAndEveryNameIsRefused) {
    // If the library loaded by bare name here, the missing case would not be tested.
    ASSERT_EQ(LoadLibraryA("BrenvikUtil_20.dll"), nullptr) << "this program's folder must not hold BrenvikUtil_20";
    StandIn_Core()->objectModule = ObjectModule();
    HMODULE probe = nullptr;
    for (const char* setting : {"BrenvikUtil_20 missing", "BrenvikUtil_20 without the two exports"}) {
        SCOPED_TRACE(setting);
        // Index 15 is the first letter after the library name, which tells the two settings apart.
        if (setting[15] == 'w') {
            // Loaded first, the probe is what the plug-in's load by bare name finds.
            probe = LoadLibraryA((ProgramFolder() + "\\probe\\BrenvikUtil_20.dll").c_str());
            ASSERT_NE(probe, nullptr);
        }
        StandIn_ResetObjects();
        Plugin plugin;
        ASSERT_TRUE(plugin.loaded());
        plugin.Receive(StandIn_Core());
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "") << "no error at start-up";
        // The plug-in must see the probe in the second setting and no module in the first.
        EXPECT_EQ(GetModuleHandleA("BrenvikUtil_20.dll"), probe);
        MakeObject(1);
        ASSERT_EQ(plugin("GetObjectCount"), 1);
        auto forGroup = reinterpret_cast<void (*)(int32_t, uint32_t)>(plugin.Export("CallFunctionForObjectGroup"));
        auto forAll = reinterpret_cast<void (*)(uint32_t)>(plugin.Export("CallFunctionForAllObjects"));
        auto forGroupNamed = reinterpret_cast<void (*)(int32_t, const char*)>(plugin.Export("CallFunctionForObjectGroupNamed"));
        auto forAllNamed = reinterpret_cast<void (*)(const char*)>(plugin.Export("CallFunctionForAllObjectsNamed"));
        // Nonzero addresses are refused with the address in eight hex digits, since nothing can
        // validate them.
        forGroup(0, 0x1234);
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Attempting to set call to unvalidated function address: 00001234");
        forAll(0xFEDCBA98);
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Attempting to set call to unvalidated function address: FEDCBA98");
        // A zero pointer passes silently in both calls.
        forGroup(0, 0);
        forAll(0);
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "") << "pointer 0 does nothing";
        // Without the export, no name can be resolved.
        forGroupNamed(0, "Anything");
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Attempting to call unknown function name: Anything");
        forAllNamed("main");
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Attempting to call unknown function name: main");
        // Each setting starts with a fresh load of the plug-in and an empty object set.
        plugin.Unload();
        StandIn_ResetObjects();
    }
    // The probe is released only after both settings have run.
    if (probe) FreeLibrary(probe);
}

} // namespace

int main(int argc, char** argv) {
    StandIn::InstallMessageBoxRecorder(nullptr);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
