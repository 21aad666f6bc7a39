// The record kept by the stand-in vectors module (DBProVectorsDebug.dll), for tests.
#pragma once
#include <cstdint>

// The module itself exports these through its .def file.
#ifdef STANDIN_VECTORS_MODULE
#define STANDIN_VECTORS_API
#else
#define STANDIN_VECTORS_API __declspec(dllimport)
#endif

extern "C" {
// One call of "?SetVector3@@YAXHMMM@Z": the vector number and the three floats' bits.
struct StandInVector3Call {
    int32_t id;
    uint32_t x, y, z;
};
STANDIN_VECTORS_API int StandIn_Vector3CallCount();
// The call with that index (0 is the first since the last clear); false when there is none.
STANDIN_VECTORS_API int StandIn_Vector3Call(int index, StandInVector3Call* call);
STANDIN_VECTORS_API void StandIn_ClearVector3Calls();
}
