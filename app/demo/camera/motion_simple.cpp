/*
 * Implements the simpler camera motions, each of which writes its pose into its own state on
 * Update. Orbit reads the vehicle, while Fixed and LookAt read a CameraTarget. Menu owns three
 * LookAt children and a private target copy: it prepares the copy, starts a cross-fade on a cut,
 * steps the children and blends their states. TrackSpline advances a time along the spline and
 * looks at a point slightly ahead on it.
 */
#include "camera/motion_simple.h"

#include <cmath>
#include <cstring>

#include "config/startup_options.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/math/quat.h"
#include "tavik/core/math/random.h"
#include "tavik/gx/geometry_asset.h"

namespace tavik::camera::motion {

namespace {

constexpr float kPiSimple = 3.14159265f;

// Keys sit 4 bytes into the counted list, below their alignment: copied out.
struct CameraSplineKeys {
    const u8* bytes = nullptr;
    u32 count = 0;

    explicit CameraSplineKeys(const gx::GeoCurvedPath& spline) {
        const gx::List<TVec4<float>>* list = spline.points.Get();
        // A null list leaves count at 0, which callers must test before calling At.
        if (!list) return;
        bytes = reinterpret_cast<const u8*>(list) + sizeof(u32);
        std::memcpy(&count, list, sizeof(u32));
    }
    // The index wraps, so count must not be 0 or the modulo divides by zero.
    TVec4<float> At(u32 i) const {
        float v[4];
        std::memcpy(v, bytes + u64(i % count) * sizeof(v), sizeof(v));
        return {v[0], v[1], v[2], v[3]};
    }
};

}  // namespace

// ---- Orbit ------------------------------------------------------------------

Orbit::Orbit(GameVehicleId vehicle) : VehicleMotion("Orbit", vehicle) {
    m_jostleSpring.m_stiffness = 1000.0f;
    m_jostleSpring.m_damping = 15.811388f;
}

void Orbit::Activate(const UpdateContext&, const CameraConfig&) {
    m_lastVelocity = {};
    m_lookingForward = !m_lookingForward;
    std::mt19937& random = GetThreadRandom();
    const u32 u = random();
    // Maps the 32-bit draw to -30 up to 30 degrees: a draw of 3 * 2^30 gives 15.
    const float h = DegToRad(float(double(u) * 60.0 / 4294967296.0 - 30.0));
    // The turn runs against the sign of the offset, so the camera first swings towards the
    // vehicle's long axis and then across it.
    m_turnBackwards = h > 0.0f;
    m_heading = m_lookingForward ? h : h + kPiSimple;
    const u32 u2 = random();
    // Between 4 and 8, so a drawn distance never equals the 0 that Update takes as a request for a
    // new shot.
    m_distance = 4.0f + float(double(u2) / 1073741824.0);
}

void Orbit::Update(float dt, const UpdateContext& context, const CameraConfig& config) {
    if (m_vehicle == GameVehicleId()) return;
    if (m_reset || m_distance == 0.0f) {
        m_active = false;
        m_reset = false;
        Activate(context, config);
    }
    VehiclePhysicsResult body;
    ReadVehicle(context, m_vehicle, body);
    const Mat4& t = body.transform;
    const TVec4<float> vel = Direction(body.velocity);
    TVec4<float> kick{vel.x - m_lastVelocity.x + 10.0f, vel.y - m_lastVelocity.y, vel.z - m_lastVelocity.z,
                      -m_lastVelocity.w};
    const float len = Length(kick);
    if (len != 0.0f) {
        // Limits the kick to length 3 and keeps its direction: a length of 10 is scaled by 0.3.
        // This bounds what a sudden change can add to the spring in one update.
        if (len > 3.0f) kick = Vec4Scale(kick, 3.0f / len);
        m_jostleSpring.m_velocity = Vec4Add(m_jostleSpring.m_velocity, kick);
    }
    m_jostleSpring.Update(dt);
    m_lastVelocity = vel;

    // The w of 1 brings in the vehicle's translation. At distance 6 and heading 0 the eye sits 6
    // ahead and 3 up.
    m_position =
        TransformVec4(t, {std::sin(m_heading) * m_distance, 0.5f * m_distance, std::cos(m_heading) * m_distance, 1.0f});
    m_target = Vec4Mad(t.rows[3], t.rows[1], m_lookingForward ? -0.5f : 0.5f);
    m_target.w = t.rows[3].w;
    m_up = {0.0f, 1.0f, 0.0f, 0.0f};
    m_fov = 70.0f;
    m_near = 10.0f;
    m_far = 100.0f;
    m_blackout = 1.0f;
    // The spring shifts the eye alone; the target stays put, so a jolt also turns the view
    // slightly.
    m_position = Vec4Mad(m_position, m_jostleSpring.m_position, m_orbitScale);
    // Advanced after the pose is built, so the first frame shows the heading exactly as drawn.
    m_heading += m_turnBackwards ? -m_speed * dt : m_speed * dt;
}

// ---- Fixed and LookAt -------------------------------------------------------

void TargetMotion::SetTarget(GameVehicleId vehicle, CameraTarget* target) {
    m_vehicle = vehicle;
    if (target) m_cameraTarget = target;
}

void Fixed::Update(float, const UpdateContext&, const CameraConfig&) {
    // Without a target the last pose stays.
    if (!m_cameraTarget) return;
    m_position = m_cameraTarget->m_eye;
    m_target = m_cameraTarget->m_lookAt;
    m_up = {0.0f, 1.0f, 0.0f, 0.0f};
    m_fov = m_cameraTarget->m_fov;
    m_near = 0.1f;
    m_far = 10000.0f;
    m_blackout = 1.0f;
}

void LookAt::Update(float dt, const UpdateContext&, const CameraConfig&) {
    // Stopping also halts the drift timer, so a later restart continues the drift where it left
    // off.
    if (!m_running) return;
    m_driftTimer += dt;
    const CameraTarget* target = m_cameraTarget;
    if (!target) {
        m_position = {0.0f, 0.0f, 0.0f, 1.0f};
        m_target = {0.0f, 0.0f, 1.0f, 1.0f};
        m_up = {0.0f, 1.0f, 0.0f, 0.0f};
    } else if (m_vr || GetStartupOptions().comparison) {
        // These cases show the target exactly as placed, with no drift.
        m_position = target->m_eye;
        m_target = target->m_lookAt;
        m_up = {0.0f, 1.0f, 0.0f, 0.0f};
    } else {
        const float t = float(m_driftTimer);
        const float angle = DegToRad(target->m_driftAngle);
        const float amp = target->m_driftAmplitude;
        const float s1 = std::sin(0.73f * t), s2 = std::sin(0.37f * t);
        // The added 1 keeps the divisor from being zero at a drift angle of 0.
        const float s3 = std::sin(t / (target->m_driftAngle + 1.0f));
        const Mat4 goalMatrix = MulMat4(Mat4RotationY(kPiSimple * s3), Mat4RotationX(angle * s1));
        const TVec4<float> goal = QuatFromMatrix(goalMatrix);
        // The rate swings through negative values, and the clamp turns those into a pause. With s2
        // = 0 and dt = 0.1, s1 = 0.5 gives a blend of 0.1, while s1 = -0.5 gives 0 and the
        // orientation holds.
        float blend = (3.0f * s1 * s2 + 2.0f * s1) * dt;
        blend = blend < 0.0f ? 0.0f : blend > 1.0f ? 1.0f : blend;
        m_orientation = Slerp(m_orientation, goal, blend);
        const Mat4 m = Mat4::FromQuat(m_orientation);
        const float x0 = m.rows[0].y, z0 = m.rows[2].y;
        // Horizontal axes tilted by the current orientation. The fixed 1 in each keeps the length
        // at 1 or more, so the division cannot fail.
        const TVec4<float> xAxis = Vec4Scale({1.0f, x0, 0.0f, 0.0f}, 1.0f / std::sqrt(1.0f + x0 * x0));
        const TVec4<float> zAxis = Vec4Scale({0.0f, z0, 1.0f, 0.0f}, 1.0f / std::sqrt(1.0f + z0 * z0));
        // Both weights stay within 0 to 1 and mix two waves each, so no offset exceeds the
        // amplitude along its axis. Eye and look-at use different mixes, so the direction of view
        // wanders along with the position.
        const float f = (s2 + 1.0f) * 0.5f, g = 0.5f - 0.5f * s1;
        const float a1 = (1.0f - f) * std::sin(0.2f * t) + f * std::sin(0.2f * t + 5.0f);
        const float b1 = f * std::cos(0.2f * t + 5.0f) + (1.0f - f) * std::cos(0.3f * t);
        const float a2 = (1.0f - g) * std::sin(0.5f * t + 7.0f) + g * std::sin(0.1f * t + 3.0f);
        const float b2 = g * std::cos(0.1f * t + 3.0f) + (1.0f - g) * std::cos(0.3f * t + 7.0f);
        m_position = Vec4Mad(Vec4Mad(target->m_eye, xAxis, amp * a1), zAxis, amp * b1);
        m_target = Vec4Mad(Vec4Mad(target->m_lookAt, xAxis, amp * a2), zAxis, amp * b2);
        m_up = m.rows[1];
    }
    m_fov = target ? target->m_fov : m_fov;
    m_near = 0.1f;
    m_far = 10000.0f;
    m_blackout = 1.0f;
}

// ---- Menu -------------------------------------------------------------------

Menu::Menu(Scope& scope, CameraTarget* target) : Motion("Menu"), m_cameraTarget(target) {
    // The swing rewrites the eye and look-at, so it works on a private copy and leaves the
    // caller's target alone.
    m_ownTarget = scope.New<CameraTarget>();
    for (u32 i = 0; i < kChildren; ++i) {
        LookAt* child = scope.New<LookAt>(m_ownTarget);
        const float w = i == 0 ? 1.0f : 0.0f;
        child->m_blendFrom = child->m_blendTo = child->m_weight = w;
        // Only the first child runs and has weight; the others wait for a cut to bring them in.
        child->m_running = i == 0;
        m_children[i] = child;
    }
}

void Menu::SetTarget(GameVehicleId vehicle, CameraTarget* target) {
    m_vehicle = vehicle;
    for (LookAt* child : m_children) child->SetTarget(vehicle, target);
}

void Menu::Update(float dt, const UpdateContext& context, const CameraConfig& config) {
    // The copy is refreshed on each update, so the swing is applied to the original pose and does
    // not build up. A pivot at the origin counts as none and turns the swing off.
    if (m_cameraTarget) {
        *m_ownTarget = *m_cameraTarget;
        const TVec4<float>& pivot = m_ownTarget->m_pivot;
        const bool hasPivot = pivot.x != 0.0f || pivot.y != 0.0f || pivot.z != 0.0f;
        if (!m_vr && hasPivot) {
            m_swingTimer += dt;
            Mat4 view = LookAtMatrix(m_ownTarget->m_eye, m_ownTarget->m_lookAt);
            const float distance = Length(Vec4Sub(m_ownTarget->m_lookAt, m_ownTarget->m_eye));
            if (!GetStartupOptions().comparison) {
                // Centres the swing on 0.5; s stays within 0 to 1 for swing angles up to about 57
                // degrees.
                const float s = (std::sin(0.05f * m_swingTimer) * DegToRad(m_ownTarget->m_swingAngle) + 1.0f) * 0.5f;
                const float s2 = s * s, s4 = s2 * s2;
                // A smooth step polynomial stretched to -1 to 1, used as the angle: s = 0.5 gives
                // 0 and s = 1 gives 1.
                const float angle = 2.0f * (35.0f * s4 - 84.0f * s4 * s + 70.0f * s4 * s2 - 20.0f * s4 * s2 * s) - 1.0f;
                const Mat4 toPivot = Mat4Translation(TVec3<float>{-pivot.x, -pivot.y, -pivot.z});
                const Mat4 back = Mat4Translation(TVec3<float>{pivot.x, pivot.y, pivot.z});
                // Row vectors: the view first, then about the pivot's vertical axis.
                view = MulMat4(back, MulMat4(Mat4RotationY(angle), MulMat4(toPivot, view)));
            }
            m_ownTarget->m_eye = view.rows[3];
            // Rebuilt along the turned forward axis at the old distance, so the swing does not
            // change how far away the look-at point is.
            m_ownTarget->m_lookAt = Vec4Mad(view.rows[3], view.rows[2], distance);
            m_ownTarget->m_lookAt.w = view.rows[3].w;
        }
    }

    if (m_cameraTarget && m_cameraTarget->m_cut) {
        // Cycles 0, 1, 2, 0. The outgoing child stops and fades from a still pose. The checks on
        // m_blendTo avoid starting a fade again when the child is already heading for that weight.
        const u32 next = (m_current + 1) % kChildren;
        const float b = m_vr ? 1.25f : 1.0f;
        LookAt& out = *m_children[m_current];
        LookAt& in = *m_children[next];
        if (out.m_blendTo != 0.0f) out.BlendTo(0.0f, b);
        out.m_running = false;
        if (in.m_blendTo != 1.0f) in.BlendTo(1.0f, b);
        in.m_running = true;
        m_current = next;
        m_blend.m_activeMode = s32(next);
    }
    m_blend.m_hardCut = m_vr;

    for (LookAt* child : m_children) {
        child->m_vr = m_vr;
        child->Step(dt, context, config);
    }

    // Returns only after the children have stepped, so their fades and drift go on while the menu
    // has no weight.
    if (!(m_weight > 0.0f)) return;
    State blended;
    Motion* const children[kChildren] = {m_children[0], m_children[1], m_children[2]};
    BlendStates(blended, ArrayView<Motion* const>(children, kChildren), m_blend);
    m_position = blended.m_position;
    m_target = blended.m_target;
    m_up = blended.m_up;
    m_fov = blended.m_fov;
    m_near = blended.m_near;
    m_far = blended.m_far;
    m_blackout = blended.m_blackout;
    m_active = blended.m_active;
}

// ---- TrackSpline --------------------------------------------------------------

float CameraSplineLength(const gx::GeoCurvedPath& spline) {
    const CameraSplineKeys keys(spline);
    return keys.count ? keys.At(keys.count - 1).w : 0.0f;
}

bool EvaluateCameraSpline(const gx::GeoCurvedPath& spline, float time, TVec4<float>& out) {
    const CameraSplineKeys keys(spline);
    const u32 n = keys.count;
    if (n == 0) return false;
    // Finds the first key later than time. If there is none, k2 stays 0 and k1 wraps to the last
    // key; the span is then not positive for ordered keys, so the result is that last key. With
    // key times 0, 1, 2, time 1.5 runs from key 1 to key 2 at s = 0.5, and time 2 returns key 2.
    u32 k2 = 0;
    for (u32 i = 0; i < n; ++i)
        if (keys.At(i).w > time) {
            k2 = i;
            break;
        }
    const u32 k1 = (k2 + n - 1) % n, k0 = (k1 + n - 1) % n, k3 = (k2 + 1) % n;
    const TVec4<float> p0 = keys.At(k0), p1 = keys.At(k1), p2 = keys.At(k2), p3 = keys.At(k3);
    // Keys out of order give no span to run along: the first key of the pair.
    const float span = p2.w - p1.w;
    const float s = span > 0.0f ? (time - p1.w) / span : 0.0f;
    const float s2 = s * s, s3 = s2 * s;
    const TVec4<float> m1 = Vec4Scale(Vec4Sub(p2, p0), 0.5f);
    const TVec4<float> m2 = Vec4Scale(Vec4Sub(p3, p1), 0.5f);
    // Cubic Hermite weights: at s = 0 this is exactly p1, at s = 1 exactly p2, and at s = 0.5 the
    // points weigh 0.5 each and the tangents 0.125 and -0.125.
    out = Vec4Add(Vec4Add(Vec4Scale(p1, 2.0f * s3 - 3.0f * s2 + 1.0f), Vec4Scale(m1, s3 - 2.0f * s2 + s)),
                  Vec4Add(Vec4Scale(p2, 3.0f * s2 - 2.0f * s3), Vec4Scale(m2, s3 - s2)));
    return true;
}

void TrackSpline::Update(float dt, const UpdateContext& context, const CameraConfig& config) {
    if (m_reset) {
        m_reset = false;
        Activate(context, config);
    }
    // This default pose remains when the motion has no weight, no spline or no keys.
    m_position = {0.0f, 0.0f, 0.0f, 1.0f};
    m_target = {0.0f, 0.0f, 10.0f, 1.0f};
    if (m_weight > 0.0f && m_spline) {
        // Key time runs at 0.05 per second, so the point 0.05 ahead that serves as target is where
        // the camera will be about a second later.
        m_time += 0.05f * dt;
        const float last = CameraSplineLength(*m_spline);
        // Carries the excess over to the next lap: with the last key at 1, a time of 1.01 becomes
        // 0.01.
        if (m_time > last) m_time -= last;
        TVec4<float> at, ahead;
        if (EvaluateCameraSpline(*m_spline, m_time, at) && EvaluateCameraSpline(*m_spline, m_time + 0.05f, ahead)) {
            m_position = at;
            m_target = ahead;
        }
        m_far = 100.0f;
        m_near = 1.0f;
        m_fov = 60.0f;
        m_blackout = 1.0f;
    }
    const TVec4<float> dir = Vec4Sub(m_target, m_position);
    const float len = Length(dir);
    TVec4<float> up{0.0f, 1.0f, 0.0f, 0.0f};
    // Eye and target too close together give no usable direction, so the world's up is used.
    if (len > 0.01f) {
        const TVec4<float> n = Vec4Scale(dir, 1.0f / len);
        // No previous up yet: start from the world's.
        const TVec4<float> previous = LengthSquared(m_up) > 0.0f ? m_up : TVec4<float>{0.0f, 1.0f, 0.0f, 0.0f};
        // Starting from the previous up lets the roll follow the path without sudden flips. The
        // two cross products make it perpendicular to the new direction, with fixed fallbacks when
        // the two are parallel.
        const TVec4<float> side = NormalizeOr(Cross(n, previous), {-1.0f, 0.0f, 0.0f, 0.0f});
        up = NormalizeOr(Cross(side, n), {0.0f, 1.0f, 0.0f, 0.0f});
        // Pulls the up vector about one percent towards the world's on each update, so roll
        // gathered along the path fades away. The test skips this when up lies too near the view
        // direction, as a fallback vector can.
        if (Abs(Dot(up, n)) < 0.4f) up = NormalizeOr(Vec4Add(Vec4Scale(up, 0.99f), {0.0f, 0.01f, 0.0f, 0.0f}), up);
    }
    m_up = {up.x, up.y, up.z, 0.0f};
    m_collide = false;
}

}  // namespace tavik::camera::motion
