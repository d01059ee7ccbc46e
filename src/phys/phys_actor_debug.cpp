/*
 * Draws the box and sphere shapes of a dynamic physics actor as coloured wireframes. The entry
 * method walks the shapes, places each by its local pose on the actor's interpolated transform and
 * picks a colour from its index. The helpers build points in shape space and transform them before
 * handing lines to the debug context.
 */
#include <cmath>

#include "physx/physx.h"
#include "tavik/phys/physx_actor.h"
#include "tavik/rendering/debug_draw.h"

namespace tavik {

using namespace physx;

namespace {

struct Colour {
    float rgb[3];
};

// The cosine gradient a + b cos(2 pi (c t + d)) of the shapes' colours.
Colour ShapeColour(float t) {
    // Each channel stays within a - b and a + b, 0.515 to 0.755; at t = 0 red is at the top.
    constexpr float a = 0.635f, b = 0.12f, c = 1.0f;
    constexpr float d[3] = {0.0f, 0.345575f, 0.659734f};
    Colour out;
    for (int i = 0; i < 3; ++i) out.rgb[i] = a + b * std::cos(2.0f * 3.14159265f * (c * t + d[i]));
    return out;
}

void Point(const Mat4& m, float x, float y, float z, float (&out)[3]) {
    const TVec4<float> p = TransformVec4(m, {x, y, z, 1});
    out[0] = p.x, out[1] = p.y, out[2] = p.z;
}

void WireBox(DebugDrawContext& context, const Mat4& m, const PxVec3& half, const Colour& colour) {
    float corner[8][3];
    // Bits 0, 1 and 2 of the index choose the sign of x, y and z: corner 5 (binary 101) is +x, -y,
    // +z.
    for (int i = 0; i < 8; ++i)
        Point(m, (i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z, corner[i]);
    for (int i = 0; i < 8; ++i) {
        for (int bit = 1; bit < 8; bit <<= 1) {
            // Going only from a clear bit to a set one gives each of the 12 edges once.
            if (!(i & bit)) context.Line(corner[i], corner[i | bit], colour.rgb);
        }
    }
}

void WireSphere(DebugDrawContext& context, const Mat4& m, float radius, const Colour& colour) {
    constexpr int kSegments = 16;
    for (int axis = 0; axis < 3; ++axis) {
        float previous[3];
        // Step 0 only seeds previous; step 16 returns to the start angle and closes the circle.
        for (int i = 0; i <= kSegments; ++i) {
            const float angle = 2.0f * 3.14159265f * float(i) / kSegments;
            const float u = radius * std::cos(angle), v = radius * std::sin(angle);
            float p[3];
            if (axis == 0) Point(m, 0, u, v, p);
            if (axis == 1) Point(m, u, 0, v, p);
            if (axis == 2) Point(m, u, v, 0, p);
            if (i) context.Line(previous, p, colour.rgb);
            previous[0] = p[0], previous[1] = p[1], previous[2] = p[2];
        }
    }
}

}  // namespace

void PhysicsDynamicActor::DrawDebug(DebugDrawContext& context) const {
    if (!m_actor || !context.Handle()) return;
    const Mat4 actor = GetInterpolatedTransform();
    const PxU32 n = m_actor->getNbShapes();
    for (PxU32 i = 0; i < n; ++i) {
        PxShape* shape = nullptr;
        if (m_actor->getShapes(&shape, 1, i) != 1 || !shape) continue;
        const Mat4 world = MulMat4(actor, Mat4FromPose(shape->getLocalPose()));
        // i / n stays below 1, where the gradient would repeat the colour of shape 0.
        const Colour colour = ShapeColour(float(i) / float(n));
        PxBoxGeometry box;
        PxSphereGeometry sphere;
        if (shape->getBoxGeometry(box))
            WireBox(context, world, box.halfExtents, colour);
        else if (shape->getSphereGeometry(sphere))
            WireSphere(context, world, sphere.radius, colour);
    }
}

}  // namespace tavik
