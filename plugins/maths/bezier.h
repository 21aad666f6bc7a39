// The Bezier curve of a list of 3D control points, free of any Windows or host dependency.
#pragma once
#include <cstddef>
#include <vector>

namespace Maths {

struct Point3 {
    float x, y, z;
};

struct ExtendedPoint {
    long double x, y, z;
};

// The point of the curve at t (clamped to 0 ... 1), each coordinate rounded to a float.
// Up to four points by their closed forms; more by the Bernstein sum, with the binomial
// interleaved into the product and the z sum rounded to a float after every term. Where
// (1 - t)^n is too small to be a normal number the terms of the sum would vanish, so the
// curve is then evaluated by de Casteljau's steps in `scratch` (room for `count` points).
Point3 EvaluateBezier(const Point3* points, size_t count, float t, ExtendedPoint* scratch);

// The control-point list, with the working room its evaluation may need kept beside it
// so that evaluating never allocates.
class Curve {
public:
    // False, with the list unchanged, when there is no memory for one more point.
    bool Add(const Point3& point);
    void Reset();
    size_t Count() const { return points_.size(); }
    Point3 Evaluate(float t) { return EvaluateBezier(points_.data(), points_.size(), t, scratch_.data()); }

private:
    std::vector<Point3> points_;
    std::vector<ExtendedPoint> scratch_;
};

} // namespace Maths
