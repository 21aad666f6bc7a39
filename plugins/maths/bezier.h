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

// Working room for evaluating a curve, sized when points are added so that evaluating
// never allocates: room for de Casteljau's steps, and the binomial coefficients of the
// curve's degree, worked out once per degree.
struct BezierWork {
    std::vector<ExtendedPoint> steps;
    std::vector<long double> binomials;
    size_t degree = static_cast<size_t>(-1);  // the degree `binomials` holds
};

// Above this degree the binomial coefficients leave the extended range.
constexpr size_t MaxSumDegree = 16000;

// The point of the curve at t (clamped to 0 ... 1), each coordinate rounded to a float.
// Up to four points by their closed forms; more by the Bernstein sum: w = (1 - t)^n by
// repeated squaring from 1 - t rounded to a float, each term t^i (1 - t)^(n - i) times the
// binomial coefficient (its factors interleaved so that it stays small), x and y summed in
// extended precision and the z sum rounded to a float after every term. Where (1 - t)^n is
// too small to be a normal number the terms would vanish, so the curve is then evaluated
// by de Casteljau's steps. `work` has room for `count` points.
Point3 EvaluateBezier(const Point3* points, size_t count, float t, BezierWork& work);

// The control-point list with its working room.
class Curve {
public:
    // False, with the list unchanged, when there is no memory for one more point.
    bool Add(const Point3& point);
    void Reset() { points_.clear(); }
    size_t Count() const { return points_.size(); }
    Point3 Evaluate(float t) { return EvaluateBezier(points_.data(), points_.size(), t, work_); }

private:
    std::vector<Point3> points_;
    BezierWork work_;
};

} // namespace Maths
