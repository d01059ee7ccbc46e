// Aerodynamic forces in the body's frame. A sample without a defined air
// direction (zero, NaN or infinite velocity) adds nothing rather than NaN.
#include "vehicle/physics_helper.h"

#include <cmath>

#include "tavik/core/assert.h"

namespace tavik {

namespace {
using V3 = TVec3<float>;

// Offsets in half extents over a rectangle: four midway to the corners, the centre and the four
// corners. ApplyBoxDrag and ApplyWing give each point a ninth of the force through 9.0f, so a
// change in the number of points must change those divisors.
constexpr float kSamples[9][2] = {{0.5f, 0.5f}, {-0.5f, 0.5f}, {0.5f, -0.5f}, {-0.5f, -0.5f}, {0.0f, 0.0f},
                                  {1.0f, 1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};

V3 Add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 Scale(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float Len(V3 a) { return std::sqrt(Dot(a, a)); }
V3 HelperRow(const Mat4& m, u32 i) { return Vec3FromVec4(m[i]); }

// p·M with w = 1.
V3 WorldPoint(const Mat4& m, V3 p) {
    return Add(Add(Add(Scale(HelperRow(m, 0), p.x), Scale(HelperRow(m, 1), p.y)), Scale(HelperRow(m, 2), p.z)),
               HelperRow(m, 3));
}

// v·Rᵀ: a world direction in the body's frame.
V3 InBody(const Mat4& m, V3 v) { return {Dot(v, HelperRow(m, 0)), Dot(v, HelperRow(m, 1)), Dot(v, HelperRow(m, 2))}; }

// The body-frame air velocity of the body point `p` (centre of mass included).
V3 BodyVelocityAt(const VehiclePhysicsResult& b, V3 p) {
    const V3 com = b.localCenterOfMass;
    // Both points go through the full transform, so its translation cancels and r is the lever arm
    // in world axes.
    const V3 r = Sub(WorldPoint(b.transform, p), WorldPoint(b.transform, com));
    const V3 world = Add(b.velocity, Cross(b.avelocity, r));
    return InBody(b.transform, world);
}

// A usable speed: finite and non-zero.
bool HasSpeed(float speed) { return std::isfinite(speed) && speed > 0.0f; }

V3 Axis(s32 i) { return {i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f}; }

float Component(V3 v, s32 i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// Rotation of `v` by `angle` about the unit `axis` (right-handed).
V3 Rotate(V3 v, V3 axis, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    // Rodrigues' formula. The last term keeps the part of v along the axis; at angle 0, c is 1 and
    // s is 0, so v comes back unchanged.
    return Add(Add(Scale(v, c), Scale(Cross(axis, v), s)), Scale(axis, Dot(axis, v) * (1.0f - c)));
}
}  // namespace

void PhysicsHelper::ApplyBoxDrag(const VehiclePhysicsResult& body, const float dragCoefficients[3],
                                 const TVec4<float>& centre, const float size[3], std::vector<VehicleForce>* forces) {
    const V3 com = body.localCenterOfMass;
    const V3 c = Vec3FromVec4(centre);
    for (s32 i = 0; i < 3; ++i) {
        // a and b span the cross-section facing axis i: for i = 0 they are y and z, so a size of
        // {2, 1, 4} gives an area of 1 * 4 = 4.
        const s32 a = (i + 1) % 3, b = (i + 2) % 3;
        for (const auto& sample : kSamples) {
            const V3 p =
                Add(Add(Add(c, Scale(Axis(b), 0.5f * size[b] * sample[0])), Scale(Axis(a), 0.5f * size[a] * sample[1])),
                    com);
            const V3 u = BodyVelocityAt(body, p);
            const float speed = Len(u);
            if (!HasSpeed(speed)) continue;
            const V3 d = Scale(u, -1.0f / speed);
            // Only the share of the flow along axis i counts. Speed 10 straight along x on an area
            // of 4 with coefficient 1 gives 4 * 0.15 * 100 = 60, about 6.7 for each point.
            const float f =
                std::fabs(Component(d, i)) * size[a] * size[b] * 0.15f * speed * speed * dragCoefficients[i];
            // The speed was finite, but the product may still overflow, or a coefficient may be
            // NaN.
            if (!std::isfinite(f)) continue;
            VehicleForce out;
            out.vehicle = body.vehicle;
            out.force = TVec4FromVec3(Scale(d, f / 9.0f), 0.0f);
            out.position = TVec4FromVec3(p, centre.w);
            out.kind = VehicleForce::kDrag;
            forces->push_back(out);
        }
    }
}

void PhysicsHelper::ApplyWing(const VehiclePhysicsResult& body, float liftCoefficient, float dragCoefficient,
                              float input, const TVec4<float>& position, float span, float chord,
                              const TVec3<float>& normal, const TVec3<float>& chordDirection, float normalSideFactor,
                              float liftSpeedLimitKmh, std::vector<VehicleForce>* forces,
                              std::vector<VehicleWing>* wings) {
    // A NaN input would turn the wing into NaN: the wing keeps its rest pose.
    if (!tqVerify(!std::isnan(input))) input = 0.0f;
    const V3 spanAxis = Cross(normal, chordDirection);
    const float spanLength = Len(spanAxis);
    const V3 n = HasSpeed(spanLength) ? Scale(spanAxis, 1.0f / spanLength) : spanAxis;
    const V3 A = HasSpeed(spanLength) ? Rotate(normal, n, input) : normal;
    const V3 B = HasSpeed(spanLength) ? Rotate(chordDirection, n, input) : chordDirection;
    const V3 pos = Vec3FromVec4(position);
    // Recorded before the speed test, so a standing vehicle reports its wing's pose too.
    wings->push_back(VehicleWing{body.vehicle, pos, span, A, chord, B});

    const V3 x = body.localVelocity;
    const float speed = Len(x);
    if (!HasSpeed(speed)) return;
    const V3 com = body.localCenterOfMass;
    const float areaTerm = 0.6f * span * chord;

    const float s = std::fmin(speed, liftSpeedLimitKmh * 0.2777778f);
    const V3 w = Scale(x, -1.0f / speed);
    const float bw = Dot(B, w), aw = Dot(A, w);
    const float xs = 1.0f - std::fabs(bw);
    // Full up to xs = 0.3, then falling to 0 at 0.5; xs = 0.4 gives 0.5.
    const float fade = std::fmax(1.0f - 5.0f * std::fmax(xs - 0.3f, 0.0f), 0.0f);
    // w points against the motion. With normal +y, chord +z and motion along +z, n is +x and
    // Cross(n, w) is +y; bw is negative, so the sign starts at 1, and a normal leaning into the
    // air (aw < 0) turns the lift to -y.
    float sign = bw < 0.0f ? 1.0f : -1.0f;
    if (aw < 0.0f) sign = -sign;
    const float side = aw > 0.0f ? normalSideFactor : 1.0f;
    const float qa = s * s * areaTerm;
    const float x3 = xs * xs * xs, x5 = x3 * xs * xs;
    // With xs as the cosine of an angle, the root and the polynomial make sin(6 * angle) while
    // fade is 1: no lift at xs = 0, about 0.57 at 0.1, and zero again at 0.5, where the fade ends.
    const float lift =
        std::sqrt(fade * (1.0f - xs * xs)) * liftCoefficient * (32.0f * x5 - 32.0f * x3 + 6.0f * xs) * sign * qa * side;
    // A chord parallel to the span axis leaves no lift direction.
    const V3 liftForce = Scale(Cross(n, w), lift);
    if (std::isfinite(Dot(liftForce, liftForce))) {
        VehicleForce out;
        out.vehicle = body.vehicle;
        out.force = TVec4FromVec3(liftForce, 0.0f);
        out.position = TVec4FromVec3(Add(pos, com), position.w);
        out.kind = VehicleForce::kLift;
        forces->push_back(out);
    }

    for (const auto& sample : kSamples) {
        const V3 p = Add(Add(Add(com, pos), Scale(B, 0.5f * chord * sample[0])), Scale(n, 0.5f * span * sample[1]));
        const V3 vel = BodyVelocityAt(body, p);
        const float windSpeed = Len(vel);
        // No air direction at this point: no drag from it.
        if (!HasSpeed(windSpeed)) continue;
        const V3 windDir = Scale(vel, -1.0f / windSpeed);
        // Air along the surface gives no drag, air along the normal the full amount. Each point
        // uses its own velocity, so a spinning body gets uneven drag across the wing, while the
        // lift takes one velocity for the whole wing.
        const float f = std::fabs(Dot(A, windDir));
        const float d = areaTerm * windSpeed * windSpeed * dragCoefficient * f;
        const V3 fd = Scale(windDir, d / 9.0f);
        if (!std::isfinite(Dot(fd, fd))) continue;
        VehicleForce out;
        out.vehicle = body.vehicle;
        out.force = TVec4FromVec3(fd, 0.0f);
        out.position = TVec4FromVec3(p, position.w);
        out.kind = VehicleForce::kDrag;
        forces->push_back(out);
    }
}

}  // namespace tavik
