/*
 * Evaluates the point of a Bezier curve at t and keeps the control-point list along with the room
 * evaluation needs. EvaluateBezier clamps t and uses closed forms for up to four points. Longer
 * lists go to a Bernstein sum whose binomials are cached in BezierWork, or to de Casteljau's steps
 * in the work's scratch when the sum's first weight underflows or the degree is too high.
 * Curve::Add grows that room before it appends, so evaluating never allocates.
 */
#include "bezier.h"

#include <cfloat>
#include <new>
#include <stdexcept>

namespace Maths {

namespace {

// Rounds each extended coordinate to a float once, at the end of a calculation.
Point3 Rounded(long double x, long double y, long double z) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// Rounds through memory: the compiler may otherwise keep a float in an extended register.
float ToFloat(long double value) {
    volatile float f = static_cast<float>(value);
    return f;
}

// Multiplies base into the result for each set bit of n while squaring base: n = 5 (binary 101)
// gives base · base⁴ = base⁵.
long double PowerBySquaring(long double base, size_t n) {
    long double result = 1;
    for (; n; n >>= 1) {
        if (n & 1) result *= base;
        base *= base;
    }
    return result;
}

// Works in the caller's scratch, which needs room for count points; each level mixes neighbours in
// place, so after count - 1 levels scratch[0] holds the point.
Point3 DeCasteljau(const Point3* points, size_t count, long double t, ExtendedPoint* scratch) {
    if (count == 0) return {0, 0, 0};
    const long double u = 1 - t;
    for (size_t i = 0; i < count; ++i) scratch[i] = {points[i].x, points[i].y, points[i].z};
    for (size_t level = count - 1; level > 0; --level)
        for (size_t i = 0; i < level; ++i) {
            ExtendedPoint& a = scratch[i];
            const ExtendedPoint& b = scratch[i + 1];
            a = {u * a.x + t * b.x, u * a.y + t * b.y, u * a.z + t * b.z};
        }
    return Rounded(scratch[0].x, scratch[0].y, scratch[0].z);
}

// n! / (i! (n - i)!) for every i, a factor at a time: for k from n down to 1, times k, then
// divided by the next factor of i! and of (n - i)! while any remain.
void Binomials(size_t n, long double* binomials) {
    // For n = 4 and i = 1, a = 1 and b = 3, and d steps through 4/3, 2, 4 and 4, so C(4, 1) = 4.
    for (size_t i = 0; i <= n; ++i) {
        long double d = 1;
        size_t a = i, b = n - i;
        for (size_t k = n; k >= 1; --k) {
            d *= static_cast<long double>(k);
            if (a >= 2) d /= static_cast<long double>(a--);
            if (b >= 2) d /= static_cast<long double>(b--);
        }
        binomials[i] = d;
    }
}

Point3 BernsteinSum(const Point3* points, size_t count, float t, BezierWork& work) {
    const size_t n = count - 1;
    const float u = ToFloat(1.0L - t);
    long double w = PowerBySquaring(u, n);
    // This check comes before the binomials are used, so the binomials room that Add sizes only
    // for degrees up to MaxSumDegree is never overrun; !(w >= LDBL_MIN) also sends a NaN weight to
    // de Casteljau.
    if (!(w >= LDBL_MIN) || n > MaxSumDegree) return DeCasteljau(points, count, t, work.steps.data());
    // The coefficients are kept for the degree they were made for, so repeated evaluations at one
    // degree skip Binomials, even across a Reset.
    if (work.degree != n) {
        Binomials(n, work.binomials.data());
        work.degree = n;
    }
    long double c = 1, x = 0, y = 0;
    float z = 0;
    for (size_t i = 0; i <= n; ++i) {
        // The term is t^i · (1 - t)^(n - i) · C(n, i): each step gives c one more factor of t and
        // takes one factor of u out of w.
        const long double d = c * w * work.binomials[i];
        x += d * points[i].x;
        y += d * points[i].y;
        z = ToFloat(z + d * points[i].z);
        c *= t;
        w /= u;
    }
    return Rounded(x, y, z);
}

} // namespace

Point3 EvaluateBezier(const Point3* points, size_t count, float t, BezierWork& work) {
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    const long double s = t, u = 1 - s;
    const Point3* p = points;
    switch (count) {
    case 0: return {0, 0, 0};
    case 1: return p[0];
    case 2: return Rounded(u * p[0].x + s * p[1].x, u * p[0].y + s * p[1].y, u * p[0].z + s * p[1].z);
    case 3: {
        const long double a = u * u, b = 2 * s * u, c = s * s;
        return Rounded(a * p[0].x + b * p[1].x + c * p[2].x, a * p[0].y + b * p[1].y + c * p[2].y,
                       a * p[0].z + b * p[1].z + c * p[2].z);
    }
    case 4: {
        const long double a = u * u * u, b = 3 * s * u * u, c = 3 * s * s * u, d = s * s * s;
        return Rounded(a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x,
                       a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y,
                       a * p[0].z + b * p[1].z + c * p[2].z + d * p[3].z);
    }
    // At t = 1, u is 0, so w would be 0 and each w /= u would divide by zero; the curve's value
    // there is its last point.
    default: return t == 1 ? p[count - 1] : BernsteinSum(points, count, t, work);
    }
}

bool Curve::Add(const Point3& point) {
    try {
        const size_t count = points_.size() + 1;
        // Room is grown before the push, so a failed allocation leaves points_ unchanged.
        if (work_.steps.size() < count) work_.steps.resize(count);
        if (work_.binomials.size() < count && count <= MaxSumDegree + 1) work_.binomials.resize(count);
        points_.push_back(point);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

} // namespace Maths
