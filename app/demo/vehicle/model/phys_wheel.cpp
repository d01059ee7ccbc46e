/*
 * Turns a ground hit into impulses on the car body, one sub-step at a time. DetectContact settles
 * the contact point and normal, the suspension step works out tyre load, stiffness and spring
 * travel, and the tyre step turns load and slip into grip, with StepSinkDrag adding drag on soft
 * ground. The steps hand their results on through member fields, so they depend on this order. Two
 * tyre models share the work: spring-like contact patches at low speed, where slip ratios mean
 * little, and the tyre model's slip curves otherwise.
 */
#include "vehicle/model/phys_wheel.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "vehicle/model/bump_noise.h"
#include "vehicle/model/phys_car.h"
#include "vehicle/model/phys_material.h"
#include "vehicle/model/tyre_atan.h"
#include "vehicle/model/vd_world.h"

namespace tavik {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kWheelRadToDeg = 57.29578f;
}  // namespace

// The tyre points back at its wheel, so a wheel copied to another address needs that pointer set
// again.
PhysWheel::PhysWheel() {
    SetTyreType(m_tyre, 0, 225.0f, 45.0f, 0.3f);
    m_tyre.frictionMultiplier = 1.0f;
    m_tyre.peakSlipRatio = m_tyre.peakSlipAngle = 10.0f;
    m_tyre.wheel = this;
}

void PhysWheel::SetFriction(float frictionMultiplier, float noTCForwards, float noTCSideways) {
    m_tyre.frictionMultiplier = frictionMultiplier;
    m_noTCForwardsFricMult = noTCForwards;
    m_noTCSidewaysFricMult = noTCSideways;
}

void PhysWheel::GetNoTCFrictionMultipliers(float* forwards, float* sideways) const {
    if (forwards) *forwards = m_noTCForwardsFricMult;
    if (sideways) *sideways = m_noTCSidewaysFricMult;
}

void PhysWheel::SetForceScales(float longitudinal, float lateral, float rolling) {
    m_forceScales[0] = longitudinal;
    m_forceScales[1] = lateral;
    m_forceScales[2] = rolling;
}

void PhysWheel::SetSuspensionCamber(float topDegrees, float bottomDegrees) {
    m_suspensionCamberTop = topDegrees;
    m_suspensionCamberBottom = bottomDegrees;
}

float PhysWheel::SetRadius(float r) {
    m_radius = std::max(r, 0.001f);
    m_maxDeflection = std::max(m_tyre.profilePercent * 0.01f * m_radius, 0.001f);
    m_inertia = 0.7f * m_mass * m_radius * m_radius;
    return m_inertia;
}

void PhysWheel::SetWidth(float w) {
    m_width = w;
    m_sidewallDepth = std::max(m_tyre.profilePercent * 0.01f * w, 0.001f);
}

// A refused mass leaves mass and inertia as they were; the suspension step divides by the mass, so
// zero must not get in.
bool PhysWheel::SetMass(float m) {
    if (!(std::isfinite(m) && m > 0.0f)) return false;
    m_mass = m;
    m_inertia = 0.7f * m * m_radius * m_radius;
    return true;
}

bool PhysWheel::SetMaxSpringLength(float v) {
    if (!(std::isfinite(v) && v > 0.0f)) return false;
    m_maxSpringLength = v;
    return true;
}

void PhysWheel::SetEsp(float slipRatio, float bleedFraction, float maxForce) {
    m_espSlipRatio = slipRatio;
    m_espBleedFraction = bleedFraction;
    m_espMaxForce = maxForce;
}

// Zero switches a limit off; it does not hold the force at zero.
void PhysWheel::SetForceLimits(float normalForceLimit, float tyreDampForceLimit) {
    m_normalForceLimit = normalForceLimit;
    m_tyreDampForceLimit = tyreDampForceLimit;
}

void PhysWheel::SetSteerAngle(float radians) {
    // A NaN angle would poison every frame of the wheel.
    if (std::isnan(radians)) return;
    m_steerAngle = radians;
}

void PhysWheel::SetSpareRange(float a, float b) {
    m_spareRange[0] = a;
    m_spareRange[1] = b;
}

bool PhysWheel::GetExtraContact() const {
    (void)IsInContact();
    return false;
}

bool PhysWheel::GetHitUserValue(s32* out) const {
    if (!m_inContact) return false;
    if (out) *out = m_hitUserValue;
    return true;
}

// The load factor is 1 at a normal force sum of 3000 and stops at 2. A sum of 4500 with skids
// adding up to 1 gives 1.5 * 0.7 = 1.05.
float PhysWheel::GetSkidLevel() const {
    const float load = std::min(2.0f, Length(m_normalForceSum) / 3000.0f);
    return std::min(2.0f, (m_smoothedLongitudinalSkid + m_smoothedLateralSkid) * load * 0.7f);
}

// Slip alone is not enough: the wheel or the ground under it must also turn at 10 rad/s or more,
// since slip ratios grow large near standstill.
bool PhysWheel::IsSkidding() const {
    return m_inContact && std::fabs(m_normalizedLongSlip) + std::fabs(m_normalizedLatSlip) >= 4.0f &&
           !(std::fabs(m_angularVelocity) < 10.0f && std::fabs(m_groundAngularVelocity) < 10.0f) &&
           m_smoothedLongitudinalSkid + m_smoothedLateralSkid >= 0.1f;
}

// Shifts both angles by the same ten turns (about 62.83 rad), so their difference, which the
// low-speed model uses as spring travel, survives. Angles of 63.0 and 62.9 become about 0.17 and
// 0.07. When only one angle has crossed the bound, neither moves.
void PhysWheel::WrapAnglePair(float* a, float* b) {
    if (!std::isfinite(*a) || !std::isfinite(*b)) {
        *a = *b = 0.0f;
        return;
    }
    constexpr double kTurn = 20.0 * 3.141592653589793;
    if (static_cast<double>(*a) > kTurn && static_cast<double>(*b) > kTurn) {
        *a = static_cast<float>(*a - kTurn);
        *b = static_cast<float>(*b - kTurn);
    } else if (*a < 0.0f && *b < 0.0f) {
        *a = static_cast<float>(*a + kTurn);
        *b = static_cast<float>(*b + kTurn);
    }
}

// Clears the last contact and returns whether a new one can be looked for. The loaded radius goes
// back to the unloaded one, which the sink calculation in DetectContact relies on. A hit without a
// material gets the default surface, so the caller may use m_hitSurface unchecked.
bool PhysWheel::ResetContact() {
    m_longitudinalSkid = m_lateralSkid = 0.0f;
    m_longitudinalForce = 0.0f;
    m_inContact = 0;
    m_sinkDepth = 0.0f;
    m_loadedRadius = m_radius;
    m_surface = nullptr;
    if (!m_enabled || m_noHit) return false;
    if (!m_hitSurface) m_hitSurface = &DefaultSurfaceMaterial();
    return true;
}

// Works from the stored hit. m_inContact is set only at the very end, so each early return leaves
// the wheel in the air.
void PhysWheel::DetectContact(float dt) {
    if (!ResetContact()) return;
    IVdMaterial* surface = m_hitSurface;
    const VdWorldFrame& world = g_vdWorld;
    const VdVec3 hitPoint = m_hitPoint, hitNormal = m_hitNormal;

    BumpSampling sampling;
    sampling.extentX = sampling.extentY = surface->GetBumpScale();
    sampling.bumpMin = surface->GetBumpMin();
    sampling.bumpMax = surface->GetBumpMax();
    const float u = Dot(hitPoint, world.right), w = Dot(hitPoint, world.forward);
    const float b = SampleBumpNoise(u, w, sampling);
    // The bump slope comes from the height differences over 1 cm in two directions, pointing
    // downhill. The small constant under the root keeps the length at 0.005 or more, so flat
    // ground yields a zero tilt instead of 0/0.
    float gx = b - SampleBumpNoise(u + 0.01f, w, sampling);
    float gz = b - SampleBumpNoise(u, w + 0.01f, sampling);
    const float l = std::sqrt(gx * gx + gz * gz + 2.5e-5f);
    if (l > 1e-5f) gx /= l, gz /= l;
    const VdVec3 bumped = NormalizeOrKeep(hitNormal + world.right * gx + world.forward * gz);

    const VdVec3 p = m_mountFrame.Translation();
    const VdVec3 upM = TransformDirection(world.up, m_mountFrame);
    const VdVec3 down = -upM;
    m_surface = surface;
    m_sinkDepth = surface->GetDiggable();
    // Outside the low-speed mode the normal is averaged with the mount's up direction, which
    // halves the influence of bumps on it. The mode is the one left by the last tyre step.
    m_contactNormal = m_lowSpeedMode ? bumped : NormalizeOrKeep(bumped + upM);
    const float reach = m_maxSpringLength + m_radius;
    if (m_sinkDepth == 0.0f) {
        m_contactPoint = hitPoint - down * b;
        m_sinkAmount = 0.0f;
        m_contactDistance = Dot(m_contactPoint - p, down);
        if (m_contactDistance > reach) {
            m_surface = nullptr;
            return;
        }
    } else {
        const float d0 = Dot((hitPoint - down * b) - p, down);
        m_contactDistance = m_sinkDepth + d0 - m_sinkAmount;
        m_contactPoint = p + down * m_contactDistance;
        // d0 already has the bump height taken off, so subtracting b again cancels it: room is how
        // far the undeformed wheel reaches past the raw hit point. With spring 0.2, radius 0.3 and
        // a hit 0.45 below the mount it is 0.05.
        const float room = m_springLength + m_loadedRadius - d0 - b;
        if (room < m_sinkAmount) {
            m_sinkAmount = room;
        } else {
            // Spinning or locked wheels raise the sink amount in proportion to their longitudinal
            // skid, up to the room there is.
            m_sinkAmount += 0.05f * std::fabs(m_smoothedLongitudinalSkid) * dt;
            m_sinkAmount = std::min(m_sinkAmount, room);
        }
        if (d0 > reach || room < 0.0f) {
            m_sinkAmount = 0.0f;
            m_surface = nullptr;
            return;
        }
    }
    m_inContact = 1;
}

// Takes the wheel's speed relative to the mount and returns a force against it, with separate
// slopes above and below 0.1 m/s. The pieces meet at the bounds: with slow bump 1000 and fast bump
// 500, a speed of 0.3 gives -100 - 100 = -200.
float PhysWheel::DamperForce(float dv) const {
    if (dv >= 0.1f) return -(dv - 0.1f) * m_fastBump - 0.1f * m_slowBump;
    if (dv > 0.0f) return -m_slowBump * dv;
    if (dv > -0.1f) return -m_slowRebound * dv;
    return 0.1f * m_slowRebound - (dv + 0.1f) * m_fastRebound;
}

// Treats the contact patch as a spring between an anchor on the ground and the wheel's sideways
// offset. Past reach the anchor is dragged along and the tyre counts as skidding: anchor 0, offset
// 0.05 and reach 0.03 move the anchor to 0.02.
float PhysWheel::LateralPatchForce(float vlat, float creep, float fmax, float reach, float slideSkid, float dt) {
    const float y = m_patchOffset + vlat * dt;
    m_patchOffset = y;
    m_lateralSkid = 0.0f;
    m_normalizedLatSlip = 0.0f;
    float anchor = m_patchAnchor;
    if (anchor + reach < y) {
        anchor = y - reach;
        m_lateralSkid = slideSkid;
    } else if (y < anchor - reach) {
        anchor = y + reach;
        m_lateralSkid = slideSkid;
    }
    // A negative load (the tyre pulled off the ground within the tick) gives
    // no force rather than an inverted clamp.
    const float limit = std::max(fmax, 0.0f);
    const float fy = std::clamp(m_lateralStiffness * (anchor - y) - vlat * m_lateralDamping, -limit, limit);
    // The anchor creeps towards the offset as the wheel rolls, so side force relaxes while rolling
    // but is held by a wheel that stands still.
    m_patchAnchor = anchor + (anchor < y ? 1.0f : -1.0f) * creep * dt;
    return fy;
}

// The same idea around the axle: the angle between wheel and ground is the spring, and the ground
// angle is dragged along beyond reach. The caller picks reach so that the spring force there
// equals fmax. While sliding, the slip is reported as 20 or -20 instead of kappa.
float PhysWheel::SpinPatchForce(float omega, float omegaG, float r, float fmax, float reach, float slideSkid,
                                float kappa) {
    m_normalizedLongSlip = kappa;
    m_longitudinalSkid = 0.0f;
    if (m_groundAngle + reach < m_spinAngle) {
        m_groundAngle = m_spinAngle - reach;
        m_normalizedLongSlip = 20.0f;
        m_longitudinalSkid = slideSkid;
    } else if (m_spinAngle < m_groundAngle - reach) {
        m_groundAngle = m_spinAngle + reach;
        m_normalizedLongSlip = -20.0f;
        m_longitudinalSkid = slideSkid;
    }
    const float limit = std::max(fmax, 0.0f);
    return std::clamp(
        (omega - omegaG) * m_longitudinalDamping * r + (m_spinAngle - m_groundAngle) * r * m_longitudinalStiffness,
        -limit, limit);
}

void PhysWheel::StepSuspension(float dt) {
    StepSuspensionDeferred(dt);
    ApplySuspensionImpulse();
}

// Computes the suspension impulse without touching the body, so several wheels can be stepped from
// the same body velocity before any impulse is applied. It also leaves behind the contact
// velocity, stiffness and damping that the tyre step needs.
void PhysWheel::StepSuspensionDeferred(float dt) {
    const VdWorldFrame& world = g_vdWorld;
    const VdVec3 p = m_mountFrame.Translation();
    ContactFrame scratch;
    const VdVec3 upM = CurrentContactFrame(&scratch).mountUp;
    m_springLength = std::min(m_springLength, m_maxSpringLength);
    const float vn = m_inContact ? Dot(m_contactNormal, BodyVelocityAt(p)) : 0.0f;
    m_contactDistance += vn * dt;

    float ft = 0.0f;
    if (m_inContact) {
        m_loadedRadius = m_contactDistance - m_springLength;
        const float deflection = m_radius - m_loadedRadius;
        if (deflection > 0.0001f) {
            m_contactVelocity = BodyVelocityAt(m_contactPoint);
            const float dc = std::clamp(deflection, 0.0f, m_maxDeflection);
            float pressure = world.extendedModel ? m_tyrePressure : 200000.0f;
            // The part of the tyre section (an annulus between the radius
            // and the rim) that the ground cuts off raises the pressure.
            float fraction = 0.5f;
            // Each area is a circle segment below the ground line. The rim's segment is subtracted
            // once the line lies inside the rim radius, leaving only the tyre's part.
            const float r = m_loadedRadius;
            if (r > 0.0f) {
                const float R = m_radius, Ri = m_radius - m_maxDeflection;
                const auto area = [r](float rho) {
                    const float s = std::sqrt(std::max(rho * rho - r * r, 0.0f));
                    return rho * rho * TyreAtan(s / r) - r * s;
                };
                float a = area(R);
                if (r < Ri) a -= area(Ri);
                const float annulus = kPi * R * R - kPi * Ri * Ri;
                fraction = annulus > 0.0f ? a / annulus : 0.5f;
            }
            fraction = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 0.5f) : 0.5f;
            // The cap of 0.5 means the pressure can at most double; a fraction of 0.2 turns 200000
            // into 250000.
            pressure = pressure / (1.0f - fraction);
            m_effectivePressure = pressure;
            const float dk = m_lowSpeedMode ? dc : 0.5f * dc;
            // SetWidth derives the sidewall depth from the width, so width normally cancels out: a
            // 45 percent profile at 200000 gives about 222222. The tyre step divides by the
            // stiffnesses set here.
            const float k = m_width * 0.5f * pressure / m_sidewallDepth;
            m_verticalStiffness = m_lateralStiffness = m_longitudinalStiffness = k;
            const float kd = 0.01f * k;
            m_verticalDamping = kd;
            m_lateralDamping = m_longitudinalDamping = std::min(kd, 2000.0f);
            // The cosine term is the rim speed of an out-of-round wheel, the rate of change of
            // eccentricity times the sine of the spin angle.
            float damping = (std::cos(m_spinAngle) * m_eccentricity * m_angularVelocity - m_verticalVelocity) * kd;
            if (m_tyreDampForceLimit != 0.0f)
                damping = std::clamp(damping, -m_tyreDampForceLimit, m_tyreDampForceLimit);
            ft = k * dk + damping;
        } else {
            m_inContact = 0;
        }
    }

    float fd = DamperForce(m_verticalVelocity - vn);
    const float fs = (m_springLength - m_maxSpringLength) * m_springCoefficient + m_antiRollForce;
    const float e = m_extraDownForce;
    const float ftNet = ft - e;
    float stop = 0.0f, length = m_springLength;
    // With the spring fully compressed, the stop takes up whatever would push the wheel further up
    // and passes it to the body. A spring force of -8000 against 12000 from the tyre gives a stop
    // of 4000 and no net push on the wheel.
    if (m_springLength <= 0.0f) {
        fd = 0.0f;
        stop = std::max(fs + ftNet, 0.0f);
        length = 0.0f;
    }
    const float fw = fs + fd - stop;
    m_verticalVelocity += (fw + ftNet) / m_mass * dt;
    // Uses the velocity just updated, which keeps the stiff spring steadier than the old one
    // would.
    m_springLength = length - (m_verticalVelocity - vn) * dt;
    float fb = -fw - e, fn = ft;
    // At full droop the wheel hangs on the mount: it takes over the mount's speed, and neither
    // spring nor tyre passes a force in this sub-step.
    if (m_springLength > m_maxSpringLength) {
        m_springLength = m_maxSpringLength;
        m_verticalVelocity = vn;
        fb = -e;
        fn = 0.0f;
    }
    // On the ground the impulses act along the contact normal, scaled by the cosine between it and
    // the mount's up direction. In the air the spring's reaction acts at the hub instead.
    if (m_inContact) {
        const float q = Dot(upM, m_contactNormal);
        m_tyreNormalImpulse = m_contactNormal * (fn * dt * q);
        m_suspensionImpulsePoint = m_contactPoint;
        m_suspensionImpulse = m_contactNormal * (q * fb * dt);
    } else {
        m_tyreNormalImpulse = m_contactNormal * (fn * dt);
        m_suspensionImpulsePoint = m_hubFrame.Translation();
        m_suspensionImpulse = upM * (fb * dt);
    }
    m_normalForceSum += m_tyreNormalImpulse * (1.0f / dt);
}

void PhysWheel::ApplySuspensionImpulse() { ApplyImpulse(m_suspensionImpulsePoint, m_suspensionImpulse); }

// Projects the wheel's axes onto the ground plane. The mount direction and surface values are
// filled in before the validity test, so they can be used even when the wheel's forward axis is
// nearly parallel to the normal and the frame is invalid.
PhysWheel::ContactFrame PhysWheel::ComputeContactFrame() const {
    const VdWorldFrame& world = g_vdWorld;
    const float hand = static_cast<float>(world.handedness);
    const VdVec3 n = m_contactNormal;
    const VdVec3 hubForward = TransformDirection(world.forward, m_hubFrame);
    const VdVec3 hubRight = TransformDirection(world.right, m_hubFrame);
    const VdVec3 hubUp = TransformDirection(world.up, m_hubFrame);
    ContactFrame c;
    c.mountUp = TransformDirection(world.up, m_mountFrame);
    c.surface = ReadTyreSurface(m_surface);
    if (m_surface) c.rollingFriction = m_surface->GetRollingFriction();
    VdVec3 f = hubForward - n * Dot(hubForward, n);
    const float fLength = Length(f);
    if (fLength < 0.001f) return c;
    c.valid = true;
    f = f * (1.0f / fLength);
    c.f = f;
    c.simpleLateral = Cross(f, n) * hand;
    c.lateral = hubRight * (hand * (m_isLeft ? 1.0f : -1.0f));
    // The absolute value keeps camber within 90 degrees whichever way up the hub is; the sign then
    // comes from the side the hub leans to.
    c.gamma = std::atan2(Length(Cross(hubUp, n)), std::fabs(Dot(hubUp, n)));
    if (Dot(hubRight, n) < 0.0f) c.gamma = -c.gamma;
    return c;
}

// Takes a snapshot, so the contact normal, frames and surface must be final for the sub-step
// before this call.
void PhysWheel::HoldContactFrame() {
    m_contactFrame = ComputeContactFrame();
    m_contactFrameHeld = true;
}

// Splits the contact velocity from the last suspension step into rolling and sideways parts. On
// false, k and the low-speed mode keep their former values.
bool PhysWheel::TyreContactKinematics(bool simpleLateral, ContactKinematics* k) {
    const float hand = static_cast<float>(g_vdWorld.handedness);
    const VdVec3 n = m_contactNormal;
    ContactFrame scratch;
    const ContactFrame& frame = CurrentContactFrame(&scratch);
    if (!frame.valid) return false;
    const VdVec3 f = frame.f;
    k->f = f;
    k->vp = m_contactVelocity - n * Dot(m_contactVelocity, n);
    k->s = Length(k->vp);
    k->heading = k->vp;
    // Below 1 mm/s the direction is meaningless, so the speed counts as zero and the slip angle
    // stays zero.
    if (k->s >= 0.001f)
        k->heading = k->vp * (1.0f / k->s);
    else
        k->s = 0.0f;
    k->lateral = simpleLateral ? frame.simpleLateral : frame.lateral;
    k->alpha = 0.0f;
    if (k->s != 0.0f) {
        const VdVec3 c = Cross(f, k->heading);
        // The absolute cosine keeps reversing a small slip, not one near 180.
        k->alpha = std::atan2(Length(c), std::fabs(Dot(f, k->heading)));
        if (Dot(c * hand, n) < 0.0f) k->alpha = -k->alpha;
    }
    k->gamma = frame.gamma;
    k->omega = m_angularVelocity;
    k->r = std::max(m_loadedRadius, 0.001f);
    k->vlong = Dot(k->vp, f);
    k->vlat = Dot(k->vp, k->lateral);
    m_slipVelocity = -(f * (k->omega * k->r)) - k->vp;
    k->omegaG = k->vlong / k->r;
    m_groundAngularVelocity = k->omegaG;
    // All three bounds must hold. At a loaded radius of 0.3 m, 18 rad/s is 5.4 m/s, so a car at 15
    // m/s (50 rad/s) is on the slip curves.
    m_lowSpeedMode =
        std::fabs(k->omegaG) < 18.0f && std::fabs(k->omega - k->omegaG) < 6.0f && std::fabs(k->vlat) < 1.0f;
    return true;
}

// The halves share m_tyreStep, so FinishTyre may run only after BeginTyre returned true and the
// tyre was evaluated.
void PhysWheel::StepTyre(float dt) {
    if (!BeginTyre(dt)) return;
    Evaluate(m_tyre, m_tyreStep.surface);
    FinishTyre(dt);
}

bool PhysWheel::BeginTyre(float dt) {
    const VdVec3 n = m_contactNormal;
    m_secondLongitudinalForce = 0.0f;
    ContactFrame scratch;
    m_tyreStep.surface = CurrentContactFrame(&scratch).surface;
    ContactKinematics& k = m_tyreStep.k;
    if (!TyreContactKinematics(false, &k)) {
        m_longitudinalSkid = m_lateralSkid = 0.0f;
        m_normalizedLongSlip = m_normalizedLatSlip = 0.0f;
        return false;
    }
    const float omega = k.omega, omegaG = k.omegaG;
    // The small constant avoids a division by zero at standstill. A wheel at 55 rad/s over ground
    // at 50 has a slip of about 0.1, a locked one about -1.
    m_tyreStep.kappa = (omega - omegaG) / (std::fabs(omegaG) + 0.001f);
    // Keeps the low-speed springs unwound, so that entering that mode does not release a stale
    // force.
    if (!m_lowSpeedMode) {
        m_spinAngle = m_groundAngle;
        m_patchOffset = m_patchAnchor = 0.0f;
    }
    float fz = Dot(n, m_tyreNormalImpulse) / dt;
    if (m_normalForceLimit != 0.0f) fz = std::min(fz, m_normalForceLimit);
    m_tyreStep.fz = fz;

    TyreModel& t = m_tyre;
    t.camberDeg = k.gamma * kWheelRadToDeg;
    t.slipAngleDeg = k.alpha * kWheelRadToDeg;
    t.slipRatioPct = m_tyreStep.kappa * 100.0f;
    t.loadKN = fz * 0.001f;
    return true;
}

void PhysWheel::FinishTyre(float dt) {
    ContactFrame scratch;
    const ContactFrame& frame = CurrentContactFrame(&scratch);
    const ContactKinematics& k = m_tyreStep.k;
    const VdVec3 f = k.f, heading = k.heading, lateral = k.lateral;
    const float s = k.s, gamma = k.gamma, omega = k.omega, r = k.r;
    const float vlong = k.vlong, vlat = k.vlat, omegaG = k.omegaG;
    const float kappa = m_tyreStep.kappa, fz = m_tyreStep.fz;
    TyreModel& t = m_tyre;
    const float loadKN = fz * 0.001f;
    // Peak friction falls or rises with load through the tyre's coefficients: 4 kN with a1 = -20
    // and a2 = 1000 gives 0.92.
    const float muY = std::max((loadKN * t.a1 + t.a2) * 0.001f, 0.1f);
    // Bounded so the sticking model keeps a sane slip window.
    const float muX = std::clamp((loadKN * t.b1 + t.b2) * 0.001f, 0.1f, 5.0f);
    m_longitudinalSkid = t.longitudinalSkid;
    m_lateralSkid = t.lateralSkid;

    float fx = 0.0f, fy = 0.0f;
    if (m_lowSpeedMode) {
        const float fmaxY = muY * fz;
        // The patch slides where its spring reaches the friction limit, or earlier at the sidewall
        // depth.
        const float m = std::min(fmaxY / m_lateralStiffness, m_sidewallDepth);
        fy = LateralPatchForce(vlat, 0.1f * std::fabs(omega) * r, fmaxY, m, 0.7f * std::fabs(m), dt);
        const float fmaxX = muX * fz;
        const float mx = fmaxX / (m_longitudinalStiffness * r);
        fx = SpinPatchForce(omega, omegaG, r, fmaxX, mx, 0.7f * std::fabs(mx), kappa);
        const float total = std::sqrt(fx * fx + fy * fy);
        const float limit = (muX + muY) * 0.5f * fz;
        // Scales both forces together, which keeps their direction. Testing for a positive total
        // also covers a negative load, where both forces and the total are zero.
        if (total > limit && total > 0.0f) {
            fx *= limit / total;
            fy *= limit / total;
        }
    } else {
        m_normalizedLongSlip = t.normLongSlip;
        m_normalizedLatSlip = t.normLatSlip;
        // The blend runs from 0 at a lateral slip of 1 to 1 at a slip of 2. Evaluate has already
        // run, so the new b0 and b2 serve its next call.
        const float blend = std::clamp(std::min(std::fabs(t.normLatSlip), 2.0f) - 1.0f, 0.0f, 1.0f);
        t.b0 = t.b0Low + (t.b0High - t.b0Low) * blend;
        t.b2 = t.b2Low + (t.b2High - t.b2Low) * blend;
        fx = t.fx;
        fy = t.fy;
        const float ax = std::min(std::fabs(vlong - omega * r), 50.0f);
        const float ay = std::min(std::fabs(vlat), 50.0f);
        const float vs = std::sqrt(ax * ax + ay * ay);
        const float sx = t.normLongSlip, sy = t.normLatSlip;
        // Once combined slip passes the peak, the force keeps its size but turns to follow the
        // sliding direction. Forces of 3000 and 4000 with sliding speeds of 4 and 3 become 4000
        // and 3000.
        if (vs >= 0.001f && sy * sy + sx * sx > 1.0f) {
            const float total = std::sqrt(fx * fx + fy * fy);
            fx = total * Sign(fx) * ax / vs;
            fy = total * Sign(fy) * ay / vs;
        }
        t.fx = fx;
        t.fy = fy;
    }

    m_longitudinalForce = fx;
    VdVec3 lateralForce = lateral * fy;
    // Side friction must not push along the measured motion, so such a force is turned round.
    if (s > 0.28f && !m_lowSpeedMode && Dot(lateralForce, m_measuredContactVelocity) > 0.0f)
        lateralForce = -lateralForce;
    const VdVec3 longitudinalForce = f * (fx * m_forceScales[0]);
    lateralForce = lateralForce * m_forceScales[1];
    m_longitudinalForceSum += longitudinalForce;
    m_lateralForceSum += lateralForce;

    // This reads the tyre model's side force, which in the low-speed mode is not the fy applied to
    // the body. Torques below 1 are padded, so a pull of 1 gives at least 1.
    const float pull = std::clamp(-t.fy, -1.0f, 1.0f);
    float aligning = std::fabs(t.mz) * pull;
    if (std::fabs(aligning) < 1.0f) aligning += (1.0f - std::fabs(aligning)) * pull;
    const float kmh = std::fabs(omega) * 3.6f * r;
    // At low speed the slip's sign is unreliable, so the steering angle decides it.
    if (m_lowSpeedMode || kmh < 10.0f) aligning = std::fabs(aligning) * (m_steerAngle > 0.0f ? 1.0f : -1.0f);
    // Fades the torque out towards standstill, meeting the full value at 5 km/h; at 2 km/h 0.4 of
    // it remains.
    if (s < 1.39f && kmh <= 5.0f) aligning *= kmh * 0.2f;
    m_aligningSum += aligning;
    m_steeringLoadSum += Length(m_tyreNormalImpulse) * m_steerAngle / dt * 0.2f;
    m_camberSlipSum += gamma * m_normalizedLatSlip;

    const float rolling =
        std::max(m_surface ? frame.rollingFriction + m_rollFrictionAdd : 0.0f, 0.0f) * fz * m_forceScales[2];
    VdVec3 impulse = (longitudinalForce + lateralForce - heading * rolling) * dt;
    // Written as a negated test so that a NaN impulse is dropped as well as one that is too large.
    if (!(Dot(impulse, impulse) <= kMaxWheelImpulseSquared)) impulse = {};
    ApplyImpulse(m_contactPoint, impulse);
}

// Needs the contact velocity of the suspension step, and overwrites the slip and ground speed
// stored by the tyre step.
void PhysWheel::StepSinkDrag(float dt) {
    if (m_sinkDepth == 0.0f) return;
    const VdWorldFrame& world = g_vdWorld;
    const VdVec3 n = m_contactNormal;
    ContactFrame scratch;
    const ContactFrame& frame = CurrentContactFrame(&scratch);
    if (!frame.valid) return;
    const VdVec3 f = frame.f;
    const VdVec3 vp = m_contactVelocity - n * Dot(m_contactVelocity, n);
    const VdVec3 lateral = Cross(n, f) * static_cast<float>(world.handedness);
    const float r = std::max(m_loadedRadius, 0.001f);
    m_groundAngularVelocity = Dot(vp, f) / r;
    m_slipVelocity = -(f * (m_angularVelocity * r)) - vp;
    // Drag grows with the sunken share of the radius: 0.06 of 0.3 gives 0.2, hence a force of -4
    // times the velocity.
    const float k = std::clamp(m_sinkAmount / r, 0.0f, 1.0f);
    const VdVec3 drag = vp * (-20.0f * k);
    m_longitudinalForceSum += f * Dot(drag, f);
    m_lateralForceSum += lateral * Dot(drag, lateral);
    const VdVec3 impulse = (f * Dot(drag, f) + lateral * Dot(drag, lateral)) * dt;
    // A NaN fails this comparison too, so it never reaches the body.
    if (!(Dot(impulse, impulse) < kMaxWheelImpulseSquared)) return;
    ApplyImpulse(m_contactPoint, impulse);
}

}  // namespace tavik
