// Stand-in for the host's vectors module: "?SetVector3@@YAXHMMM@Z" stores the vector and
// records the call exactly as it arrived; X/Y/Z VECTOR3 read a stored vector back (0 for
// one never set), as floats in EAX like every float result.
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#define STANDIN_VECTORS_MODULE
#include "standin_vectors.h"

namespace {

std::vector<StandInVector3Call>& Calls() {
    static std::vector<StandInVector3Call> calls;
    return calls;
}

std::map<int32_t, StandInVector3Call>& Vectors() {
    static std::map<int32_t, StandInVector3Call> vectors;
    return vectors;
}

uint32_t Bits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

const StandInVector3Call* Find(int32_t id) {
    const auto it = Vectors().find(id);
    return it == Vectors().end() ? nullptr : &it->second;
}

} // namespace

extern "C" {

void SetVector3(int32_t id, float x, float y, float z) {
    const StandInVector3Call call{id, Bits(x), Bits(y), Bits(z)};
    Calls().push_back(call);
    Vectors()[id] = call;
}

uint32_t XVector3(int32_t id) { return Find(id) ? Find(id)->x : 0; }
uint32_t YVector3(int32_t id) { return Find(id) ? Find(id)->y : 0; }
uint32_t ZVector3(int32_t id) { return Find(id) ? Find(id)->z : 0; }

int StandIn_Vector3CallCount() { return static_cast<int>(Calls().size()); }

int StandIn_Vector3Call(int index, StandInVector3Call* call) {
    if (index < 0 || index >= StandIn_Vector3CallCount() || !call) return 0;
    *call = Calls()[index];
    return 1;
}

void StandIn_ClearVector3Calls() { Calls().clear(); }

} // extern "C"
