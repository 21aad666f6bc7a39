// The test fixture shared by the plug-in's test files: a stand-in compiled program, its
// unpack folder, and BrenvikUtil_20 loaded afresh for each test (discovery runs once per
// load).
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "compiled_program.h"
#include "host_runtime.h"

namespace FunctionPointerTests {

using StandIn::CompiledProgram;
using StandIn::X86;

// Gives one folder per process id under the temp path, so separate test processes never share a
// _virtual.dat. CreateDirectoryA's result is not checked, so a second call just returns the same
// path.
inline std::string TempFolder() {
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, path);
    std::string folder = std::string(path) + "brenvik20-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

class FunctionPointers : public ::testing::Test {
protected:
    // Points the host core at the folder and the program, clears any earlier error, message boxes
    // and names file, and records the live host string count. Tests that reload mid-test call
    // TearDown and then SetUp, so each step here must be repeatable.
    void SetUp() override {
        folder = TempFolder();
        DeleteFileA((folder + "\\_virtual.dat").c_str());
        std::strcpy(StandIn_Core()->unpackFolder, folder.c_str());
        StandIn_Core()->programCode = program.start();
        StandIn_ClearError();
        StandIn::TakeMessageBoxes();
        live = StandIn_LiveStrings();
        plugin = LoadLibraryA("BrenvikUtil_20.dll");
        ASSERT_NE(plugin, nullptr);
        // Captures this rather than the module handle, so the lookup follows plugin across reloads
        // made mid-test.
        get = [this](const char* name) { return reinterpret_cast<void*>(GetProcAddress(plugin, name)); };
    }
    // The check against the SetUp baseline requires every string the plug-in created through the
    // host to have been released by now.
    void TearDown() override {
        StandIn::UnloadPlugin(plugin);
        StandIn_Core()->programCode = nullptr;
        StandIn_ClearError();
        EXPECT_EQ(StandIn_LiveStrings(), live) << "host strings leaked";
    }
    template <class F> F Export(const char* name) {
        auto f = reinterpret_cast<F>(get(name));
        EXPECT_NE(f, nullptr) << name;
        return f;
    }
    uint32_t Count() { return Export<uint32_t (*)()>("GetFunctionCount")(); }
    uint32_t ByNumber(uint32_t n) { return Export<uint32_t (*)(uint32_t)>("GetFunctionPtrByNumber")(n); }
    uint32_t ByName(const char* name) { return Export<uint32_t (*)(const char*)>("GetFunctionPtrByName")(name); }
    // Passes no previous string, copies the result and releases it with size 0, so the TearDown
    // leak check holds. A null result reads as "<null>", so it can be told apart from an empty
    // name.
    std::string Name(int n) {
        char* s = Export<char* (*)(char*, int)>("GetFunctionName")(nullptr, n);
        std::string text = s ? s : "<null>";
        if (s) StandIn_Core()->createDeleteString(&s, 0);
        return text;
    }
    // Four plain functions and the end of the program.
    void FourFunctions() {
        // Two filler bytes before each function keep the starts apart. Function i returns 100 + i,
        // and its address lands in functions[i] in rising order.
        for (uint32_t i = 0; i < 4; ++i) {
            program.Filler({0x90, 0x90});
            functions[i] = program.Function(X86().MovEax(100 + i));
        }
        program.End();
    }

    CompiledProgram program;
    std::string folder;
    HMODULE plugin = nullptr;
    std::function<void*(const char*)> get;
    uint32_t functions[4] = {};
    uint32_t innerSeen = 0;
    int live = 0;
};

} // namespace FunctionPointerTests
