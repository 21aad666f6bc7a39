// BrenvikUtil_19 under Wine, through its real exports: objects are made and deleted by the
// stand-in 3D objects module, whose functions the plug-in intercepts, and the per-object
// calls run BASIC functions of a stand-in compiled program found by BrenvikUtil_20.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiled_program.h"
#include "object_groups_test.h"
#include "registry_cases.h"

namespace {

using namespace ObjectGroupsTest;
using StandIn::CompiledProgram;
using StandIn::X86;

// Tests the BrenvikUtil_19 plug-in by calling its real exports while objects are made, cloned,
// instanced and deleted through the host functions the plug-in intercepts. The ObjectGroups
// fixture loads a fresh plug-in for each test and hands it the core record. After each step the
// tests read the pending runtime error text; TearDown checks that no host strings were leaked. The
// Installation tests compare raw entry bytes before and after a failed attach and after removal.
// The Calls fixture must set the unpack folder, the program code and a held BrenvikUtil_20 before
// the base SetUp starts the plug-in, because the per-object commands rely on them.
std::string ObjectMissing(int32_t object) { return "Runtime Error - Object " + std::to_string(object) + " does not exist"; }

std::vector<StandIn_Exclusion> TakeExclusionLog() {
    // The first call passes a null buffer and zero capacity, and its result is used as the number
    // of entries; the second call fills the sized vector.
    std::vector<StandIn_Exclusion> log(size_t(StandIn_ExclusionLog(nullptr, 0)));
    StandIn_ExclusionLog(log.data(), int(log.size()));
    // Clearing makes each take return only what happened since the last one; the exclusion test
    // takes once just to throw away the entries its setup made.
    StandIn_ClearExclusionLog();
    return log;
}
// Two entries, object 3 on and object 5 on, become "3 on, 5 on, ". An empty log becomes "", which
// the tests use to mean that no exclusion call was made.
std::string Describe(const std::vector<StandIn_Exclusion>& log) {
    std::string s;
    for (const auto& e : log) s += std::to_string(e.object) + (e.on ? " on, " : " off, ");
    return s;
}

StandIn_Call LastCall(StandIn_Function f) {
    StandIn_Call c;
    StandIn_LastCall(f, &c);
    return c;
}

// The plug-in installed on a clean host for every test.
class ObjectGroups : public ::testing::Test {
protected:
    void SetUp() override {
        // The host's objects are cleared before the plug-in starts, because objects that exist
        // before installation are never registered (see ObjectsMadeBeforeInstallationStayUnknown).
        StandIn_ResetObjects();
        // The plug-in binds the functions it calls from the module named here; some tests change
        // it, so it is set again for each test.
        StandIn_Core()->objectModule = ObjectModule();
        StandIn_ClearError();
        StandIn::TakeMessageBoxes();
        // Snapshot of the host's live string count, taken before the plug-in runs; TearDown
        // compares against it once the plug-in has been destroyed.
        live = StandIn_LiveStrings();
        Start();
    }
    void TearDown() override {
        // The plug-in goes first and the host objects after. QuitPosted is called to take any
        // posted quit, so a failure in one test does not show up in the next.
        plugin.reset();
        StandIn_ResetObjects();
        QuitPosted();
        StandIn_ClearError();
        EXPECT_EQ(StandIn_LiveStrings(), live) << "host strings leaked";
    }
    void Start() {
        plugin = std::make_unique<Plugin>();
        // An ASSERT in this helper ends only Start, so callers keep running; gtest still records
        // the test as failed.
        ASSERT_TRUE(plugin->loaded());
        plugin->Receive(StandIn_Core());
        // Receive must not report an error here: every test built on this fixture needs a fully
        // installed plug-in.
        ASSERT_EQ(StandIn::TakeRuntimeErrorText(), "");
    }
    // A fresh registry: the plug-in loaded and started again.
    void Restart() {
        plugin.reset();
        // Clearing between unload and load gives each row an empty host and an empty registry. The
        // default creation group also goes back to 0: the second hook row expects group 0 right
        // after a row that set it to 3.
        StandIn_ResetObjects();
        Start();
    }
    // Lets a test write (*this)("GetGroupCount", 4); any argument left out is passed as 0.
    int32_t operator()(const char* name, int32_t a = 0, int32_t b = 0) { return (*plugin)(name, a, b); }

    // Replaced by Restart and released in TearDown; exports taken from it are only valid until
    // then.
    std::unique_ptr<Plugin> plugin;
    int live = 0;
};

// ---- the registry's commands ----

// The edge-case scripts against the exports, with objects made, cloned, instanced and
// deleted by the stand-in's own commands.
class ExportDriver : public RegistryCases::Driver {
public:
    // Keeps a reference to the plug-in. A driver is therefore built after each Restart and used
    // only inside that case.
    explicit ExportDriver(const Plugin& p) : plugin(p) {}
    // The comma operator runs the host command and discards its result; Check then files any error
    // text under the step's name.
    void Make(int32_t n) override { MakeObject(n), Check("make"); }
    void Delete(int32_t n) override { DestroyObject(n), Check("delete"); }
    void Clone(int32_t n, int32_t s) override { CloneObject(n, s), Check("clone"); }
    void Instance(int32_t n, int32_t s) override { InstanceObject(n, s), Check("instance"); }
    // Placing and the default group go through the plug-in's exports, while make, delete, clone
    // and instance go through the host so that the intercepts are exercised.
    void Place(int32_t n, int32_t g) override { plugin("PlaceObjectInGroup", n, g), Check("place"); }
    void SetDefault(int32_t g) override { plugin("SetDefaultCreationGroup", g), Check("default"); }
    // Maps a script query name to an export and formats what it gives back. With query "group" and
    // arguments {9}, where 9 is unregistered, the export returns 0 with ObjectMissing(9) pending,
    // so the answer is "!".
    std::string Query(const std::string& q, const std::vector<int32_t>& a) override {
        static const std::pair<const char*, const char*> exports[] = {
            {"group", "GetObjectGroup"},        {"clone_of", "GetObjectClone"},
            {"instance_of", "GetObjectInstance"}, {"clones", "GetObjectCloneCount"},
            {"instances", "GetObjectInstanceCount"}, {"first_in", "FirstObjectInGroup"},
            {"next_in", "NextObjectInGroup"},  {"count_in", "GetGroupCount"},
            {"from", "GetGroupItem"},          {"count", "GetObjectCount"},
            {"first", "FirstObject"},          {"next", "NextObject"},
        };
        for (const auto& e : exports)
            if (q == e.first) {
                // A query with no arguments uses 0. A second argument is passed only when the
                // script gives one.
                const int32_t x = a.empty() ? 0 : a[0];
                const int32_t result = plugin(e.second, x, a.size() > 1 ? a[1] : 0);
                // Taking the error text clears it, so one query's error cannot be blamed on the
                // next.
                const std::string error = StandIn::TakeRuntimeErrorText();
                if (error.empty()) return std::to_string(result);
                // "!" is given only for a missing-object error about the first argument together
                // with a 0 result. Any other error, or a nonzero result next to the error, keeps
                // the full text so the script comparison shows it.
                return error == ObjectMissing(x) && result == 0 ? "!" : error + " (result " + std::to_string(result) + ")";
            }
        return "unknown query " + q;
    }
    // Empty while every make, delete, clone, instance, place and default ran with no runtime
    // error.
    std::string problems;

private:
    void Check(const char* what) {
        const std::string error = StandIn::TakeRuntimeErrorText();
        if (!error.empty()) problems += std::string(what) + ": " + error + "; ";
    }
    const Plugin& plugin;
};

TEST_F(ObjectGroups, RegistryEdgeCasesThroughTheExports) {
    for (const RegistryCases::Case& c : RegistryCases::cases) {
        SCOPED_TRACE(c.what);
        // Each script starts from a newly loaded plug-in with an empty registry.
        Restart();
        ExportDriver driver(*plugin);
        // Run's result is compared with ""; a non-empty result is shown in the failure message.
        EXPECT_EQ(RegistryCases::Run(driver, c.script), "");
        EXPECT_EQ(driver.problems, "");
    }
}

TEST_F(ObjectGroups, PlacingAnUnregisteredObjectIsReportedAndChangesNothing) {
    MakeObject(1);
    (*this)("PlaceObjectInGroup", 9, 4);
    // Only object 1 exists, so placing 9 is refused and group 4 stays empty.
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), ObjectMissing(9));
    EXPECT_EQ((*this)("GetGroupCount", 4), 0);
    EXPECT_EQ((*this)("GetObjectCount"), 1);
    // Group numbers are never errors.
    for (const char* command : {"FirstObjectInGroup", "NextObjectInGroup", "GetGroupCount"})
        EXPECT_EQ((*this)(command, -123456), 0) << command;
    // A group that has never been used, even a negative number, gives 0 and no error from each
    // group query.
    EXPECT_EQ((*this)("GetGroupItem", -123456, 1), 0);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
}

TEST_F(ObjectGroups, ObjectNumberReservation) {
    auto findFree = [&] { return (*this)("FindFreeObject"); };
    // With no objects and no reservations, the lowest number offered is 1.
    EXPECT_EQ(findFree(), 1);
    MakeObject(1);
    MakeObject(2);
    // Objects 1 and 2 are registered, so 3 is the first free number.
    EXPECT_EQ(findFree(), 3) << "numbers of registered objects are not offered";
    EXPECT_EQ((*this)("ReserveFreeObject"), 3);
    EXPECT_EQ((*this)("ObjectReserved", 3), 1);
    // ObjectReserved answers 1 for a number in use as well as for a reserved one.
    EXPECT_EQ((*this)("ObjectReserved", 2), 1) << "in use";
    EXPECT_EQ((*this)("FindFreeObjectRange", 2, 3), 4);
    EXPECT_EQ((*this)("ReserveFreeObjectRange", 2, 3), 4);
    EXPECT_EQ((*this)("FindFreeObjectRange", 1, 4), 0);
    EXPECT_EQ((*this)("FindFreeObjectRange", 0, 5), 0);
    EXPECT_EQ((*this)("FindFreeObjectRange", 21999999, 5), 21999999);
    // A number above the pool answers 1, so it never looks free.
    EXPECT_EQ((*this)("ObjectReserved", 22000001), 1) << "outside the pool";
    // Release leaves an existing object's number alone, frees a reservation.
    (*this)("ReleaseReservedObject", 2);
    EXPECT_EQ((*this)("ObjectReserved", 2), 1);
    EXPECT_EQ(LastCall(StandIn_GetExist).object, 2) << "existence asked of the host";
    (*this)("ReleaseReservedObject", 3);
    // Number 3 was only reserved and never made, so releasing it frees it.
    EXPECT_EQ((*this)("ObjectReserved", 3), 0);
    // A reserved number used by the host is freed when the object is deleted.
    MakeObject(4);
    DestroyObject(4);
    // Deleting an object also drops the reservation on its number.
    EXPECT_EQ((*this)("ObjectReserved", 4), 0);
    DestroyObject(1);
    // Once 1 is deleted, the search starts from 1 again.
    EXPECT_EQ(findFree(), 1);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
}

// ---- the host object hooks ----

struct Expected {
    // When registered is false, only the missing-object error is checked and the other fields are
    // ignored.
    int32_t object;
    bool registered;
    int32_t group, cloneOf, instanceOf, cloneCount, instanceCount;
};
// An object the registry must not know: GetObjectGroup has to report it missing.
Expected Missing(int32_t object) { return {object, false, 0, 0, 0, 0, 0}; }

TEST_F(ObjectGroups, HooksKeepTheRegistryInStep) {
    char name[] = "from the test";
    // Entries are looked up by export name in the host module, so calls through these pointers
    // enter the intercepted code exactly as a caller of the host would.
    const HMODULE m = ObjectModule();
    auto create2 = reinterpret_cast<bool (*)(int, char*)>(GetProcAddress(m, StandIn_ExportNames[StandIn_CreateNewObject2]));
    auto create3 = reinterpret_cast<bool (*)(int, char*, int)>(GetProcAddress(m, StandIn_ExportNames[StandIn_CreateNewObject3]));
    auto setFinal = reinterpret_cast<bool (*)(int, uint32_t)>(
        GetProcAddress(m, StandIn_ExportNames[StandIn_SetNewObjectFinalProperties]));
    auto instance = reinterpret_cast<void (*)(int, int)>(GetProcAddress(m, StandIn_ExportNames[StandIn_Instance]));
    auto clone = reinterpret_cast<void (*)(int, int, int)>(GetProcAddress(m, StandIn_ExportNames[StandIn_CloneShared]));
    auto destroy = reinterpret_cast<bool (*)(int)>(GetProcAddress(m, StandIn_ExportNames[StandIn_DeleteObject]));
    // Rows for void functions return this value through the comma operator and expect it back, so
    // their result check always passes.
    const int none = -1;  // the function has no result

    struct Row {
        const char* what;
        std::function<void()> before;
        std::function<int()> call;  // the result as the caller saw it
        int result;
        int32_t objectCount;
        std::vector<Expected> objects;
        StandIn_Function received;  // the last call of this function...
        StandIn_Call arguments;     // ...had these arguments (name: compared as text when not null)
    };
    // Builds the expected arguments. The count field and the last field are left at 0 because they
    // are never compared.
    auto args = [](int object, int second = 0, int third = 0, const char* n = nullptr, uint32_t bits = 0) {
        return StandIn_Call{0, object, second, third, n, bits, 0};
    };
    // Each row runs after a Restart. Among the rules shown: a creation that returns false is still
    // registered; a clone the host denies with GetExist, or an instance whose record GetObjectA
    // cannot find, is not registered and leaves its source's counts at 0; an instance follows its
    // record's link to a different object, or to none; and a delete the host reports as failed
    // keeps the registration.
    const Row rows[] = {
        {"CreateNewObject/2 through its export, default group 3", [&] { (*this)("SetDefaultCreationGroup", 3); },
         [&] { return int(create2(5, name)); }, 1, 1, {{5, true, 3, 0, 0, 0, 0}},
         StandIn_CreateNewObject2, args(5, 0, 0, name)},
        {"CreateNewObject/3 through its export", [] {}, [&] { return int(create3(6, name, 77)); }, 1, 1,
         {{6, true, 0, 0, 0, 0, 0}}, StandIn_CreateNewObject3, args(6, 77, 0, name)},
        {"SetNewObjectFinalProperties alone registers, whatever the host returned", [] {},
         [&] { return int(setFinal(7, 0x7F800001)); }, 0, 1, {{7, true, 0, 0, 0, 0, 0}},
         StandIn_SetNewObjectFinalProperties, args(7, 0, 0, nullptr, 0x7F800001)},
        {"a creation that returns false is registered", [] { StandIn_FailNextCreation(8); },
         [&] { return int(create2(8, name)); }, 0, 1, {{8, true, 0, 0, 0, 0, 0}}, StandIn_CreateNewObject2,
         args(8, 0, 0, name)},
        {"a make inside the module", [] {}, [] { return MakeObject(9); }, 1, 1, {{9, true, 0, 0, 0, 0, 0}},
         StandIn_SetNewObjectFinalProperties, args(9, 0, 0, nullptr, 0x3FC00000)},
        {"a make with a mesh inside the module", [] {}, [] { return MakeObjectWithMesh(10, 3); }, 1, 1,
         {{10, true, 0, 0, 0, 0, 0}}, StandIn_CreateNewObject3, args(10, 3, 0, "mesh object")},
        {"a clone through its export", [] { MakeObject(1); }, [&] { return clone(2, 1, 0x33), none; }, none, 2,
         {{2, true, 0, 1, 0, 0, 0}, {1, true, 0, 0, 0, 1, 0}}, StandIn_CloneShared, args(2, 1, 0x33)},
        {"a clone inside the module keeps the group its creation gave it",
         [&] { MakeObject(1), (*this)("SetDefaultCreationGroup", 6); }, [] { return CloneObject(2, 1), none; }, none, 2,
         {{2, true, 6, 1, 0, 0, 0}, {1, true, 0, 0, 0, 1, 0}}, StandIn_CreateNewObject2, args(2, 0, 0, "clone")},
        {"a clone the host did not make (GetExist false)", [] { MakeObject(1), StandIn_FailNextClone(2); },
         [&] { return clone(2, 1, 0), none; }, none, 1, {Missing(2), {1, true, 0, 0, 0, 0, 0}}, StandIn_GetExist,
         args(2)},
        {"an instance through its export", [] { MakeObject(1); }, [&] { return instance(4, 1), none; }, none, 2,
         {{4, true, 0, 0, 1, 0, 0}, {1, true, 0, 0, 0, 0, 1}}, StandIn_Instance, args(4, 1)},
        {"an object made first and then instanced keeps its group and gains instanceOf",
         [&] { MakeObject(1), (*this)("SetDefaultCreationGroup", 3), MakeObject(4), (*this)("SetDefaultCreationGroup", 6); },
         [] { return InstanceObject(4, 1), none; }, none, 2, {{4, true, 3, 0, 1, 0, 0}, {1, true, 0, 0, 0, 0, 1}},
         StandIn_Instance, args(4, 1)},
        {"an instance whose record GetObjectA does not find", [] { MakeObject(1), StandIn_HideRecord(4, 1); },
         [&] { return instance(4, 1), none; }, none, 1, {Missing(4), {1, true, 0, 0, 0, 0, 0}}, StandIn_GetObjectA,
         args(4)},
        {"an instance linked to another record takes that record's object",
         [] { MakeObject(1), MakeObject(2), StandIn_LinkNextInstance(4, 2); }, [] { return InstanceObject(4, 1), none; },
         none, 3, {{4, true, 0, 0, 2, 0, 0}, {2, true, 0, 0, 0, 0, 1}, {1, true, 0, 0, 0, 0, 0}}, StandIn_Instance,
         args(4, 1)},
        {"an instance whose record links nowhere is an instance of nothing",
         [] { MakeObject(1), StandIn_LinkNextInstance(4, 0); }, [] { return InstanceObject(4, 1), none; }, none, 2,
         {{4, true, 0, 0, 0, 0, 0}, {1, true, 0, 0, 0, 0, 0}}, StandIn_Instance, args(4, 1)},
        {"an instance whose record links to unreadable memory is an instance of nothing",
         [] { MakeObject(1), StandIn_LinkNextInstance(4, -1); }, [] { return InstanceObject(4, 1), none; }, none, 2,
         {{4, true, 0, 0, 0, 0, 0}, {1, true, 0, 0, 0, 0, 0}}, StandIn_Instance, args(4, 1)},
        {"a delete the host reports as done", [] { MakeObject(1); }, [&] { return int(destroy(1)); }, 1, 0,
         {Missing(1)}, StandIn_DeleteObject, args(1)},
        {"a delete the host reports as failed (garbage above AL)", [] { MakeObject(1), StandIn_FailNextDelete(1); },
         [&] { return int(destroy(1)); }, 0, 1, {{1, true, 0, 0, 0, 0, 0}}, StandIn_DeleteObject, args(1)},
        {"a delete inside the module", [] { MakeObject(1), MakeObject(2); }, [] { return DestroyObject(1); }, 1, 1,
         {Missing(1), {2, true, 0, 0, 0, 0, 0}}, StandIn_DeleteObject, args(1)},
        {"deleting a missing object", [] {}, [&] { return int(destroy(3)); }, 0, 0, {Missing(3)}, StandIn_DeleteObject,
         args(3)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from an empty registry with default group 0.
        Restart();
        row.before();
        EXPECT_EQ(row.call(), row.result) << "result";
        EXPECT_EQ((*this)("GetObjectCount"), row.objectCount);
        for (const Expected& e : row.objects) {
            SCOPED_TRACE("object " + std::to_string(e.object));
            // The group query is asked even for objects expected to be missing, because its error
            // text is what proves they are absent.
            const int32_t group = (*this)("GetObjectGroup", e.object);
            if (!e.registered) {
                EXPECT_EQ(StandIn::TakeRuntimeErrorText(), ObjectMissing(e.object));
                continue;
            }
            EXPECT_EQ(group, e.group);
            EXPECT_EQ((*this)("GetObjectClone", e.object), e.cloneOf);
            EXPECT_EQ((*this)("GetObjectInstance", e.object), e.instanceOf);
            EXPECT_EQ((*this)("GetObjectCloneCount", e.object), e.cloneCount);
            EXPECT_EQ((*this)("GetObjectInstanceCount", e.object), e.instanceCount);
            // A registered object must give all five answers without a runtime error.
            EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
        }
        // The last call the host itself received shows that the intercept forwarded the arguments
        // unchanged.
        const StandIn_Call got = LastCall(row.received), want = row.arguments;
        EXPECT_GE(got.count, 1);
        EXPECT_EQ(got.object, want.object);
        EXPECT_EQ(got.second, want.second);
        EXPECT_EQ(got.third, want.third);
        EXPECT_EQ(got.floatBits, want.floatBits);
        // When the row expects the test's own buffer, pointer identity is checked, so a copy would
        // fail. Names the host module made are compared as text, and a null expected name skips
        // the check.
        if (want.name == name) {
            EXPECT_EQ(got.name, name) << "the name pointer is passed on";
        } else if (want.name) {
            EXPECT_STREQ(got.name, want.name);
        }
    }
}

// The four called functions are bound on first use from the module the core record names;
// while they cannot be found, nothing is called through a null address.
TEST_F(ObjectGroups, CalledFunctionsThatCannotBeFound) {
    // Object 1 is made while the functions can still be found, so it is registered before the
    // module is taken away.
    MakeObject(1);
    // Passes run twice: once with no module, and once with a module that does not export the
    // called functions.
    for (void* module : {static_cast<void*>(nullptr), static_cast<void*>(GetModuleHandleA("kernel32.dll"))}) {
        SCOPED_TRACE(module ? "another module" : "no module");
        StandIn_Core()->objectModule = module;
        (*this)("ExcludeAllObjectsOn");
        (*this)("ExcludeObjectGroupOff", 0);
        // Object 1 exists, yet nothing is logged, because the exclusion functions cannot be bound.
        EXPECT_EQ(Describe(TakeExclusionLog()), "");
        CloneObject(2, 1);  // made by CreateNewObject, so registered; not known to exist as a clone
        EXPECT_EQ((*this)("GetObjectClone", 2), 0);
        InstanceObject(3, 1);  // no record to read
        // Without GetObjectA the instance's record cannot be read, so object 3 is not registered.
        EXPECT_EQ((*this)("GetObjectGroup", 3), 0);
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), ObjectMissing(3));
        (*this)("ReleaseReservedObject", 1);  // not known to exist: released
        // Without GetExist, object 1 cannot be shown to exist, so its number is released.
        EXPECT_EQ((*this)("ObjectReserved", 1), 0);
        // Objects 2 and 3 are removed so that the second pass can make them again.
        DestroyObject(2);
        DestroyObject(3);
    }
    // Found once the module is named again.
    StandIn_Core()->objectModule = ObjectModule();
    (*this)("ExcludeAllObjectsOn");
    // Objects 2 and 3 were deleted in the loop, so only object 1 is excluded.
    EXPECT_EQ(Describe(TakeExclusionLog()), "1 on, ");
    CloneObject(2, 1);
    // With GetExist found again, the clone is recognised and linked to its source.
    EXPECT_EQ((*this)("GetObjectClone", 2), 1);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
}

TEST_F(ObjectGroups, ObjectsMadeBeforeInstallationStayUnknown) {
    // Object 5 is made while no plug-in is loaded, so nothing records it.
    plugin.reset();
    MakeObject(5);
    Start();
    MakeObject(6);
    EXPECT_EQ((*this)("GetObjectGroup", 5), 0);
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), ObjectMissing(5));
    EXPECT_EQ((*this)("GetObjectCount"), 1);
    EXPECT_EQ((*this)("FirstObject"), 6);
    (*this)("ExcludeAllObjectsOn");
    EXPECT_EQ(Describe(TakeExclusionLog()), "6 on, ");
    // The exclusion pass went only over registered objects, so the host never excluded object 5.
    EXPECT_EQ(StandIn_Excluded(5), 0);
    EXPECT_EQ(StandIn_Excluded(6), 1);
}

// ---- installation and removal ----

class Installation : public ::testing::Test {
protected:
    void SetUp() override {
        StandIn_ResetObjects();
        StandIn_ClearError();
        StandIn::TakeMessageBoxes();
        QuitPosted();
        // If the test process held BrenvikUtil_20 itself, the handle checks below would be
        // meaningless.
        ASSERT_EQ(GetModuleHandleA("BrenvikUtil_20.dll"), nullptr) << "the test itself holds BrenvikUtil_20";
        // Entry bytes before any installation; the test compares against them after removal and
        // after a successful retry.
        original = ReadEntries();
    }
    void TearDown() override {
        // Rows point the core record at other modules; the real one is restored for the next test.
        StandIn_Core()->objectModule = ObjectModule();
        StandIn_ResetObjects();
        StandIn_ClearError();
        QuitPosted();
    }
    Entries original;
};

// Writes an instruction the interception refuses (LOOP, which has no wide form) over an entry.
class Unmovable {
public:
    // The entry address is looked up by export name in the host module. Its first two bytes are
    // saved before being overwritten.
    explicit Unmovable(int target)
        : entry_(reinterpret_cast<uint8_t*>(GetProcAddress(ObjectModule(), StandIn_ExportNames[target]))) {
        std::memcpy(saved_, entry_, 2);
        const uint8_t loop[2] = {0xE2, 0xFE};
        Write(loop);
    }
    // Restoring the bytes on destruction lets a later attach succeed. The object must therefore be
    // gone before a retry is expected to install.
    ~Unmovable() { Write(saved_); }

private:
    void Write(const uint8_t* bytes) {
        DWORD old;
        // The entry lies in code pages, so the write needs temporary write access; the previous
        // protection is put back afterwards.
        VirtualProtect(entry_, 2, PAGE_EXECUTE_READWRITE, &old);
        std::memcpy(entry_, bytes, 2);
        VirtualProtect(entry_, 2, old, &old);
        // Flushing keeps the processor from running the old bytes.
        FlushInstructionCache(GetCurrentProcess(), entry_, 2);
    }
    uint8_t* entry_;
    uint8_t saved_[2];
};

TEST_F(Installation, EveryFailureIsReportedQuitsAndLeavesTheHostAlone) {
    // Attach order: SetNewObjectFinalProperties, Instance, CloneShared, DeleteObject,
    // CreateNewObject/2, CreateNewObject/3.
    const StandIn_Function attachOrder[] = {StandIn_SetNewObjectFinalProperties, StandIn_Instance, StandIn_CloneShared,
                                            StandIn_DeleteObject, StandIn_CreateNewObject2, StandIn_CreateNewObject3};
    struct Row {
        std::string what;
        bool freshLoad;
        void* core;
        void* objectModule;
        int unmovable;  // target with a LOOP at its entry, or -1
        int code;
    };
    // The error codes are 1 for a missing core record or module handle and 10 for a module without
    // the expected functions. A refused entry gives 22 plus its place in attachOrder: CloneShared
    // is third (t = 2), so it gives 24.
    std::vector<Row> rows = {
        {"no core record", true, nullptr, ObjectModule(), -1, 1},
        {"no module handle in the core record", false, StandIn_Core(), nullptr, -1, 1},
        // The handle is kept once taken, so the wrong one needs a load of its own.
        {"another module's handle", true, StandIn_Core(), GetModuleHandleA("kernel32.dll"), -1, 10},
    };
    // Only the first refusal loads a fresh plug-in, replacing the one that kept the other module's
    // handle. Later refusals reuse that plug-in, so each failed attach must leave it able to try
    // again.
    for (int t = 0; t < 6; ++t)
        rows.push_back({std::string("entry of ") + StandIn_ExportNames[attachOrder[t]] + " refused", t == 0, StandIn_Core(),
                        ObjectModule(), attachOrder[t], 22 + t});

    std::unique_ptr<Plugin> plugin;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        if (row.freshLoad) {
            plugin.reset();
            // Releasing the plug-in must also release its reference to BrenvikUtil_20.
            ASSERT_EQ(GetModuleHandleA("BrenvikUtil_20.dll"), nullptr) << "released with the plug-in";
            plugin = std::make_unique<Plugin>();
            ASSERT_TRUE(plugin->loaded());
        }
        StandIn_Core()->objectModule = row.objectModule;
        std::unique_ptr<Unmovable> refused;
        if (row.unmovable >= 0) refused = std::make_unique<Unmovable>(row.unmovable);
        // Taken after Unmovable has written its bytes. If DeleteObject is refused (t = 3), the
        // three entries attached before it must have been put back for this comparison to hold.
        const Entries before = ReadEntries();
        plugin->Receive(row.core);
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(),
                  "Runtime Error - BrenvikUtils_19 library failed to initialise: " + std::to_string(row.code));
        EXPECT_TRUE(QuitPosted());
        EXPECT_TRUE(ReadEntries() == before) << "an entry changed";
        EXPECT_NE(GetModuleHandleA("BrenvikUtil_20.dll"), nullptr) << "BrenvikUtil_20 is loaded anyway";
        // The refusal is removed before MakeObject so the host entry runs normally; the count of 0
        // then shows that no intercept remained.
        refused.reset();
        StandIn_Core()->objectModule = ObjectModule();
        MakeObject(1);
        EXPECT_EQ((*plugin)("GetObjectCount"), 0) << "nothing intercepted";
        // Clears the host so object 1 can be made again in the next row.
        StandIn_ResetObjects();
    }
    // Once the entries can be moved again, a retry installs.
    EXPECT_TRUE(ReadEntries() == original);
    // The same plug-in, after every kind of failure, still installs once nothing refuses it.
    plugin->Receive(StandIn_Core());
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
    EXPECT_FALSE(QuitPosted());
    MakeObject(1);
    EXPECT_EQ((*plugin)("GetObjectCount"), 1);
    plugin.reset();
    // Destroying the plug-in after a successful install must put back the original entry bytes.
    EXPECT_TRUE(ReadEntries() == original);
}

TEST_F(Installation, RemovalRestoresTheEntriesAndReleasesBrenvikUtil20) {
    StandIn_Core()->objectModule = ObjectModule();
    {
        Plugin plugin;
        plugin.Receive(StandIn_Core());
        // Installation rewrites the entry bytes.
        EXPECT_TRUE(ReadEntries() != original);
        MakeObject(1);
        EXPECT_EQ(plugin("GetObjectCount"), 1);
        // Must restore the entries and drop BrenvikUtil_20 before the plug-in itself is released.
        plugin.PreDestructor();
        EXPECT_TRUE(ReadEntries() == original);
        EXPECT_EQ(GetModuleHandleA("BrenvikUtil_20.dll"), nullptr);
        MakeObject(2);
        DestroyObject(1);
        // Object 2 was made and object 1 deleted with no intercept, so the registry still holds
        // only object 1.
        EXPECT_EQ(plugin("GetObjectCount"), 1) << "nothing intercepted after removal";
        // BrenvikUtil_20 is gone, and with it the functions found in it.
        plugin("CallFunctionForAllObjects", 0x1234);
        // With BrenvikUtil_20 gone, a pointer can no longer be validated. The error shows the
        // address as eight uppercase hex digits.
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Attempting to set call to unvalidated function address: 00001234");
        reinterpret_cast<void (*)(const char*)>(plugin.Export("CallFunctionForAllObjectsNamed"))("Anything");
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "Runtime Error - Attempting to call unknown function name: Anything");
        plugin.Release();
    }
    {
        // A second start after a successful one does nothing: no second interception, no
        // second reference to BrenvikUtil_20 (else it would outlive the removal).
        Plugin plugin;
        plugin.Receive(StandIn_Core());
        const Entries installed = ReadEntries();
        // The second Receive must leave the entries exactly as the first installed them.
        plugin.Receive(StandIn_Core());
        EXPECT_TRUE(ReadEntries() == installed);
        MakeObject(3);
        DestroyObject(3);
        // Object 3 was made and deleted through a single intercept, so the count goes back to 0.
        EXPECT_EQ(plugin("GetObjectCount"), 0);
        plugin.PreDestructor();
        EXPECT_EQ(GetModuleHandleA("BrenvikUtil_20.dll"), nullptr);
        EXPECT_TRUE(ReadEntries() == original);
        plugin.Release();
    }
    {
        // Unloaded while installed, without the end-of-run hook: the host's entries must
        // not be left jumping into the freed library.
        Plugin plugin;
        plugin.Receive(StandIn_Core());
        plugin.Release();
        EXPECT_TRUE(ReadEntries() == original);
        EXPECT_EQ(GetModuleHandleA("BrenvikUtil_20.dll"), nullptr);
        EXPECT_EQ(MakeObject(4), 1);
        EXPECT_EQ(DestroyObject(4), 1);
    }
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
    EXPECT_FALSE(QuitPosted());
}

TEST(EntryPoints, DependenciesAndExports) {
    Plugin plugin;
    ASSERT_TRUE(plugin.loaded());
    // Mangled names of the dependency exports: a count taking no arguments, and an id lookup by
    // index.
    auto count = reinterpret_cast<int (*)()>(plugin.Export("?GetNumDependencies@@YAHXZ"));
    auto id = reinterpret_cast<const char* (*)(int)>(plugin.Export("?GetDependencyID@@YAPBDH@Z"));
    EXPECT_EQ(count(), 2);
    EXPECT_STREQ(id(0), "DBProBasic3DDebug.dll");
    EXPECT_STREQ(id(1), "BrenvikUtil_20.dll");
    EXPECT_EQ(id(2), nullptr);
    // Indexes outside 0 to 1, in either direction, give null.
    EXPECT_EQ(id(-1), nullptr);
    EXPECT_EQ(GetProcAddress(plugin.module(), "?Destructor@@YAXXZ"), nullptr);
    // The export directory: the 28 commands' exports and the four host entry points.
    const auto base = reinterpret_cast<const uint8_t*>(plugin.module());
    // Follows e_lfanew from the DOS header to the 32-bit NT headers, then the export data
    // directory's address from the module base.
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(
        base + nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress);
    // 28 command exports plus 4 host entry points make 32 named exports.
    EXPECT_EQ(exports->NumberOfNames, 32u);
    // Help fields easy to get wrong: absent in 108 and 109, empty in 107, 201, 203, 303, 304.
    std::string problems;
    const auto table = StandIn::ReadCommandTable(plugin.module(), problems);
    EXPECT_EQ(problems, "");
    EXPECT_EQ(table.size(), 28u);
    for (const StandIn::CommandEntry& e : table) {
        // Fields are separated by '%', so the count is one more than the number of separators.
        // "a%b%c%" has three separators, so four fields, the last one empty.
        const auto fields = std::count(e.text.begin(), e.text.end(), '%') + 1;
        const bool noHelp = e.id == 108 || e.id == 109;
        const bool emptyHelp = e.id == 107 || e.id == 201 || e.id == 203 || e.id == 303 || e.id == 304;
        EXPECT_EQ(fields, noHelp ? 3 : 4) << e.text;
        if (emptyHelp) {
            EXPECT_EQ(e.text.back(), '%') << e.text;
        }
    }
    plugin.Release();
}

// ---- exclusion ----

TEST_F(ObjectGroups, ExclusionOfGroupsAndOfAllObjects) {
    (*this)("SetDefaultCreationGroup", 4);
    // Objects 7, 3 and 5 are made in that order in group 4; 1 and 2 go to group 0.
    for (int n : {7, 3, 5}) MakeObject(n);
    (*this)("SetDefaultCreationGroup", 0);
    MakeObject(1);
    MakeObject(2);
    (*this)("PlaceObjectInGroup", 2, 6);
    (*this)("PlaceObjectInGroup", 2, 0);  // group 6 keeps an empty entry
    // The group walk follows the order objects were made in: it gives 7 first and 3 next, while
    // exclusion goes in ascending order.
    EXPECT_EQ((*this)("FirstObjectInGroup", 4), 7);
    // Setup left nothing in the log to keep; this take just empties it.
    TakeExclusionLog();

    (*this)("ExcludeObjectGroupOn", 4);
    EXPECT_EQ(Describe(TakeExclusionLog()), "3 on, 5 on, 7 on, ") << "in ascending order";
    EXPECT_EQ(StandIn_Excluded(7), 1);
    EXPECT_EQ(StandIn_Excluded(1), 0);
    EXPECT_EQ((*this)("NextObjectInGroup", 4), 3) << "the pass leaves the walk alone";
    (*this)("ExcludeObjectGroupOff", 4);
    EXPECT_EQ(Describe(TakeExclusionLog()), "3 off, 5 off, 7 off, ");
    EXPECT_EQ(StandIn_Excluded(7), 0);
    // Group 99 was never used, and group 6 has an entry with no members; neither produces any
    // exclusion call.
    for (int32_t group : {99, 6}) {  // no entry; an empty one
        (*this)("ExcludeObjectGroupOn", group);
        (*this)("ExcludeObjectGroupOff", group);
        EXPECT_EQ(Describe(TakeExclusionLog()), "") << group;
    }
    (*this)("ExcludeAllObjectsOn");
    // All registered objects, in ascending order, whatever their group.
    EXPECT_EQ(Describe(TakeExclusionLog()), "1 on, 2 on, 3 on, 5 on, 7 on, ");
    (*this)("ExcludeAllObjectsOff");
    EXPECT_EQ(Describe(TakeExclusionLog()), "1 off, 2 off, 3 off, 5 off, 7 off, ");
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
    // With no objects at all, nothing is called.
    for (int n : {1, 2, 3, 5, 7}) DestroyObject(n);
    (*this)("ExcludeAllObjectsOn");
    EXPECT_EQ(Describe(TakeExclusionLog()), "");
}

// ---- calls of BASIC functions ----

// What the stand-in BASIC functions report back.
std::vector<int32_t> seen;
// Written by the compiled functions' StoreArguments; CheckWords counts each of the ten words that
// differs from the object number.
uint32_t words[10];
int badWords = 0;
// Numbers MakeAnother's objects from 1000, keeping clear of the test objects 1 to 6.
int made = 0;
// Set from the current plug-in's export each time it is loaded, since a reloaded module's exports
// may sit at other addresses.
void (*placeObject)(int32_t, int32_t) = nullptr;
// The value the ReturnsDouble function loads.
const double half = 0.5;

// Passes a function's address to the X86 builder.
template <class F> const void* Code(F* f) { return reinterpret_cast<const void*>(f); }
void Seen(int32_t object) { seen.push_back(object); }
void CheckWords(int32_t object) {
    for (uint32_t w : words)
        if (w != uint32_t(object)) ++badWords;
    seen.push_back(object);
}
void MakeAnother() { MakeObject(1000 + made++); }
// Moves the object through the plug-in's own export while a pass is still running.
void MoveToGroup9(int32_t object) { placeObject(object, 9); }
// A plain C function, callable once registered with BrenvikUtil_20.
void RegisteredRecorder(int32_t object) { seen.push_back(-object); }

// ESP and the callee-saved registers around one call, as compiled code makes it.
struct Registers {
    // espBefore and espAfter show whether the command left the stack as it found it. ebx, esi and
    // edi show whether it kept the callee-saved registers.
    uint32_t espBefore, espAfter, ebx, esi, edi;
} around;
// first goes into EBX, second into ESI and the command into EDI. ESI is pushed before EBX, so
// first sits at the lower address as the first argument. The caller removes the 8 bytes, then
// records ESP and the three registers. EAX, ECX and EDX are declared clobbered because the command
// need not keep them.
void CallAsCompiledCode(void* command, uint32_t first, uint32_t second) {
    __asm__ volatile(
        "movl %%esp, %0\n\t"
        "pushl %%esi\n\t"
        "pushl %%ebx\n\t"
        "call *%%edi\n\t"
        "addl $8, %%esp\n\t"
        "movl %%esp, %1\n\t"
        "movl %%ebx, %2\n\t"
        "movl %%esi, %3\n\t"
        "movl %%edi, %4"
        : "=m"(around.espBefore), "=m"(around.espAfter), "=m"(around.ebx), "=m"(around.esi), "=m"(around.edi)
        : "b"(first), "S"(second), "D"(command)
        : "eax", "ecx", "edx", "memory", "cc");
}

uint16_t TagWord() {
    uint16_t environment[14];
    // In 32-bit mode the 28-byte environment holds the tag word in its fifth 16-bit slot. fldcw
    // reloads the control word from the first slot, undoing the masking fnstenv applies.
    __asm__ volatile("fnstenv %0\n\tfldcw %0" : "=m"(environment));  // fnstenv masks exceptions; restore
    return environment[4];
}

class Calls : public ObjectGroups {
protected:
    // Builds seven compiled functions and a list of their names in a per-process temporary folder.
    // It then holds BrenvikUtil_20 and starts the plug-in, and finally looks each name up.
    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder = std::string(temp) + "brenvik19-" + std::to_string(GetCurrentProcessId());
        CreateDirectoryA(folder.c_str(), nullptr);
        // The core record's unpack folder is where discovery reads the name list.
        std::strcpy(StandIn_Core()->unpackFolder, folder.c_str());
        recorder = program.Function(X86().StoreArguments(words, 10).CallWithOwnArgument(Code(&CheckWords), 0));
        // The extra 40 is the ten four-byte words, which this function removes from the stack
        // itself.
        removesItsArguments = program.Function(X86().StoreArguments(words, 10).CallWithOwnArgument(Code(&CheckWords), 0), 40);
        deletesItself = program.Function(X86().CallWithOwnArgument(Code(&Seen), 0).CallWithOwnArgument(Code(&DestroyObject), 0));
        deletesFour = program.Function(X86().CallWithOwnArgument(Code(&Seen), 0).CallWithArgument(Code(&DestroyObject), 4));
        makesObjects = program.Function(X86().CallWithOwnArgument(Code(&Seen), 0).Call(Code(&MakeAnother)));
        movesAway = program.Function(X86().CallWithOwnArgument(Code(&Seen), 0).CallWithOwnArgument(Code(&MoveToGroup9), 0));
        returnsDouble = program.Function(X86().CallWithOwnArgument(Code(&Seen), 0).LoadDouble(&half));
        // Ends the program; each address returned by program.Function above is compared with the
        // one discovery gives.
        program.End();
        // Lists the seven names in the order their functions were added above.
        StandIn::WriteVirtualDat(folder, "Recorder:0:0:RemovesItsArguments:0:0:DeletesItself:0:0:DeletesFour:0:0:"
                                         "MakesObjects:0:0:MovesAway:0:0:ReturnsDouble:0:0:end");
        StandIn_Core()->programCode = program.start();
        // Held here too, so that discovery happens once for the whole test.
        functionPointers = LoadLibraryA("BrenvikUtil_20.dll");
        ASSERT_NE(functionPointers, nullptr);
        // The base SetUp starts the plug-in, so the folder, the program code and the held library
        // must be ready first.
        ObjectGroups::SetUp();
        placeObject = reinterpret_cast<void (*)(int32_t, int32_t)>(plugin->Export("PlaceObjectInGroup"));
        seen.clear();
        // The globals outlive each test and are reset here.
        badWords = made = 0;
        // The pointers as a BASIC program takes them; the first lookup runs discovery.
        const std::pair<const char*, uint32_t> functions[] = {
            {"Recorder", recorder},       {"RemovesItsArguments", removesItsArguments}, {"DeletesItself", deletesItself},
            {"DeletesFour", deletesFour}, {"MakesObjects", makesObjects},               {"MovesAway", movesAway},
            {"ReturnsDouble", returnsDouble},
        };
        // An ASSERT stops SetUp at the first name whose pointer differs.
        for (const auto& f : functions) ASSERT_EQ(Pointer(f.first), f.second) << f.first;
    }
    void TearDown() override {
        // The plug-in goes first, then the held library. The name list is deleted before the
        // folder, because RemoveDirectoryA needs an empty folder.
        ObjectGroups::TearDown();
        FreeLibrary(functionPointers);
        StandIn_Core()->programCode = nullptr;
        DeleteFileA((folder + "\\_virtual.dat").c_str());
        RemoveDirectoryA(folder.c_str());
    }
    // GET PTR TO FUNCTION, which runs discovery.
    uint32_t Pointer(const char* name) {
        return reinterpret_cast<uint32_t (*)(const char*)>(GetProcAddress(functionPointers, "GetFunctionPtrByName"))(name);
    }
    // The group goes in EBX and is pushed as the first argument; the pointer is the second.
    void ForGroup(int32_t group, uint32_t pointer) { CallAsCompiledCode(plugin->Export("CallFunctionForObjectGroup"), group, pointer); }
    // The pointer is the only argument; the 0 fills the second slot and is not used.
    void ForAll(uint32_t pointer) { CallAsCompiledCode(plugin->Export("CallFunctionForAllObjects"), pointer, 0); }
    void MakeGroup4(std::initializer_list<int> numbers) {
        (*this)("SetDefaultCreationGroup", 4);
        for (int n : numbers) MakeObject(n);
        (*this)("SetDefaultCreationGroup", 0);
    }
    void ExpectRegistersKept() {
        EXPECT_EQ(around.espAfter, around.espBefore) << "ESP";
    }

    CompiledProgram program;
    std::string folder;
    HMODULE functionPointers = nullptr;
    // Function addresses as the compiled program gave them; pointer checks compare against these
    // values.
    uint32_t recorder = 0, removesItsArguments = 0, deletesItself = 0, deletesFour = 0, makesObjects = 0, movesAway = 0,
             returnsDouble = 0;
};

TEST_F(Calls, EachMemberInAscendingOrderWithTenWordsAndTheStackKept) {
    // Group 4 holds 7, 3 and 5, made in that order; object 1 is in group 0.
    MakeGroup4({7, 3, 5});
    MakeObject(1);
    for (uint32_t function : {recorder, removesItsArguments}) {
        SCOPED_TRACE(function == recorder ? "callee removes nothing" : "callee removes its 40 bytes");
        seen.clear();
        ForGroup(4, function);
        // Members are passed in ascending order, not the order they were made in.
        EXPECT_EQ(seen, (std::vector<int32_t>{3, 5, 7}));
        EXPECT_EQ(around.espAfter, around.espBefore) << "ESP";
        EXPECT_EQ(around.ebx, 4u);
        // ESI and EDI held the pointer and the command address when the call was made; reading
        // them back unchanged shows both registers survived the call.
        EXPECT_EQ(around.esi, function);
        EXPECT_EQ(around.edi, reinterpret_cast<uint32_t>(plugin->Export("CallFunctionForObjectGroup")));
        seen.clear();
        ForAll(function);
        EXPECT_EQ(seen, (std::vector<int32_t>{1, 3, 5, 7}));
        EXPECT_EQ(around.espAfter, around.espBefore) << "ESP";
    }
    // Both functions, in both passes, received the object number in all ten stored words.
    EXPECT_EQ(badWords, 0) << "every one of the ten words holds the object number";
    EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
}

TEST_F(Calls, FunctionsThatDeleteMakeOrMoveObjectsDuringThePass) {
    // passed lists the objects the function was called with. countAfter is GetObjectCount and
    // group4After is GetGroupCount(4) once the pass is over.
    struct Case {
        const char* what;
        uint32_t function;
        bool all;
        std::vector<int32_t> passed;
        // With objects 1 to 5 in group 4 and 6 in group 0: deleting object 4 during the pass still
        // passes 4, so the members are taken before the first call. Five made objects give 6 + 5 =
        // 11, and none of them is passed.
        int32_t countAfter, group4After;
    } cases[] = {
        {"deletes its own object", deletesItself, false, {1, 2, 3, 4, 5}, 1, 0},
        {"deletes a later member", deletesFour, false, {1, 2, 3, 4, 5}, 5, 4},
        {"makes objects", makesObjects, false, {1, 2, 3, 4, 5}, 11, 5},
        {"moves objects to another group", movesAway, false, {1, 2, 3, 4, 5}, 6, 0},
        {"deletes its own object, all objects", deletesItself, true, {1, 2, 3, 4, 5, 6}, 0, 0},
        {"makes objects, all objects", makesObjects, true, {1, 2, 3, 4, 5, 6}, 12, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        // Restart loaded a new module, so the export address is fetched again.
        placeObject = reinterpret_cast<void (*)(int32_t, int32_t)>(plugin->Export("PlaceObjectInGroup"));
        seen.clear();
        made = 0;
        MakeGroup4({1, 2, 3, 4, 5});
        MakeObject(6);
        if (c.all)
            ForAll(c.function);
        else
            ForGroup(4, c.function);
        EXPECT_EQ(seen, c.passed);
        EXPECT_EQ((*this)("GetObjectCount"), c.countAfter);
        EXPECT_EQ((*this)("GetGroupCount", 4), c.group4After);
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), "");
    }
}

TEST_F(Calls, DoubleResultsDoNotFillTheFloatingPointStack) {
    for (int n = 1; n <= 20; ++n) MakeObject(n);
    // Empties the floating-point stack, so that every register is free before the pass.
    __asm__ volatile("fninit");
    (*this)("CallFunctionForAllObjects", int32_t(returnsDouble));
    EXPECT_EQ(seen.size(), 20u);
    // 0xFFFF marks all eight registers empty.
    EXPECT_EQ(TagWord(), 0xFFFF) << "registers left in use";
    // The host's own floating-point work still gives numbers.
    volatile double x = 1.5;
    EXPECT_EQ(x * 2, 3.0);
}

TEST_F(Calls, PointersAndNames) {
    MakeGroup4({2, 1});
    MakeObject(3);
    // Discovery matches names without regard to case.
    const uint32_t discovered = Pointer("recorder");
    ASSERT_EQ(discovered, recorder);
    const auto registered = reinterpret_cast<uint32_t>(&RegisteredRecorder);
    // Registering the address makes a plain C function valid as a pointer; it records each object
    // as a negative number.
    reinterpret_cast<void (*)(uint32_t)>(GetProcAddress(functionPointers, "RegisterFunctionPtr"))(registered);
    auto forGroupNamed = reinterpret_cast<void (*)(int32_t, const char*)>(plugin->Export("CallFunctionForObjectGroupNamed"));
    auto forAllNamed = reinterpret_cast<void (*)(const char*)>(plugin->Export("CallFunctionForAllObjectsNamed"));
    struct Case {
        const char* what;
        std::function<void()> call;
        std::vector<int32_t> passed;
        std::string message;
    } cases[] = {
        {"group, pointer 0", [&] { ForGroup(4, 0); }, {}, ""},
        {"all, pointer 0", [&] { ForAll(0); }, {}, ""},
        {"group, unvalidated pointer", [&] { ForGroup(4, 0xABCD); }, {},
         "Runtime Error - Attempting to set call to unvalidated function address: 0000ABCD"},
        {"all, unvalidated pointer", [&] { ForAll(recorder + 1); }, {},
         "Runtime Error - Attempting to set call to unvalidated function address: " + [&] {
             char hex[16];
             // Builds the expected address text with the same eight-digit uppercase format as the
             // message.
             std::snprintf(hex, sizeof hex, "%08X", recorder + 1);
             return std::string(hex);
         }()},
        {"group, discovered pointer", [&] { ForGroup(4, discovered); }, {1, 2}, ""},
        {"all, registered pointer", [&] { ForAll(registered); }, {-1, -2, -3}, ""},
        {"group, name in any case", [&] { forGroupNamed(4, "RECORDER"); }, {1, 2}, ""},
        {"all, name", [&] { forAllNamed("Recorder"); }, {1, 2, 3}, ""},
        {"group, unknown name", [&] { forGroupNamed(4, "NoSuchFunction"); }, {},
         "Runtime Error - Attempting to call unknown function name: NoSuchFunction"},
        {"all, null name", [&] { forAllNamed(nullptr); }, {}, "Runtime Error - Attempting to call unknown function name: "},
        {"group without an entry", [&] { ForGroup(77, discovered), forGroupNamed(77, "recorder"); }, {}, ""},
        // The pointer or name is checked before the group is looked up.
        {"group without an entry, unvalidated pointer", [&] { ForGroup(77, 0xABCD); }, {},
         "Runtime Error - Attempting to set call to unvalidated function address: 0000ABCD"},
        {"group without an entry, unknown name", [&] { forGroupNamed(77, "NoSuchFunction"); }, {},
         "Runtime Error - Attempting to call unknown function name: NoSuchFunction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear();
        // Each case starts with an empty record of passed objects.
        c.call();
        EXPECT_EQ(seen, c.passed);
        EXPECT_EQ(StandIn::TakeRuntimeErrorText(), c.message);
    }
    // Every call of the compiled recorder in these cases received the object number in all ten
    // words.
    EXPECT_EQ(badWords, 0);
}

} // namespace

// The recorder is installed before any test runs, because both fixtures take the recorded boxes in
// SetUp.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // No box may wait for a click.
    StandIn::InstallMessageBoxRecorder(nullptr);
    return RUN_ALL_TESTS();
}
