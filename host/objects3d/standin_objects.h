// Controls and records of the stand-in DBProBasic3DDebug.dll, for tests and the command
// runner. The real host has none of these; the plug-ins never call them.
#pragma once
#include <cstddef>
#include <cstdint>

// The host's object record, as far as the plug-ins read it.
struct sObject {
    uint8_t head[1216];
    int32_t number;            // 1216
    uint8_t middle[68];
    sObject* instanceSource;   // 1288: the record this one is an instance of; null otherwise
};
static_assert(offsetof(sObject, number) == 1216, "layout");
static_assert(offsetof(sObject, instanceSource) == 1288, "layout");

// The module's functions whose calls are recorded.
enum StandIn_Function {
    StandIn_CreateNewObject2,
    StandIn_CreateNewObject3,
    StandIn_SetNewObjectFinalProperties,
    StandIn_Instance,
    StandIn_CloneShared,
    StandIn_DeleteObject,
    StandIn_GetExist,
    StandIn_GetObjectA,
    StandIn_ExcludeOn,
    StandIn_ExcludeOff,
    StandIn_FunctionCount
};

// How often a function was called, and its last call's arguments as received and result.
struct StandIn_Call {
    int count;
    int object;          // first argument
    int second;          // source object (Instance, CloneShared) or the integer of CreateNewObject/3
    int third;           // third argument of CloneShared
    const char* name;    // name pointer of CreateNewObject
    uint32_t floatBits;  // float of SetNewObjectFinalProperties
    uint32_t result;     // EAX as returned (a bool is its low byte; GetObjectA: the record address)
};

struct StandIn_Exclusion {
    int object;
    int on;  // 1: ExcludeOn, 0: ExcludeOff
};

// The six intercepted and four called functions, by their decorated export names.
constexpr const char* StandIn_ExportNames[StandIn_FunctionCount] = {
    "?CreateNewObject@@YA_NHPAD@Z", "?CreateNewObject@@YA_NHPADH@Z", "?SetNewObjectFinalProperties@@YA_NHM@Z",
    "?Instance@@YAXHH@Z",           "?CloneShared@@YAXHHH@Z",        "?DeleteObject@@YA_NH@Z",
    "?GetExist@@YAHH@Z",            "?GetObjectA@@YAPAUsObject@@H@Z", "?ExcludeOn@@YAXH@Z",
    "?ExcludeOff@@YAXH@Z",
};

#ifndef STANDIN_OBJECTS_API
#define STANDIN_OBJECTS_API __declspec(dllimport)
#endif

extern "C" {
// Deletes every object (without the intercepted functions) and clears records and controls.
STANDIN_OBJECTS_API void StandIn_ResetObjects();
STANDIN_OBJECTS_API void StandIn_LastCall(int function, StandIn_Call* call);
STANDIN_OBJECTS_API int StandIn_ObjectExists(int object);
STANDIN_OBJECTS_API sObject* StandIn_ObjectRecord(int object);
STANDIN_OBJECTS_API int StandIn_Excluded(int object);
// Copies up to `capacity` entries of the exclusion log; returns its length.
STANDIN_OBJECTS_API int StandIn_ExclusionLog(StandIn_Exclusion* entries, int capacity);
STANDIN_OBJECTS_API void StandIn_ClearExclusionLog();
// Failure paths, per object number. "Next" controls apply to the next such call only.
STANDIN_OBJECTS_API void StandIn_FailNextCreation(int object);  // returns false; the object is still made
STANDIN_OBJECTS_API void StandIn_FailNextClone(int object);     // CloneShared makes nothing
STANDIN_OBJECTS_API void StandIn_FailNextDelete(int object);    // DeleteObject keeps the object, returns false
STANDIN_OBJECTS_API void StandIn_HideRecord(int object, int hidden);  // GetObjectA returns null
// The next Instance of `object` links its record to `linkTo`'s record (0: a null link; a
// negative number: an unreadable address).
STANDIN_OBJECTS_API void StandIn_LinkNextInstance(int object, int linkTo);
// The command-level functions, which call the intercepted ones from inside the module.
STANDIN_OBJECTS_API int MakeObject(int object);
STANDIN_OBJECTS_API int MakeObjectWithMesh(int object, int mesh);
STANDIN_OBJECTS_API void CloneObject(int object, int source);
STANDIN_OBJECTS_API void InstanceObject(int object, int source);
STANDIN_OBJECTS_API int DestroyObject(int object);
}
