/*
 * Fixes a camera to the vehicle, at one of the context's camera points or, when m_attachment names
 * no usable one, at the constructor's offset. Update first feeds the vehicle's change of velocity
 * into a spring, then places eye and aim, sets the lens, and dims the view when the weighted
 * rotation speed passes a threshold. The spring's displacement is added to the eye at the very
 * end.
 */
#include "camera/motion_hardpoint.h"

#include <cmath>

namespace tavik::camera::motion {

Hardpoint::Hardpoint(GameVehicleId vehicle, const TVec4<float>& offset, s32 attachment, const char* name)
    : VehicleMotion("Hardpoint", vehicle), m_attachTransform(Mat4Identity()), m_attachment(attachment) {
    if (name) m_name = name;
    // The rotation part stays the identity, so this fallback looks straight along the vehicle's
    // forward axis.
    m_attachTransform[3] = {offset.x, offset.y, offset.z, 1.0f};
    m_jostleSpring.m_stiffness = 1000.0f;
    m_jostleSpring.m_damping = 15.811388f;
}

void Hardpoint::Activate(const UpdateContext&, const CameraConfig& config) {
    m_lastVelocity = {};
    SetCriticalStiffness(m_jostleSpring, config.hardpoint_jostle_stiffness, config.hardpoint_jostle_dampingFactor);
}

void Hardpoint::Update(float dt, const UpdateContext& context, const CameraConfig& config) {
    if (!BeginUpdate(context, config)) return;
    VehiclePhysicsResult body;
    ReadVehicle(context, m_vehicle, body);
    const Mat4& t = body.transform;
    const TVec4<float> vel = Direction(body.velocity);
    const TVec4<float> up{t.rows[1].x, t.rows[1].y, t.rows[1].z, 0.0f};
    const TVec4<float> forward{t.rows[2].x, t.rows[2].y, t.rows[2].z, 0.0f};

    TVec4<float>& jv = m_jostleSpring.m_velocity;
    // The change of velocity is added as a kick: slowing from 50 to 48 along z adds -2, while
    // steady speed adds nothing. This has to happen before m_lastVelocity is overwritten.
    jv = {jv.x + vel.x - m_lastVelocity.x, jv.y + vel.y - m_lastVelocity.y, jv.z + vel.z - m_lastVelocity.z,
          jv.w - m_lastVelocity.w};
    m_jostleSpring.Update(dt);
    m_lastVelocity = vel;

    const s32 i = m_attachment;
    // The range is checked before the list is indexed; a negative attachment selects the offset.
    const bool hasPoint =
        i >= 0 && u32(i) < context.m_cameraPoints.Size() && context.m_cameraPoints[u32(i)].hasTransform;
    if (!hasPoint) {
        const Mat4 m = MulMat4(t, m_attachTransform);
        m_up = m.rows[1];
        m_position = m.rows[3];
        m_target = Vec4Add(m_position, m.rows[2]);
        m_viewIndex = kNoCameraPoint;
        m_onCameraPoint = false;
    } else {
        const VehilceCameraPoint& point = context.m_cameraPoints[u32(i)];
        const bool behind = context.m_lookBehind;
        // Looking behind without a reverse transform keeps the forward mount, and the aim alone
        // turns round below.
        const Mat4 m = MulMat4(t, behind && point.hasReverseTransform ? point.reverseTransform : point.transform);
        m_position = m.rows[3];
        m_up = m.rows[1];
        m_viewIndex = i;
        m_onCameraPoint = true;
        if (!behind && point.hasInterest) {
            m_target = TransformVec4(t, TVec4FromVec3(point.interest, 1.0f));
        } else if (behind && point.hasReverseInterest) {
            m_target = TransformVec4(t, TVec4FromVec3(point.reverseInterest, 1.0f));
        } else {
            const float sign = behind ? -1.0f : 1.0f;
            // The aim distance grows with the blend, from a factor of 0.5 at weight 0 to 1.5 at
            // weight 1.
            const float k = m_vr ? 1.0f : m_weight * m_weight + 0.5f;
            m_target = Vec4Mad(m_position, forward, config.hardpoint_target_distance_forward * sign * k);
        }
    }

    m_near = 10.0f;
    m_far = 100.0f;
    // A cockpit angle of 0 counts as not set and gives 70.
    m_fov = i == Cockpit && context.m_cockpitFov != 0.0f ? context.m_cockpitFov : 70.0f;

    const s32 blackout = config.enable_blackout;
    // 0 turns the dimming off, 1 allows it for a headset, 2 or more for both.
    if (blackout >= 2 || (blackout == 1 && m_vr)) {
        const TVec4<float>& w = config.hardpoint_avelocityCrashWeight;
        const TVec4<float> weighted{body.avelocity.x * w.x, body.avelocity.y * w.y, body.avelocity.z * w.z, 0.0f};
        const float a = Length(Vec4Scale(weighted, config.hardpoint_avelocityCrashWeight2)) -
                        config.hardpoint_avelocityCrashThreshold;
        float goal = 1.0f;
        if (a > 0.0f) {
            float c = a * config.hardpoint_avelocityCrashScale;
            c = c < 0.0f ? 0.0f : c > 1.0f ? 1.0f : c;
            // With c at 0.5 and a maximum of 0.6 the goal is 0.7.
            goal = 1.0f - c * config.hardpoint_maxBlackout;
        }
        const float rate = m_blackout <= goal ? config.hardpoint_recoverySpeed : config.hardpoint_blackoutSpeed;
        float k = rate * dt;
        // The clamp stops a long frame from overshooting the goal: a rate of 4 with dt 0.5 gives
        // 2, cut to 1, which lands exactly on it.
        k = k < 0.0f ? 0.0f : k > 1.0f ? 1.0f : k;
        m_blackout = (1.0f - k) * m_blackout + k * goal;
        // A full blackout allowed leaves no range to fade the edges over.
        const float range = 1.0f - config.hardpoint_maxBlackout;
        const float f = range != 0.0f ? (m_blackout - config.hardpoint_maxBlackout) / range : 1.0f;
        m_edgeFade = (1.0f - f) * config.hardpoint_maxEdgeFade + f;
    } else {
        m_blackout = 1.0f;
    }

    // Blending in, the eye comes down from above its place.
    if (!m_vr) m_position = Vec4Mad(m_position, up, 5.0f * (1.0f - m_weight));
    // m_target was fixed before this shift, so the jostle moves the eye alone and tilts the view a
    // little.
    m_position = Vec4Mad(m_position, m_jostleSpring.m_position, config.hardpoint_jostle_factor);
}

}  // namespace tavik::camera::motion
