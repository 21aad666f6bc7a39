// The Bezier curve builder: one list of control points and the last evaluated position,
// which can be copied into one of the host's 3D vectors.
#include <windows.h>

#include <cstdint>

#include "bezier.h"
#include "errors.h"
#include "host_link.h"
#include "results.h"

using namespace Maths;

namespace {

Curve curve;
Point3 position{0, 0, 0};

// The host's "set vector" function, found in its vectors module the first time it is
// needed and kept from then on.
using SetVector3Function = void (*)(int id, float x, float y, float z);
SetVector3Function setVector3 = nullptr;
constexpr int VectorsMissing = 7801;

} // namespace

extern "C" {

void CurveReset() { curve.Reset(); }

// Without memory for one more point the list stays as it was.
void CurvePoint(float x, float y, float z) { curve.Add({x, y, z}); }

int32_t CurveCount() { return static_cast<int32_t>(curve.Count()); }

uint32_t CurveX() { return FloatBits(position.x); }
uint32_t CurveY() { return FloatBits(position.y); }
uint32_t CurveZ() { return FloatBits(position.z); }

void CurveBezier(float t) { position = curve.Evaluate(t); }

void SetVector3ToCurve(int32_t id) {
    Host::CoreData* core = GetCoreData();
    if (!core || !core->vectorModule) {
        SetHostErrorCode(VectorsMissing);
        return;
    }
    // A module without the function is refused like a missing module; the address is
    // looked up again next time rather than kept as null.
    if (!setVector3)
        setVector3 = reinterpret_cast<SetVector3Function>(
            GetProcAddress(static_cast<HMODULE>(core->vectorModule), "?SetVector3@@YAXHMMM@Z"));
    if (!setVector3) {
        SetHostErrorCode(VectorsMissing);
        return;
    }
    setVector3(id, position.x, position.y, position.z);
}

} // extern "C"
