// Outside libraries through BrenvikUtil_20 under Wine: LOAD DLL, addresses of their
// functions called through CALL FUNCTION PTR, counts and unloading.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixture.h"

namespace {

using namespace FunctionPointerTests;

// Test fixture that binds the plug-in's library exports by name as typed function pointers before
// each test. Each test loads OutsideLibrary.dll itself and unloads it again.
class Libraries : public FunctionPointers {
protected:
    void SetUp() override {
        FunctionPointers::SetUp();
        load = Export<uint32_t (*)(const char*)>("LoadDll");
        unload = Export<void (*)(uint32_t)>("UnloadDll");
        forceUnload = Export<void (*)(uint32_t, uint32_t)>("ForceUnloadDll");
        count = Export<uint32_t (*)(uint32_t)>("GetDllLoadCount");
        function = Export<uint32_t (*)(uint32_t, const char*)>("GetDllFunctionPtr");
        valid = Export<uint32_t (*)(uint32_t)>("IsValidDllHandle");
        path = Export<char* (*)(char*, uint32_t)>("GetDllPathname");
        callPtr = Export<uint32_t (*)(uint32_t, ...)>("CallFunctionPtr");
        // After CALL FUNCTION PTR, the tests cast this export to a function returning int64_t or
        // double. They compare that with the callee's own result, so it reads back the wide result
        // of the last call.
        general = get("ReturnResult_general");
        // The process must not hold OutsideLibrary.dll already, so the counts and the checks that
        // it is really unloaded start from nothing.
        ASSERT_EQ(GetModuleHandleA("OutsideLibrary.dll"), nullptr);
    }
    std::string Error() { return StandIn::TakeRuntimeErrorText(); }
    // Gives GetDllPathname an 8-byte string from the core's string allocator as the old string,
    // then copies the result. The result is handed back with size 0. A null result becomes
    // "<null>" so EXPECT_EQ can compare it.
    std::string Path(uint32_t handle) {
        char* old = nullptr;
        StandIn_Core()->createDeleteString(&old, 8);
        char* s = path(old, handle);
        std::string t = s ? s : "<null>";
        if (s) StandIn_Core()->createDeleteString(&s, 0);
        return t;
    }
    uint32_t (*load)(const char*) = nullptr;
    void (*unload)(uint32_t) = nullptr;
    void (*forceUnload)(uint32_t, uint32_t) = nullptr;
    uint32_t (*count)(uint32_t) = nullptr;
    uint32_t (*function)(uint32_t, const char*) = nullptr;
    uint32_t (*valid)(uint32_t) = nullptr;
    char* (*path)(char*, uint32_t) = nullptr;
    // The address comes first and the callee's arguments follow it as plain ints.
    uint32_t (*callPtr)(uint32_t, ...) = nullptr;
    void* general = nullptr;
};

// Reads ESP, so it works only in a 32-bit x86 build. Whatever each call leaves on or takes off the
// stack adds up over the loop below. For example, 8 bytes per call would make 8000 after 1000
// rounds.
uint32_t StackPointer() {
    uint32_t esp;
    __asm__ volatile("movl %%esp, %0" : "=r"(esp));
    return esp;
}

// Calls cdecl, stdcall, 64-bit, double and string results through one variadic entry. For i = 5,
// WideProduct(5, 3) is 15000000105, which does not fit in 32 bits, so it is read through general
// as int64_t. Halve(5) gives 2.5.
TEST_F(Libraries, CallsOfEveryConventionAndResult) {
    const uint32_t lib = load("OutsideLibrary.dll");
    ASSERT_NE(lib, 0u);
    const uint32_t addCdecl = function(lib, "AddCdecl"), addStdcall = function(lib, "AddStdcall");
    const uint32_t wide = function(lib, "WideProduct"), halve = function(lib, "Halve"), greeting = function(lib, "Greeting");
    for (uint32_t f : {addCdecl, addStdcall, wide, halve, greeting}) ASSERT_NE(f, 0u);
    const uint32_t esp = StackPointer();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(callPtr(addCdecl, i, 2), uint32_t(i + 2));
        ASSERT_EQ(callPtr(addStdcall, i, 3), uint32_t(i + 3)) << "a function that removes its own arguments";
        callPtr(wide, i, 3);
        ASSERT_EQ(reinterpret_cast<int64_t (*)()>(general)(), int64_t(i) * 3 * 1000000007ll);
        callPtr(halve, i);
        ASSERT_EQ(reinterpret_cast<double (*)()>(general)(), i / 2.0);
    }
    EXPECT_EQ(StackPointer(), esp) << "the stack is where it was";
    callPtr(greeting);
    // Greeting's char* result is fetched through ReturnResult_string, with null as the old string.
    EXPECT_STREQ(Export<char* (*)(char*)>("ReturnResult_string")(nullptr), "hello from outside");
    EXPECT_EQ(Error(), "");
    unload(lib);
}

TEST_F(Libraries, CountsAndUnloading) {
    const uint32_t lib = load("OutsideLibrary.dll");
    // A second load gives the same handle and raises the count to 2.
    EXPECT_EQ(load("OutsideLibrary.dll"), lib) << "the same handle";
    EXPECT_EQ(count(lib), 2u);
    const uint32_t add = function(lib, "AddCdecl");
    unload(lib);
    EXPECT_EQ(count(lib), 1u);
    EXPECT_EQ(valid(lib), 1u);
    // One unload of two leaves the module mapped, so an address taken from it is still called.
    EXPECT_EQ(callPtr(add, 1, 2), 3u) << "still loaded and callable";
    unload(lib);
    EXPECT_EQ(count(lib), 0u);
    EXPECT_EQ(valid(lib), 0u);
    EXPECT_EQ(GetModuleHandleA("OutsideLibrary.dll"), nullptr) << "really unloaded";
    EXPECT_EQ(Error(), "");
    // After the last unload, CallFunctionPtr refuses the address. It names the address in eight
    // uppercase hex digits instead of calling it.
    callPtr(add, 1, 2);
    char expected[80];
    std::snprintf(expected, sizeof expected, "Runtime Error - Attempting to call unvalidated function address: %08X", add);
    EXPECT_EQ(Error(), expected);

    // Forced: three loads released at once.
    const uint32_t again = load("OutsideLibrary.dll");
    load("OutsideLibrary.dll");
    load("OutsideLibrary.dll");
    EXPECT_EQ(count(again), 3u);
    // Three loads are released at once instead of one at a time.
    forceUnload(again, 1);
    EXPECT_EQ(count(again), 0u);
    EXPECT_EQ(GetModuleHandleA("OutsideLibrary.dll"), nullptr);
    EXPECT_EQ(Error(), "");
}

TEST_F(Libraries, ForeignHandlesEmptyNamesAndWhatIsMissing) {
    // Two handles are real modules, plus zero and an arbitrary number, and none came from LoadDll.
    // Count and validity answer 0 quietly, while unload, function lookup and pathname report the
    // handle.
    for (uint32_t foreign : {reinterpret_cast<uint32_t>(GetModuleHandleA("DBProCore.dll")),
                             reinterpret_cast<uint32_t>(plugin), 0u, 12345u}) {
        SCOPED_TRACE(foreign);
        EXPECT_EQ(count(foreign), 0u);
        EXPECT_EQ(valid(foreign), 0u);
        EXPECT_EQ(Error(), "") << "count and validity report nothing";
        unload(foreign);
        EXPECT_EQ(Error(), "Runtime Error - Unknown DLL Handle provided");
        EXPECT_EQ(function(foreign, "GetGlobPtr"), 0u);
        EXPECT_EQ(Error(), "Runtime Error - Unknown DLL Handle provided");
        EXPECT_EQ(function(foreign, nullptr), 0u);
        EXPECT_EQ(Error(), "Runtime Error - DLL function name must be provided") << "the name is checked first";
        EXPECT_EQ(Path(foreign), "<null>");
        EXPECT_EQ(Error(), "Runtime Error - Unknown DLL Handle provided");
    }
    EXPECT_EQ(load(""), 0u);
    EXPECT_EQ(Error(), "Runtime Error - DLL name must be provided");
    EXPECT_EQ(load(nullptr), 0u);
    EXPECT_EQ(Error(), "Runtime Error - DLL name must be provided");
    // A library that cannot be found only gives 0. The same holds for a missing function in a
    // loaded one.
    EXPECT_EQ(load("NoSuchLibrary.dll"), 0u);
    EXPECT_EQ(Error(), "") << "a library that cannot be loaded is no runtime error";
    const uint32_t lib = load("OutsideLibrary.dll");
    EXPECT_EQ(function(lib, ""), 0u);
    EXPECT_EQ(Error(), "Runtime Error - DLL function name must be provided");
    EXPECT_EQ(function(lib, "NoSuchFunction"), 0u);
    EXPECT_EQ(Error(), "");
    unload(lib);
}

TEST_F(Libraries, RegisteredAddressesKeepTheirOwnerAndTheFileName) {
    // The test's own reference keeps the module mapped after the plug-in's unload, and FreeLibrary
    // at the end balances it.
    HMODULE own = LoadLibraryA("OutsideLibrary.dll");  // keeps it callable after the plug-in lets go
    const uint32_t add = reinterpret_cast<uint32_t>(GetProcAddress(own, "AddCdecl"));
    // The address is registered before LoadDll, so the later lookup must return the same address
    // rather than a second record.
    Export<void (*)(uint32_t)>("RegisterFunctionPtr")(add);
    const uint32_t lib = load("OutsideLibrary.dll");
    EXPECT_EQ(function(lib, "AddCdecl"), add);
    char expected[MAX_PATH];
    GetModuleFileNameA(own, expected, MAX_PATH);
    EXPECT_EQ(Path(lib), expected);
    unload(lib);
    EXPECT_EQ(Export<uint32_t (*)(uint32_t)>("IsValidFunctionPtr")(add), 1u) << "owner 1 stays";
    EXPECT_EQ(callPtr(add, 20, 22), 42u);
    EXPECT_EQ(Error(), "");
    FreeLibrary(own);
}

} // namespace
