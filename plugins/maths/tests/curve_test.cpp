// The Bezier curve builder through its exports: the closed forms, the Bernstein sum
// against an independent de Casteljau, the position kept across resets, and the copy into
// a host vector.
#include <windows.h>

#include <cmath>
#include <random>
#include <vector>

#include "maths_test.h"
#include "standin.h"
#include "standin_vectors.h"

namespace MathsTest {
namespace {

struct P3 {
    float x, y, z;
};

class Curve : public MathsFixture {
protected:
    void SetUp() override {
        MathsFixture::SetUp();
        Reset();
    }
    void Reset() { Call("CurveReset", AbiArgs()); }
    void Add(const P3& p) { Call("CurvePoint", AbiArgs().F(p.x).F(p.y).F(p.z)); }
    void Points(const std::vector<P3>& points) {
        Reset();
        for (const P3& p : points) Add(p);
    }
    P3 At(float t) {
        Call("CurveBezier", AbiArgs().F(t));
        return Position();
    }
    P3 Position() { return {Call("CurveX", AbiArgs()).F(), Call("CurveY", AbiArgs()).F(), Call("CurveZ", AbiArgs()).F()}; }
    int Count() { return Call("CurveCount", AbiArgs()).L(); }
};

// z may stray further than x and y: its sum is rounded to a float after every term.
void ExpectPoint(const P3& got, const P3& want, float tolerance = 0, float zTolerance = -1) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, zTolerance < 0 ? tolerance : zTolerance);
}

// Independent of the plug-in: the de Casteljau steps in extended precision.
P3 DeCasteljau(std::vector<P3> points, float t) {
    std::vector<long double> x, y, z;
    for (const P3& p : points) x.push_back(p.x), y.push_back(p.y), z.push_back(p.z);
    const long double s = t;
    for (size_t n = points.size(); n > 1; --n)
        for (size_t i = 0; i + 1 < n; ++i) {
            x[i] = (1 - s) * x[i] + s * x[i + 1];
            y[i] = (1 - s) * y[i] + s * y[i + 1];
            z[i] = (1 - s) * z[i] + s * z[i + 1];
        }
    return {static_cast<float>(x[0]), static_cast<float>(y[0]), static_cast<float>(z[0])};
}

TEST_F(Curve, ClosedFormsAndClampedDistance) {
    Points({{0, 0, 0}, {10, 0, 0}});
    EXPECT_EQ(At(0.25f).x, 2.5f);
    EXPECT_EQ(At(-1).x, 0.0f);
    EXPECT_EQ(At(2).x, 10.0f);
    Points({{0, 0, 0}, {0, 10, 0}, {10, 10, 0}});
    ExpectPoint(At(0.5f), {2.5f, 7.5f, 0});
    const std::vector<P3> four = {{1, 2, 3}, {-4, 5, 6}, {7, -8, 9}, {10, 11, -12}};
    Points(four);
    ExpectPoint(At(0), four[0]);
    ExpectPoint(At(1), four[3]);
    ExpectPoint(At(0.3f), DeCasteljau(four, 0.3f), 1e-5f);
    Points({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}});
    EXPECT_EQ(At(0.5f).x, 2.5f);
    EXPECT_EQ(At(1).x, 5.0f);
    EXPECT_EQ(At(0).x, 0.0f);
    Reset();
    ExpectPoint(At(0.5f), {0, 0, 0});
    Points({{4, 5, 6}});
    ExpectPoint(At(0.7f), {4, 5, 6});
}

TEST_F(Curve, ResetKeepsThePositionUntilTheNextEvaluation) {
    Points({{0, 0, 0}, {8, 4, 2}});
    At(0.5f);
    Reset();
    EXPECT_EQ(Count(), 0);
    ExpectPoint(Position(), {4, 2, 1});
    Add({100, 100, 100});
    EXPECT_EQ(Count(), 1);
    ExpectPoint(Position(), {4, 2, 1});
    Reset();
    ExpectPoint(At(0.5f), {0, 0, 0});
}

// All points equal: every t gives that point, however many there are. (1 - t)^n of a
// t near 1 and many points is too small for any number; the curve must not collapse to 0.
TEST_F(Curve, IdenticalPointsGiveThatPoint) {
    for (const int count : {1, 2, 3, 4, 5, 6, 7, 8, 50, 700, 1000}) {
        Points(std::vector<P3>(count, P3{5, -5, 5}));
        for (const float t : {0.0f, 0.3f, 0.5f, 0.9f, 0.99999994f, 1.0f}) {
            SCOPED_TRACE(std::to_string(count) + " points at " + std::to_string(t));
            const P3 p = At(t);
            EXPECT_EQ(p.x, 5.0f);
            EXPECT_EQ(p.y, -5.0f);
            // The z sum is rounded to a float after every term.
            EXPECT_NEAR(p.z, 5.0f, 5e-5f);
        }
    }
}

TEST_F(Curve, ManyPointsAgreeWithDeCasteljauAndWithTheReversedCurve) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-100, 100);
    for (const int count : {5, 6, 9, 16, 40, 200}) {
        std::vector<P3> points(count);
        for (P3& p : points) p = {coordinate(random), coordinate(random), coordinate(random)};
        std::vector<P3> reversed(points.rbegin(), points.rend());
        for (const float t : {0.0f, 0.001f, 0.25f, 0.5f, 0.625f, 0.999f, 0.99999994f}) {
            SCOPED_TRACE(std::to_string(count) + " points at " + std::to_string(t));
            // The z sum strays by up to half a unit of its largest partial sum (100 at most
            // here) per term. Where 1 - t is no float, the sum's weights come from 1 - t
            // rounded to a float and add up to (t + that)^n instead of 1: a relative error
            // of up to n * 2^-24 on every coordinate.
            volatile float u = static_cast<float>(1.0 - t);  // through memory, to round it
            const bool exact = static_cast<double>(u) == 1.0 - t;
            const float rounding = static_cast<float>(count) * 100 * 0x1p-24f;
            const float tolerance = exact ? 2e-5f : rounding + 2e-5f, zTolerance = tolerance + rounding;
            Points(points);
            const P3 p = At(t);
            ExpectPoint(p, DeCasteljau(points, t), tolerance, zTolerance);
            Points(reversed);
            ExpectPoint(At(1 - t), p, 2 * tolerance, 2 * zTolerance);
        }
    }
}

// The vectors module is bound once; the copy must be able to fail before that, so this
// runs on a copy of the plug-in of its own.
TEST_F(Curve, SetVector3CopiesExactlyThePositionIntoTheHostsVector) {
    char path[MAX_PATH];
    ASSERT_TRUE(GetModuleFileNameA(Plugin(), path, MAX_PATH));
    std::string copy = path;
    copy.replace(copy.rfind('\\') + 1, std::string::npos, "BrenvikUtil_07_vectors_test.dll");
    ASSERT_TRUE(CopyFileA(path, copy.c_str(), FALSE));
    HMODULE fresh = LoadLibraryA(copy.c_str());
    ASSERT_NE(fresh, nullptr);
    auto call = [&](const char* name, const AbiArgs& args, char result) {
        const AbiResult r = StandIn::CallExport(reinterpret_cast<void*>(GetProcAddress(fresh, name)), args, result);
        EXPECT_EQ(r.problems, "") << name;
        return r;
    };
    call("CurvePoint", AbiArgs().F(0.1f).F(-2.7f).F(1e-30f), 0);
    call("CurvePoint", AbiArgs().F(3.3f).F(1e30f).F(-0.0f), 0);
    call("CurveBezier", AbiArgs().F(0.37f), 0);
    const uint32_t x = call("CurveX", AbiArgs(), 'F').FBits(), y = call("CurveY", AbiArgs(), 'F').FBits(),
                   z = call("CurveZ", AbiArgs(), 'F').FBits();
    StandIn_ClearVector3Calls();
    Host::CoreData* core = StandIn_Core();
    const struct {
        const char* what;
        void* module;
    } refused[] = {{"no vectors module", nullptr}, {"a module without the function", GetModuleHandleA("DBProCore.dll")}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        core->vectorModule = r.module;
        call("SetVector3ToCurve", AbiArgs().L(1), 0);
        EXPECT_EQ(StandIn_ErrorCode(), 7801);
        StandIn_ClearError();
        EXPECT_EQ(StandIn_Vector3CallCount(), 0);
    }
    core->vectorModule = GetModuleHandleA("DBProVectorsDebug.dll");
    ASSERT_NE(core->vectorModule, nullptr);
    call("SetVector3ToCurve", AbiArgs().L(-3), 0);
    EXPECT_EQ(StandIn_ErrorCode(), 0);
    StandInVector3Call recorded{};
    ASSERT_EQ(StandIn_Vector3CallCount(), 1);
    ASSERT_TRUE(StandIn_Vector3Call(0, &recorded));
    EXPECT_EQ(recorded.id, -3);
    EXPECT_EQ(recorded.x, x);
    EXPECT_EQ(recorded.y, y);
    EXPECT_EQ(recorded.z, z);
    // Without a module at all the error comes first, bound or not.
    core->vectorModule = nullptr;
    call("SetVector3ToCurve", AbiArgs().L(1), 0);
    EXPECT_EQ(StandIn_ErrorCode(), 7801);
    StandIn_ClearError();
    EXPECT_EQ(StandIn_Vector3CallCount(), 1);
    FreeLibrary(fresh);
    DeleteFileA(copy.c_str());
}

} // namespace
} // namespace MathsTest
