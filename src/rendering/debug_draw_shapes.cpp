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

void DebugDrawBox(DebugDrawContext& context, const Mat4& transform, const TVec3<float>& size,
                  const TVec3<float>& colour) {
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

void DebugDrawSpiral(DebugDrawContext& context, const TVec3<float>& start, const TVec3<float>& axis,
                     const TVec3<float>& radius, const TVec3<float>& colour, float, float turns) {
    if (!std::isfinite(turns)) return;
    const TVec3<float> n = Cross(radius, axis);
    float steps = std::ceil(64.0f * std::fabs(turns));
    if (steps > kMaxSpiralSteps) steps = kMaxSpiralSteps;
    const float sign = turns >= 0.0f ? 1.0f : -1.0f;
    float c[3];
    ToKit(colour, c);
    // The angle step grows with the step count: (steps / 64)^2 turns in all.
    auto at = [&](float i, float (&out)[3]) {
        const float t = i * steps * 0.0015339808f;
        const TVec3<float> p = Vec3Add(Vec3Add(start, Vec3Scale(n, std::sin(sign * t))),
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

}  // namespace tavik
