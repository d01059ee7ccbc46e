// Shapes recorded into a debug-draw context through the kit.
#include <cmath>

#include "debug_draw/debug_draw.h"
#include "tavik/rendering/debug_draw.h"

namespace tavik {

namespace {

void ToKit(const TVec3<float>& v, float (&out)[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

// The push buffer holds 65,535 lines a render: more steps could not be drawn.
constexpr float kMaxSpiralSteps = 65535.0f;

}  // namespace

// size holds full edge lengths, centred on the transform's origin: a size of (2, 4, 6) puts
// corners at x ±1, y ±2 and z ±3 before the transform. The w of the result is dropped, so the
// transform is expected to be affine.
void DebugDrawBox(DebugDrawContext& context, const Mat4& transform, const TVec3<float>& size,
                  const TVec3<float>& colour) {
    // Order matters to dd::box, which joins corners 0 to 3 and 4 to 7 as loops and then each i to
    // i + 4. Each corner in the first four differs from the one four places later in z alone.
    static constexpr float kCorners[8][3] = {{0.5f, 0.5f, 0.5f},    {-0.5f, 0.5f, 0.5f},  {-0.5f, -0.5f, 0.5f},
                                             {0.5f, -0.5f, 0.5f},   {0.5f, 0.5f, -0.5f},  {-0.5f, 0.5f, -0.5f},
                                             {-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}};
    dd::ddVec3 points[8];
    for (int i = 0; i < 8; ++i) {
        const TVec4<float> p = TransformVec4(
            transform, {size.x * kCorners[i][0], size.y * kCorners[i][1], size.z * kCorners[i][2], 1.0f});
        points[i][0] = p.x;
        points[i][1] = p.y;
        points[i][2] = p.z;
    }
    float c[3];
    ToKit(colour, c);
    dd::box(context.Handle(), points, c);
}

void DebugDrawPlane(DebugDrawContext& context, const TVec3<float>& centre, const TVec3<float>& normal,
                    const TVec3<float>& reference, const TVec3<float>& planeColour,
                    const TVec3<float>& normalColour, float planeExtent, float normalExtent) {
    float c[3], n[3], r[3], pc[3], nc[3];
    ToKit(centre, c);
    ToKit(normal, n);
    ToKit(reference, r);
    ToKit(planeColour, pc);
    ToKit(normalColour, nc);
    dd::plane(context.Handle(), c, n, r, pc, nc, planeExtent, normalExtent, 0, false);
}

namespace {

// The spiral of DebugDrawSpiral and DebugDrawArc: across is the vector the
// first step turns towards. The angle step grows with the step count, so
// (steps / 64)^2 turns in all.
void DebugDrawShapesSpiral(DebugDrawContext& context, const TVec3<float>& start, const TVec3<float>& axis,
                           const TVec3<float>& radius, const TVec3<float>& across, const TVec3<float>& colour,
                           float turns) {
    // An infinite value would be clamped to 65,535 steps below and drawn as if it were a real
    // count.
    if (!std::isfinite(turns)) return;
    // A value of 0.5 gives 32 steps; zero gives none, and nothing is drawn.
    float steps = std::ceil(64.0f * std::fabs(turns));
    if (steps > kMaxSpiralSteps) steps = kMaxSpiralSteps;
    // The sign reverses the turning alone: t stays positive, so the shift along axis goes the same
    // way for negative turns.
    const float sign = turns >= 0.0f ? 1.0f : -1.0f;
    float c[3];
    ToKit(colour, c);
    auto at = [&](float i, float (&out)[3]) {
        // t is the angle in radians. For turns of 1, steps is 64 and the last t is 64 * 64 *
        // 0.0015339808 = 6.2832, one full circle; for 0.5 it is 32 * 32 times the factor, 1.5708,
        // a quarter circle. The axis factor moves the point by 0.1 of axis per circle.
        const float t = i * steps * 0.0015339808f;
        const TVec3<float> p =
            Vec3Add(Vec3Add(start, Vec3Scale(across, std::sin(sign * t))),
                    Vec3Add(Vec3Scale(radius, std::cos(sign * t)), Vec3Scale(axis, t * 0.015915494f)));
        ToKit(p, out);
    };
    float previous[3];
    at(0.0f, previous);
    for (float i = 1.0f; i <= steps; i += 1.0f) {
        float point[3];
        at(i, point);
        if (i + 1.0f > steps)
            dd::arrow(context.Handle(), previous, point, c, 0.25f, 0, false);
        else
            dd::line(context.Handle(), previous, point, c, 0, false);
        previous[0] = point[0], previous[1] = point[1], previous[2] = point[2];
    }
}

// Two unit vectors perpendicular to normal and to each other; a zero normal
// stands for the y axis, so no point becomes NaN.
void DebugDrawShapesPlaneAxes(const TVec3<float>& normal, TVec3<float>& u, TVec3<float>& v) {
    const TVec3<float> n = NormalizeOr(normal, TVec3<float>(0.0f, 1.0f, 0.0f));
    // A helper axis nearly parallel to n would make the cross product almost zero. With |n.x|
    // below 0.9 the x axis is far enough away; otherwise y is: n = (1, 0, 0) gives u = (0, 0, 1)
    // and v = (0, -1, 0).
    const TVec3<float> other = std::fabs(n.x) < 0.9f ? TVec3<float>(1.0f, 0.0f, 0.0f) : TVec3<float>(0.0f, 1.0f, 0.0f);
    u = Normalize(Cross(n, other));
    v = Cross(n, u);
}

TVec3<float> DebugDrawShapesRingPoint(const TVec3<float>& centre, const TVec3<float>& u, const TVec3<float>& v,
                                      float radius, float angle) {
    return Vec3Add(centre, Vec3Add(Vec3Scale(u, std::cos(angle) * radius), Vec3Scale(v, std::sin(angle) * radius)));
}

void DebugDrawShapesLine(DebugDrawContext& context, const TVec3<float>& from, const TVec3<float>& to,
                         const float (&colour)[3], int durationMillis, bool depthTest) {
    float a[3], b[3];
    ToKit(from, a);
    ToKit(to, b);
    dd::line(context.Handle(), a, b, colour, durationMillis, depthTest);
}

constexpr float kDebugDrawShapesTwoPi = 6.2831853f;

}  // namespace

void DebugDrawSpiral(DebugDrawContext& context, const TVec3<float>& start, const TVec3<float>& axis,
                     const TVec3<float>& radius, const TVec3<float>& colour, float, float turns) {
    // Crossing radius with axis, where DebugDrawArc crosses axis with reference, makes the two
    // turn opposite ways for the same sign. The curve is circular when axis is a unit vector
    // perpendicular to radius, as across then has the length of radius.
    DebugDrawShapesSpiral(context, start, axis, radius, Cross(radius, axis), colour, turns);
}

void DebugDrawArc(DebugDrawContext& context, const TVec3<float>& centre, const TVec3<float>& axis,
                  const TVec3<float>& reference, const TVec3<float>& colour, float, float sweep, float, float, float,
                  bool) {
    DebugDrawShapesSpiral(context, centre, axis, reference, Cross(axis, reference), colour, sweep);
}

void DebugDrawArrow(DebugDrawContext& context, const TVec3<float>& from, const TVec3<float>& to,
                    const TVec3<float>& colour, float size, int durationMillis, bool depthTest) {
    float c[3];
    ToKit(colour, c);
    DebugDrawShapesLine(context, from, to, c, durationMillis, depthTest);
    const TVec3<float> direction = Vec3Sub(to, from);
    TVec3<float> u, v;
    DebugDrawShapesPlaneAxes(direction, u, v);
    // The head reaches size back from the tip, with a base radius of half that: a tip at z = 10 on
    // a shaft along +z with size 2 has its ring at z = 8, radius 1. The y fallback matches the one
    // in DebugDrawShapesPlaneAxes, so the ring stays square to the head even when from equals to.
    const TVec3<float> base = Vec3Sub(to, Vec3Scale(NormalizeOr(direction, TVec3<float>(0.0f, 1.0f, 0.0f)), size));
    for (int i = 0; i < 12; ++i) {
        const TVec3<float> p =
            DebugDrawShapesRingPoint(base, u, v, size * 0.5f, float(i) * (kDebugDrawShapesTwoPi / 12.0f));
        DebugDrawShapesLine(context, to, p, c, durationMillis, depthTest);
    }
}

void DebugDrawCircle(DebugDrawContext& context, const TVec3<float>& centre, const TVec3<float>& normal,
                     const TVec3<float>& colour, float radius, int segments, int durationMillis, bool depthTest) {
    if (segments <= 0) return;
    float c[3];
    ToKit(colour, c);
    TVec3<float> u, v;
    DebugDrawShapesPlaneAxes(normal, u, v);
    TVec3<float> previous = DebugDrawShapesRingPoint(centre, u, v, radius, 0.0f);
    // Angles come from i and not from a running sum, so rounding does not build up and the last
    // point meets the first. With 4 segments they are 90, 180, 270 and 360 degrees.
    for (int i = 1; i <= segments; ++i) {
        const TVec3<float> p =
            DebugDrawShapesRingPoint(centre, u, v, radius, float(i) * kDebugDrawShapesTwoPi / float(segments));
        DebugDrawShapesLine(context, previous, p, c, durationMillis, depthTest);
        previous = p;
    }
}

void DebugDrawCone(DebugDrawContext& context, const TVec3<float>& apex, const TVec3<float>& vector,
                   const TVec3<float>& colour, float baseRadius, float, int durationMillis, bool) {
    constexpr int kSegments = 18;  // every 20 degrees
    float c[3];
    ToKit(colour, c);
    TVec3<float> u, v;
    DebugDrawShapesPlaneAxes(vector, u, v);
    // vector runs from the apex to the centre of the base, so its length is the cone's height and
    // callers must not normalise it.
    const TVec3<float> base = Vec3Add(apex, vector);
    TVec3<float> previous = DebugDrawShapesRingPoint(base, u, v, baseRadius, 0.0f);
    for (int i = 1; i <= kSegments; ++i) {
        const TVec3<float> p =
            DebugDrawShapesRingPoint(base, u, v, baseRadius, float(i) * kDebugDrawShapesTwoPi / kSegments);
        DebugDrawShapesLine(context, previous, p, c, durationMillis, false);
        // Each step adds one edge of the base ring and one side line to the apex, 36 lines in all.
        DebugDrawShapesLine(context, p, apex, c, durationMillis, false);
        previous = p;
    }
}

void DebugDrawTangentBasis(DebugDrawContext& context, const TVec3<float>& origin, const TVec3<float>& axis1,
                           const TVec3<float>& axis2, const TVec3<float>& axis3, float length) {
    // The axes are drawn white, yellow and magenta in that order. They are not normalised, so an
    // axis of length 2 gives a line of twice the given length.
    static constexpr float kColours[3][3] = {{1, 1, 1}, {1, 1, 0}, {1, 0, 1}};
    const TVec3<float>* axes[3] = {&axis1, &axis2, &axis3};
    for (int i = 0; i < 3; ++i)
        DebugDrawShapesLine(context, origin, Vec3Add(origin, Vec3Scale(*axes[i], length)), kColours[i], 0, true);
}

}  // namespace tavik
