// The simple wheel mode: the ground is flat and firm, the suspension has no
// mass (the spring and damper push the body straight from the contact), and
// the tyre force is linear in slip up to a friction circle of 1.2 × load.
// The low-speed sticking patch holds a parked car as in the full model.
#include <algorithm>
#include <cmath>

#include "vehicle/model/phys_car.h"
#include "vehicle/model/phys_wheel.h"
#include "vehicle/model/vd_world.h"

namespace tavik {

namespace {
// The load the horizontal forces see never exceeds this.
constexpr float kSimpleLoadCap = 10000.0f;
constexpr float kSimpleFriction = 1.2f;
}  // namespace

void PhysWheel::DetectContactSimple() {
    if (!ResetContact()) return;
    const VdVec3 p = m_mountFrame.Translation();
    const VdVec3 down = -TransformDirection(g_vdWorld.up, m_mountFrame);
    m_contactPoint = m_hitPoint;
    m_contactNormal = m_hitNormal;
    m_contactDistance = Dot(m_hitPoint - p, down);
    if (!(m_contactDistance <= m_radius + m_maxSpringLength)) return;
    m_surface = m_hitSurface;
    m_inContact = 1;
    m_contactVelocity = BodyVelocityAt(m_hitPoint);
}

void PhysWheel::StepSuspensionSimple(float dt) {
    if (!m_inContact) {
        m_springLength = m_maxSpringLength;
        return;
    }
    const VdVec3 p = m_mountFrame.Translation();
    ContactFrame scratch;
    const VdVec3 upM = CurrentContactFrame(&scratch).mountUp;
    const float vn = Dot(upM, BodyVelocityAt(p));
    m_verticalVelocity = 0.0f;
    const float k = m_width * 0.15f * m_tyrePressure / m_sidewallDepth;
    m_lateralStiffness = m_longitudinalStiffness = k;
    m_lateralDamping = m_longitudinalDamping = 0.03f * k;
    m_contactDistance += vn * dt;
    m_springLength = m_contactDistance - m_radius;
    const float fd = DamperForce(-vn);
    const float q = Dot(m_contactNormal, upM);
    const float j = -((m_springLength - m_maxSpringLength) * m_springCoefficient + m_antiRollForce + fd) * q * dt;
    m_tyreNormalImpulse = m_contactNormal * (j * q);
    m_normalForceSum += m_tyreNormalImpulse * (1.0f / dt);
    ApplyImpulse(m_contactPoint, m_contactNormal * j);
}

void PhysWheel::StepTyreSimple(float dt) {
    const VdVec3 n = m_contactNormal;
    m_secondLongitudinalForce = 0.0f;
    ContactKinematics k;
    if (!TyreContactKinematics(true, &k)) return;
    const VdVec3 f = k.f, heading = k.heading, lateral = k.lateral;
    const float alpha = k.alpha, gamma = k.gamma, omega = k.omega, r = k.r;
    const float vlong = k.vlong, vlat = k.vlat, omegaG = k.omegaG;
    // Out of the sticking patch the spin angle leads: the ground angle follows.
    if (!m_lowSpeedMode) {
        m_groundAngle = m_spinAngle;
        m_patchOffset = m_patchAnchor = 0.0f;
    }

    // Near standstill the slip ratio is taken against a fixed scale.
    const float kappa =
        std::fabs(omegaG) < 4.0f ? 0.1f * (omega - omegaG) : (omega - omegaG) / (std::fabs(omegaG) + 0.001f);
    const float sx = 2.0f * kappa;
    m_longitudinalSkid = m_lateralSkid = 0.0f;
    m_normalizedLongSlip = sx;
    m_normalizedLatSlip = 10.0f * alpha;

    // A spring stretched past its travel within the tick pulls: no load then.
    const float fz = std::clamp(Dot(n, m_tyreNormalImpulse) / dt, 0.0f, kSimpleLoadCap);
    const float fx0 = sx * fz, fy0 = 12.0f * alpha * fz;
    const float fmax = kSimpleFriction * fz;
    if (std::fabs(10.0f * alpha) > 1.0f) m_lateralSkid = std::fabs(10.0f * alpha) - 1.0f;
    if (std::fabs(sx) > 1.0f) m_longitudinalSkid = std::fabs(sx) - 1.0f;

    float fx, fy;
    if (m_lowSpeedMode) {
        fy = LateralPatchForce(vlat, 0.1f * std::fabs(omega) * r, fmax, fmax / m_lateralStiffness, 0.7f, dt);
        fx = SpinPatchForce(omega, omegaG, r, fmax, fmax / (r * m_longitudinalStiffness), 0.7f, kappa);
    } else {
        fy = fy0;
        fx = 1.2f * fx0;
    }
    fx = std::clamp(fx, -fmax, fmax);
    fy = std::clamp(fy, -fmax, fmax);
    if (m_lowSpeedMode) {
        const float total = std::sqrt(fx * fx + fy * fy);
        if (total > fmax) {
            fx *= fmax / total;
            fy *= fmax / total;
        }
    } else if (1.44f * fz * fz < 1.44f * fx0 * fx0 + fy0 * fy0) {
        // Beyond the friction circle the force follows the sliding direction.
        const float ax = std::fabs(vlong - omega * r), ay = std::fabs(vlat);
        const float vs = std::sqrt(ax * ax + ay * ay);
        if (vs > 0.001f) {
            fx = Sign(fx) * fmax * ax / vs;
            fy = Sign(fy) * fmax * ay / vs;
        }
    }

    const float rolling =
        ((m_surface ? m_surface->GetRollingFriction() : 0.0f) + m_rollFrictionAdd) * fz * m_forceScales[2];
    m_longitudinalForce = fx;
    VdVec3 lateralForce = lateral * (fy * m_forceScales[1]);
    if (Dot(lateralForce, heading) > 0.0f) lateralForce = -lateralForce;
    const VdVec3 longitudinalForce = f * (fx * m_forceScales[0]);
    m_longitudinalForceSum += longitudinalForce;
    m_lateralForceSum += lateralForce;
    m_camberSlipSum += gamma * m_normalizedLatSlip;

    const VdVec3 impulse = (longitudinalForce + lateralForce - heading * rolling) * dt;
    if (!(Dot(impulse, impulse) < kMaxWheelImpulseSquared)) return;
    ApplyImpulse(m_contactPoint, impulse);
}

}  // namespace tavik
