/*
 * Computes one sphere that encloses a set of spheres. Both public forms differ only in how they
 * read an input sphere and share BoundSpheres, which turns each one into six surface points and
 * lets ApproximateSphere fit a centre to them. The points do not cover the surfaces between them,
 * so a last pass widens the radius over the input spheres themselves.
 */
#include "tavik/core/math/bounds.h"

#include "tavik/core/alloc/scope.h"

namespace tavik {

using V4 = TVec4<float>;

namespace {

float Distance(const V4& a, const V4& b) { return Length(Vec4Sub(a, b)); }

// Starts from the widest pair of axis extremes and grows over the points
// outside, then fits the radius to the farthest point.
V4 ApproximateSphere(const V4* points, u32 count) {
    u32 minIdx[3] = {0, 0, 0}, maxIdx[3] = {0, 0, 0};
    for (u32 i = 1; i < count; ++i) {
        for (u32 a = 0; a < 3; ++a) {
            if (points[i][a] < points[minIdx[a]][a]) minIdx[a] = i;
            if (points[i][a] > points[maxIdx[a]][a]) maxIdx[a] = i;
        }
    }
    u32 axis = 0;
    float widest = -1.0f;
    for (u32 a = 0; a < 3; ++a) {
        const float d = LengthSquared(Vec4Sub(points[maxIdx[a]], points[minIdx[a]]));
        if (d > widest) {
            widest = d;
            axis = a;
        }
    }
    const V4& lo = points[minIdx[axis]];
    const V4& hi = points[maxIdx[axis]];
    V4 centre = Vec4Scale(Vec4Add(lo, hi), 0.5f);
    float radius = Distance(hi, centre);
    for (u32 i = 0; i < count; ++i) {
        const float d = Distance(points[i], centre);
        if (d <= radius) continue;
        // The new sphere touches the point and the far side of the old one. With radius 2 and a
        // point at distance 4, grown is 3 and the centre moves by 1, a quarter of the way. d
        // exceeds the radius here, so it is never zero.
        const float grown = (radius + d) * 0.5f;
        centre = Vec4Add(centre, Vec4Scale(Vec4Sub(points[i], centre), (grown - radius) / d));
        radius = grown;
    }
    radius = 0.0f;
    for (u32 i = 0; i < count; ++i) radius = Max(radius, Distance(points[i], centre));
    return {centre.x, centre.y, centre.z, radius};
}

template <class SphereAt>
V4 BoundSpheres(Scope& scope, u32 count, SphereAt sphereAt) {
    if (count == 0) return {};
    Scope temp(scope, "temp");
    auto* points = static_cast<V4*>(temp.Alloc(u64(count) * 6 * sizeof(V4), alignof(V4)));
    if (!tqVerify(points)) return {};
    u32 used = 0;
    for (u32 i = 0; i < count; ++i) {
        const V4 s = sphereAt(i);
        // A NaN radius would poison the whole result: leave that sphere out.
        if (!tqVerifyMsg(!std::isnan(s.w), "!isnan(sphere[3])")) continue;
        for (u32 a = 0; a < 3; ++a) {
            V4 p{s.x, s.y, s.z, 0.0f};
            p[a] += s.w;
            points[used++] = p;
            p[a] -= 2.0f * s.w;
            points[used++] = p;
        }
    }
    // All spheres may have been left out, and ApproximateSphere needs at least one point to start
    // from.
    if (used == 0) return {};
    V4 sphere = ApproximateSphere(points, used);
    // The margin is a tenth of this first radius, held apart so that it does not compound as
    // sphere.w grows. A single sphere of radius 1 ends with radius 1.1.
    const float base = sphere.w;
    for (u32 i = 0; i < count; ++i) {
        const V4 s = sphereAt(i);
        // Already reported in the first loop, so skipped quietly.
        if (std::isnan(s.w)) continue;
        sphere.w = Max(sphere.w, Distance(sphere, {s.x, s.y, s.z, 0.0f}) + 0.1f * base + s.w);
    }
    return sphere;
}

}  // namespace

V4 CalculateBoundingSphereFromSpheres(Scope& scope, const V4* spheres, u32 count) {
    if (count && !tqVerify(spheres)) return {};
    return BoundSpheres(scope, count, [&](u32 i) { return spheres[i]; });
}

V4 CalculateBoundingSphereFromSpheres(Scope& scope, const float* x, const float* y, const float* z, const float* w,
                                      u32 count) {
    if (count && !tqVerifyMsg(x && y && z && w, "x && y && z && w")) return {};
    return BoundSpheres(scope, count, [&](u32 i) { return V4{x[i], y[i], z[i], w[i]}; });
}

}  // namespace tavik
