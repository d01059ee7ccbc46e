/*
 * Runs one car through a tick in three phases that must follow one another. PreStep clears the
 * tick's sums, works out the impulses per sub-step and probes the ground; Integrate gathers wheel,
 * drivetrain, gravity and aerodynamic impulses on the body and moves it once per sub-step;
 * PostStep turns the sums into means and derives the accelerations. Towing ties two cars by a pair
 * of pointers that SetLink and the destructor keep consistent, and SolveHitch adds the hitch
 * impulses before the cars integrate. SetBodyState and SetState check outside values before they
 * enter the simulation.
 */
#include "vehicle/model/phys_car.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "vehicle/model/vd_world.h"

namespace tavik {

namespace {
constexpr VdVec3 kDefaultMounts[kCarWheelCount] = {{1, 1, 1},    {1, -1, 1},   {1, 1, -1},   {-1, 1, 1},
                                                   {-1, -1, -1}, {-1, -3, -1}, {-1, -1, -3}, {-3, -1, -1}};
constexpr float kSkidFollowRate = 20.0f;

// A plain function, because the overloaded std::isfinite cannot be passed by name to std::all_of.
bool Finite(float v) { return std::isfinite(v); }

// The smoothed skids follow the raw ones at no more than 20 per second.
void FollowSkids(PhysWheel& w, float dt) {
    // With a step of 0.01 s neither skid moves by more than 0.2.
    w.m_smoothedLongitudinalSkid = MoveToward(w.m_smoothedLongitudinalSkid, w.m_longitudinalSkid, kSkidFollowRate * dt);
    w.m_smoothedLateralSkid = MoveToward(w.m_smoothedLateralSkid, w.m_lateralSkid, kSkidFollowRate * dt);
}

}  // namespace

PhysCar::PhysCar() {
    for (s32 i = 0; i < kCarWheelCount; ++i) {
        m_wheels[i].SetCar(this);
        m_wheels[i].SetMountPosition(kDefaultMounts[i]);
    }
    BuildDefaultTorqueCurve();
}

PhysCar::~PhysCar() {
    // Frees the car this one tows; the lines after it deal with the car that tows this one.
    ClearLinkTarget();
    // A towed car going first must not leave its tower pointing at it.
    if (m_towedBy && m_towedBy->m_link.target == this) m_towedBy->m_link = CarLink{};
    m_towedBy = nullptr;
}

// Clears only the far end of the link; m_link itself stays for the caller to overwrite. The test
// on m_towedBy keeps a target that another car has since taken over from losing its new tower.
void PhysCar::ClearLinkTarget() {
    if (m_link.target && m_link.target->m_towedBy == this) m_link.target->m_towedBy = nullptr;
}

// Gives the range of the enabled wheels' mount points along an axis, without the tyre radius. With
// no enabled wheel it returns false and leaves lo and hi as they were, which SetMassBalance relies
// on to keep its box range.
bool PhysCar::WheelExtent(VdVec3 axis, float* lo, float* hi) const {
    bool any = false;
    for (const PhysWheel& w : m_wheels) {
        if (!w.IsEnabled()) continue;
        const float d = Dot(w.m_mountPosition, axis);
        *lo = any ? std::min(*lo, d) : d;
        *hi = any ? std::max(*hi, d) : d;
        any = true;
    }
    return any;
}

// Treats the car as a solid box with a shrunken width, height and length, and returns its moment
// about the y axis. The body is not changed: the caller gets the six inertia values, laid out as
// SetBodyState expects them, with the diagonal at 0, 3 and 5.
float PhysCar::SetMassAndSize(float mass, float width, float height, float length, float inertia[6]) {
    const VdWorldFrame& w = g_vdWorld;
    float lo = -2.0f, hi = 2.0f;
    if (!WheelExtent(w.forward, &lo, &hi)) lo = -2.0f, hi = 2.0f;
    float effectiveLength = length;
    // Wheels that span at least half the length replace it by 1.25 times the mean of span and
    // length: a span of 2.6 with length 4 gives 6.6 * 0.625 = 4.125. A shorter span leaves the
    // length alone.
    if (hi - lo >= 0.5f * length) effectiveLength = (hi - lo + length) * 0.625f;
    // Only the squares of b's components are used below, so an axis that points in a negative
    // direction gives the same inertia.
    const VdVec3 b = w.right * (0.9f * width) + w.up * (0.8f * height) + w.forward * (0.9f * effectiveLength);
    // One twelfth of the mass, from the solid box formula m / 12 * (b * b + c * c).
    const float k = mass * 0.083333336f;
    const float ixx = (b.y * b.y + b.z * b.z) * k;
    const float iyy = (b.x * b.x + b.z * b.z) * k;
    const float izz = (b.x * b.x + b.y * b.y) * k;
    const float out[6] = {ixx, 0.0f, 0.0f, iyy, 0.0f, izz};
    if (inertia) std::copy(std::begin(out), std::end(out), inertia);
    return iyy;
}

// Places the centre of mass by percentages along the three axes and writes it to centerOfMass, not
// to the body. The right and up ranges can come from the wheels; the forward range is taken from
// the box in every case. Both box corners and the output must be given.
void PhysCar::SetMassBalance(float rightPercent, bool useWheelsRight, float upPercent, bool useWheelsUp,
                             float forwardPercent, const VdVec3* boxMin, const VdVec3* boxMax, VdVec3* centerOfMass) {
    const VdWorldFrame& w = g_vdWorld;
    const auto range = [&](VdVec3 axis, bool useWheels, float* lo, float* hi) {
        *lo = Dot(*boxMin, axis);
        *hi = Dot(*boxMax, axis);
        if (useWheels) WheelExtent(axis, lo, hi);
        // An axis that points in a negative direction projects the box minimum above the maximum.
        // The swap keeps 0 percent at the low end along the axis.
        if (*lo > *hi) std::swap(*lo, *hi);
    };
    const auto place = [](float lo, float hi, float percent) {
        // In a range of -1 to 1, 40 percent gives 0.6 * -1 + 0.4 * 1 = -0.2. Percentages outside 0
        // to 100 are not clamped and land outside the range.
        return (1.0f - percent / 100.0f) * lo + (percent / 100.0f) * hi;
    };
    float u, v, d, e, f, g;
    range(w.right, useWheelsRight, &u, &v);
    range(w.up, useWheelsUp, &d, &e);
    range(w.forward, false, &f, &g);
    *centerOfMass =
        w.forward * place(f, g, forwardPercent) + w.right * place(u, v, rightPercent) + w.up * place(d, e, upPercent);
}

IVdWheel* PhysCar::GetWheel(s32 index) {
    // As an unsigned value a negative index becomes huge, so one comparison refuses both ends.
    return static_cast<u32>(index) < static_cast<u32>(kCarWheelCount) ? &m_wheels[index] : nullptr;
}

// Takes over each part of the state that passes its check and keeps the old value of each part
// that fails. Mass and inertia count as one part: a single bad value among the four tested keeps
// all the old ones.
void PhysCar::SetBodyState(const CarBodyState* s) {
    if (!s) return;
    if (IsFinite(s->transform)) m_body.transform = s->transform;
    m_body.UpdateDerived();
    // A mass or inertia of 0 (or not finite) would give infinite
    // reciprocals: the body keeps its last valid ones.
    const float ixx = s->inertia[0], iyy = s->inertia[3], izz = s->inertia[5];
    const auto valid = [](float v) { return std::isfinite(v) && v > 0.0f; };
    if (valid(s->mass) && valid(ixx) && valid(iyy) && valid(izz)) {
        m_body.mass = s->mass;
        m_body.inverseMass = 1.0f / s->mass;
        std::copy(std::begin(s->inertia), std::end(s->inertia), m_body.inertia);
        // The inverse is built from the three diagonal entries alone; the other inertia values are
        // stored but do not enter it.
        m_body.inverseInertiaLocal = VdMat4{};
        m_body.inverseInertiaLocal.m[0][0] = 1.0f / ixx;
        m_body.inverseInertiaLocal.m[1][1] = 1.0f / iyy;
        m_body.inverseInertiaLocal.m[2][2] = 1.0f / izz;
    }
    if (IsFinite(s->centerOfMassLocal)) m_body.centerOfMassLocal = s->centerOfMassLocal;
    // Repeated because the inertia and the local centre of mass may have changed since the first
    // call.
    m_body.UpdateDerived();
    if (IsFinite(s->linearVelocity)) m_body.linearVelocity = s->linearVelocity;
    if (IsFinite(s->angularVelocity)) m_body.angularVelocity = s->angularVelocity;
}

void PhysCar::GetStepImpulse(VdVec3* linear, VdVec3* angular) const {
    *linear = m_body.stepLinearImpulse;
    *angular = m_body.stepAngularImpulse;
}

// The pointers lead into the car's own arrays and are not copies; the returned count tells how
// many entries are filled.
s32 PhysCar::GetImpulseLog(const VdVec3** impulses, const VdVec3** points) const {
    if (impulses) *impulses = m_body.impulseLogImpulses;
    if (points) *points = m_body.impulseLogPoints;
    return m_body.impulseLogCount;
}

void PhysCar::SetSubsteps(s32 n) {
    // The sub-step length divides by n.
    if (n >= 1) m_substeps = n;
}

// Keeps both ends in step: when a car's link names a target, that target's m_towedBy names the
// car. Returns the target, or null both for a refused link and for a cleared one.
IVdCar* PhysCar::SetLink(const CarLink* link) {
    PhysCar* target = link ? link->target : nullptr;
    // Towing oneself or closing a loop gives a singular hitch and endless
    // recursion through the chain: refused, the old link stays.
    for (PhysCar* c = target; c; c = c->m_link.target)
        if (c == this) return nullptr;
    // Must come before m_link is overwritten, since it finds the old target through it.
    ClearLinkTarget();
    m_link = link ? *link : CarLink{};
    // If A tows C and B links to C, A's link is emptied and C then names B as its tower.
    if (target) {
        // A target towed by another car is taken over.
        if (target->m_towedBy && target->m_towedBy != this) target->m_towedBy->m_link = CarLink{};
        target->m_towedBy = this;
    }
    return target;
}

// PostStep sets the world acceleration, so this and the next two give the mean over the last
// finished tick, turned into the car's own frame.
float PhysCar::GetLongitudinalAcceleration() const {
    return Dot(g_vdWorld.forward, TransformDirection(m_body.linearAcceleration, m_body.inverseTransform));
}
float PhysCar::GetLateralAcceleration() const {
    return Dot(g_vdWorld.right, TransformDirection(m_body.linearAcceleration, m_body.inverseTransform));
}
float PhysCar::GetVerticalAcceleration() const {
    return Dot(g_vdWorld.up, TransformDirection(m_body.linearAcceleration, m_body.inverseTransform));
}

void PhysCar::SetDrone(u8 drone, const float rotorAngles[4]) {
    m_drone = drone;
    if (rotorAngles) std::copy(rotorAngles, rotorAngles + 4, m_droneRotorAngles);
}

void PhysCar::AttachWheels(s32 count) {
    const s32 n = std::clamp(count, 0, kCarWheelCount);
    for (s32 i = 0; i < n; ++i) m_wheels[i].SetCar(this);
}

// Does the once-per-tick work. dt must be above zero, and substeps must equal the number of
// sub-steps integrated afterwards, whether in one Integrate call or in several.
void PhysCar::PreStep(float dt, s32 substeps, const VdVec3& gravity) {
    if (!m_enabled) return;
    m_body.ClearTick();
    // Kept so that PostStep can take the acceleration from the velocity change over the whole
    // tick.
    m_body.previousLinearVelocity = m_body.linearVelocity;
    m_stepGravity = gravity;
    // The linked path integrates one sub-step per call: the tick's minimum
    // starts here, not in the integration.
    m_tickFuelFactor = 1.0f;
    for (s32 i = 0; i < kCarWheelCount; ++i) {
        PhysWheel& w = m_wheels[i];
        if (!w.IsEnabled()) continue;
        w.m_steerRate = (w.m_steerAngle - m_previousSteerAngle[i]) / dt;
        m_previousSteerAngle[i] = w.m_steerAngle;
    }
    for (s32 i = 0; i < kCarWheelCount; ++i) {
        PhysWheel& w = m_wheels[i];
        // These sums grow with the sub-steps and are divided by the contact count in PostStep, so
        // both have to start from zero here.
        w.m_longitudinalForceSum = w.m_lateralForceSum = w.m_normalForceSum = {};
        w.m_steeringLoadSum = w.m_aligningSum = w.m_camberSlipSum = 0.0f;
        m_wheelContactSubsteps[i] = 0;
    }
    m_preStepRpm = GetEngineRpm();
    m_speed = Length(m_body.linearVelocity);
    ComputeAeroImpulses(dt, substeps);
    // A mass of 1200, gravity 10, dt 0.02 and 4 sub-steps give 1200 * 10 * 0.005 = 60 per
    // sub-step, 240 over the tick.
    m_gravityImpulsePerSubstep = gravity * (m_body.mass * (dt / static_cast<float>(substeps)));
    ApplyRigidAxleCamber(m_controls.rearAxle);
    ApplyRigidAxleCamber(m_controls.frontAxle);
    if (m_controls.rear1Axle.left >= 0 && m_controls.rear1Axle.right >= 0) ApplyRigidAxleCamber(m_controls.rear1Axle);
    if (m_controls.rear2Axle.left >= 0 && m_controls.rear2Axle.right >= 0) ApplyRigidAxleCamber(m_controls.rear2Axle);
    const bool simple = m_simpleWheelMode != 0;
    for (s32 i = 0; i < kCarWheelCount; ++i) {
        PhysWheel& w = m_wheels[i];
        if (!w.IsEnabled()) continue;
        w.UpdateMountFrame();
        if (simple) {
            w.DetectContactSimple();
            w.UpdateHubFrameSimple();
        } else {
            w.DetectContact(dt);
            w.UpdateHubFrame();
        }
        // The ground is probed once per tick. Integrate restores m_inContact from this latch in
        // every sub-step, so a wheel that lost contact in one sub-step is tried again in the next.
        m_wheelContactLatch[i] = w.m_inContact;
    }
    UpdateTurbo(dt);
}

// Unlinked cars pass the whole tick and their sub-step count; linked cars pass one sub-step at a
// time with a count of 1, so nothing here may assume that a call is a full tick.
void PhysCar::Integrate(float dt, s32 substeps) {
    if (!m_enabled || substeps < 1) return;
    const float h = dt / static_cast<float>(substeps);
    const bool simple = m_simpleWheelMode != 0;
    for (PhysWheel& w : m_wheels)
        if (w.IsEnabled()) w.HoldContactFrame();
    for (s32 step = 0; step < substeps; ++step) {
        ApplyAntiRollBars();
        s32 absReleased = 0;
        // The full model steps every wheel's suspension and tyre inputs, the
        // tyres together, then the rest of each wheel in turn; nothing a wheel
        // does in between reaches another wheel before the body integrates.
        bool tyreBegun[kCarWheelCount] = {};
        if (!simple) {
            TyreModel* tyres[kCarWheelCount];
            const TyreSurface* surfaces[kCarWheelCount];
            s32 evaluated = 0;
            for (s32 i = 0; i < kCarWheelCount; ++i) {
                PhysWheel& w = m_wheels[i];
                if (!w.IsEnabled()) continue;
                const bool released = ApplyBrakes(i, h);
                w.m_inContact = static_cast<u8>(m_wheelContactLatch[i] != 0);
                w.StepSuspensionDeferred(h);
                if (!w.m_inContact) continue;
                ++m_wheelContactSubsteps[i];
                // Only wheels on the ground count as released, so the test follows the contact
                // check.
                if (released) ++absReleased;
                tyreBegun[i] = w.BeginTyre(h);
                if (!tyreBegun[i]) continue;
                // Tyres and surfaces are packed without gaps and share an index: if wheels 0, 2
                // and 3 begin, they fill entries 0, 1 and 2. tyreBegun keeps the wheel numbering
                // for the second loop.
                tyres[evaluated] = &w.Tyre();
                surfaces[evaluated++] = &w.BegunTyreSurface();
            }
            Evaluate(tyres, surfaces, evaluated);
        }
        for (s32 i = 0; i < kCarWheelCount; ++i) {
            PhysWheel& w = m_wheels[i];
            if (!w.IsEnabled()) continue;
            bool released = false;
            if (simple) {
                released = ApplyBrakes(i, h);
                w.m_inContact = static_cast<u8>(m_wheelContactLatch[i] != 0);
                w.StepSuspensionSimple(h);
            } else {
                w.ApplySuspensionImpulse();
            }
            if (w.m_inContact) {
                if (simple) {
                    ++m_wheelContactSubsteps[i];
                    if (released) ++absReleased;
                    w.StepTyreSimple(h);
                } else {
                    if (tyreBegun[i]) w.FinishTyre(h);
                    w.StepSinkDrag(h);
                }
            } else {
                // In the air the raw skids drop to zero at once, while the smoothed ones fade
                // through FollowSkids.
                w.m_longitudinalSkid = w.m_lateralSkid = 0.0f;
                w.m_normalizedLongSlip = w.m_normalizedLatSlip = 0.0f;
            }
            // The simple mode follows the skids once per tick (post-step).
            if (!simple) FollowSkids(w, h);
            // A NaN spin or sub-step would poison the display angles.
            if (std::isnan(w.m_angularVelocity) || std::isnan(h)) continue;
            w.m_spinAngle += h * w.m_angularVelocity;
            if (w.m_inContact) {
                w.m_groundAngle += h * w.m_groundAngularVelocity;
            } else {
                // In the air the ground angle is tied to the spin angle and the anchor to the
                // patch offset, so the next contact starts with no difference between them.
                w.m_groundAngle = w.m_spinAngle;
                w.m_patchAnchor = w.m_patchOffset;
            }
            // Each pair is wrapped together, because wrapping one angle alone would change the
            // difference between the two.
            PhysWheel::WrapAnglePair(&w.m_spinAngle, &w.m_groundAngle);
            PhysWheel::WrapAnglePair(&w.m_patchOffset, &w.m_patchAnchor);
        }
        // Overwritten in each sub-step, so after the tick it holds the count of the last one.
        m_absActiveWheels = static_cast<float>(absReleased);
        if (simple)
            StepDrivetrainSimple(h);
        else
            DrivetrainStep(h);
        m_body.AddImpulse(m_gravityImpulsePerSubstep);
        m_body.AddImpulse(m_aeroImpulsePerSubstep);
        if (!HasNaN(m_pitchImpulsePerSubstep)) m_body.angularImpulseAccum += m_pitchImpulsePerSubstep;
        // The wheels, drivetrain, gravity and air have only added impulses up to here; this is the
        // one place in the sub-step where the body moves.
        m_body.IntegrateImpulses();
        const float fuel = LimiterFuelFactor(h, TractionControlRestriction(h));
        // A restriction in one sub-step lasts to the end of the tick: factors of 1, 0.7 and 1
        // store 1, 0.7 and 0.7.
        m_tickFuelFactor = std::min(m_tickFuelFactor, fuel);
        m_engine.fuelFactor = m_tickFuelFactor;
    }
    for (PhysWheel& w : m_wheels) w.ReleaseContactFrame();
}

// Closes the tick with the same dt that PreStep got. For linked cars that is the whole tick, not
// the sub-step length.
void PhysCar::PostStep(float dt) {
    if (!m_enabled) return;
    m_body.linearAcceleration = (m_body.linearVelocity - m_body.previousLinearVelocity) * (1.0f / dt);
    m_body.previousLinearVelocity = m_body.linearVelocity;
    for (s32 i = 0; i < kCarWheelCount; ++i) {
        PhysWheel& w = m_wheels[i];
        const s32 n = m_wheelContactSubsteps[i];
        // A wheel that never touched the ground keeps its zero sums, and the division by n is
        // avoided.
        if (!w.IsEnabled() || n == 0) continue;
        // The mean is over contact sub-steps, not all of them: 3000 in each of 3 out of 10
        // sub-steps gives 3000, not 900.
        const float k = 1.0f / static_cast<float>(n);
        w.m_longitudinalForceSum = w.m_longitudinalForceSum * k;
        w.m_lateralForceSum = w.m_lateralForceSum * k;
        w.m_normalForceSum = w.m_normalForceSum * k;
        w.m_steeringLoadSum *= k;
        w.m_aligningSum *= k;
        w.m_camberSlipSum *= k;
    }
    // Every enabled wheel, so an airborne wheel's skid fades as in the full model.
    if (m_simpleWheelMode != 0)
        for (PhysWheel& w : m_wheels)
            if (w.IsEnabled()) FollowSkids(w, dt);
    EnginePostStep(dt);
    const VdVec3 up = TransformDirection(g_vdWorld.up, m_body.transform);
    // The turn rate about the car's own up axis, so it stays meaningful on a slope.
    const float yawRate = Dot(m_body.angularVelocity, up);
    // Needs last tick's m_yawRate, so it comes before the overwrite: from 0.3 to 0.5 in 0.02 s
    // gives 10.
    m_yawAcceleration = (yawRate - m_yawRate) / dt;
    m_yawRate = yawRate;
    RefreshWheelVisuals();
}

void PhysCar::RefreshWheelVisuals() {
    for (s32 i = 0; i < kCarWheelCount; ++i) {
        PhysWheel& w = m_wheels[i];
        if (!w.IsEnabled()) continue;
        // The four rotor angles stand in for the spin of wheels 0-3.
        const bool rotor = m_drone && i < 4;
        // The real spin is put back after the display frame is built, so rotor angles never reach
        // the simulation.
        const float spin = w.m_spinAngle;
        if (rotor) w.m_spinAngle = m_droneRotorAngles[i];
        if (m_simpleWheelMode != 0)
            w.UpdateDisplayFrameSimple();
        else
            w.UpdateDisplayFrame();
        w.m_spinAngle = spin;
    }
}

// Called on the towing car once per sub-step, before either car integrates. It only adds impulses
// to the two bodies: a damped spring between the hitch points, a spring against too much roll and
// yaw, and a point constraint once the points drift apart sideways. Pitch between the cars is left
// free.
void PhysCar::SolveHitch(float h) {
    PhysCar* target = m_link.target;
    if (!target) return;
    BodyRigidState& a = m_body;
    BodyRigidState& b = target->m_body;
    const VdWorldFrame& world = g_vdWorld;
    const VdVec3 p1 = TransformPoint(m_link.hitchPoint, a.transform);
    const VdVec3 p2 = TransformPoint(m_link.targetHitchPoint, b.transform);
    const VdVec3 e = p2 - p1;
    const VdVec3 w = b.VelocityAt(p2) - a.VelocityAt(p1);
    // With stiffness 1000, a gap of 0.1, damping 50, a relative speed of 0.2 and h 0.002 this is
    // (100 + 10) * 0.002 = 0.22, pulling the tower toward the target.
    VdVec3 j = w * (m_link.damping * h) + e * (m_link.stiffness * h);

    const VdVec3 f1 = TransformDirection(world.forward, a.transform);
    const VdVec3 r1 = TransformDirection(world.right, a.transform);
    const VdVec3 u1 = TransformDirection(world.up, a.transform);
    const VdVec3 r2 = TransformDirection(world.right, b.transform);
    const VdVec3 u2 = TransformDirection(world.up, b.transform);
    // Returns only the part beyond the limit: with a limit of 0.5, 0.7 gives 0.2, -0.7 gives -0.2
    // and 0.3 gives 0.
    const auto deadZone = [](float angle, float limit) {
        return angle > limit ? angle - limit : (angle < -limit ? angle + limit : 0.0f);
    };
    // Both angles are measured in the tower's frame and are zero when the two cars point the same
    // way.
    const float roll = deadZone(std::atan2(Dot(u2, r1), Dot(u2, u1)), m_link.rollLimit);
    const float yaw = deadZone(std::atan2(Dot(r2, f1), Dot(r2, r1)), m_link.yawLimit);
    // The sense of a rotation about an axis flips with the handedness of the frame, so the
    // correcting impulse flips too.
    const float hand = static_cast<float>(world.handedness);
    const VdVec3 angular = u2 * (m_link.stiffness * h * yaw * hand) + f1 * (m_link.stiffness * h * roll * hand);
    if (!HasNaN(angular)) {
        a.angularImpulseAccum += angular;
        b.angularImpulseAccum -= angular;
    }
    const VdVec3 up = world.up;
    // Only the gap across the up axis counts, and the velocity passed on has its up part removed,
    // so height differences are left to the spring above.
    if (Length(e - up * Dot(e, up)) > 0.02f)
        j += PointConstraintImpulse(a, b, p1 - a.centerOfMassWorld, p2 - b.centerOfMassWorld, w - up * Dot(w, up));
    // Both impulses act at p1. Equal and opposite impulses at one point leave the total angular
    // momentum alone, whereas using p2 for the target would add a twist while the points are
    // apart.
    a.AddImpulseAtPoint(p1, j);
    b.AddImpulseAtPoint(p1, -j);
}

float PhysCar::MeanEnabledWheelSpeed() const {
    float sum = 0.0f;
    s32 n = 0;
    for (const PhysWheel& w : m_wheels) {
        if (!w.IsEnabled()) continue;
        sum += w.m_angularVelocity;
        ++n;
    }
    // With no enabled wheel the mean is 0 rather than 0 / 0.
    return n ? sum / static_cast<float>(n) : 0.0f;
}

// Sets the wheels and the powertrain as if rolling at this speed and picks a matching gear; the
// body's own velocity is not touched. Enabled wheels need a radius other than zero.
void PhysCar::SetSpeedKmh(float kmh) {
    // Divides by 3.6: 90 km/h is 25 m/s, and a radius of 0.32 m then spins at 78.1 rad/s.
    const float v = kmh * 0.2777778f;
    for (PhysWheel& w : m_wheels) {
        if (!w.IsEnabled()) continue;
        w.m_angularVelocity = w.m_previousAngularVelocity = v / w.m_radius;
        w.m_measuredAngularAcceleration = w.m_drivetrainAngularAcceleration = 0.0f;
        w.m_smoothedLongitudinalSkid = w.m_smoothedLateralSkid = 0.0f;
        w.m_sinkAmount = w.m_sinkDepth = 0.0f;
        w.m_steerAngle = 0.0f;
        w.m_longitudinalForce = w.m_secondLongitudinalForce = 0.0f;
    }
    const float mean = MeanEnabledWheelSpeed();
    m_drivetrain.driveshaftSpeed = m_drivetrain.frontDriveSpeed = m_drivetrain.rearDriveSpeed = mean;
    m_drivetrain.centerViscousTorque = m_drivetrain.frontViscousTorque = m_drivetrain.rearViscousTorque = 0.0f;
    m_steerAngle = 0.0f;
    // Index 1 is neutral, so the search below climbs from there.
    m_gearbox.gearIndex = 1;
    m_gearbox.shiftRamp = 0.0f;
    const float limit = std::min(m_gearbox.gearUpLimitRPM, m_engine.engineRPMLimiter);
    for (;;) {
        ShiftUp();
        if (m_gearbox.gearIndex >= m_gearbox.topGear + 1) break;
        m_engine.engineSpeed = m_gearbox.gearRatios[m_gearbox.gearIndex] * m_gearbox.finalDrive * mean;
        // With default gearing and a mean of 20 rad/s, first gear gives about 5383 rpm, second
        // 4037 and third 2691, the first within 3500. The negated test also ends the loop on a
        // NaN.
        if (!(GetEngineRpm() > limit)) break;
    }
}

// Both records are reset first, so unused wheel entries hold defaults. A null state writes
// nothing, telemetry included.
void PhysCar::GetState(CarState* state, CarSimTelemetry* telemetry) const {
    if (!state) return;
    *state = CarState{};
    state->wDiff = m_drivetrain.driveshaftSpeed;
    state->wDiffF = m_drivetrain.frontDriveSpeed;
    state->wDiffR = m_drivetrain.rearDriveSpeed;
    state->accel = m_engine.throttleEffective;
    state->clutch = m_engine.clutch;
    state->wEngine = m_engine.engineSpeed;
    state->steer_ang = m_steerAngle;
    state->load = m_engine.engineLoad;
    state->turboPressure = m_engine.turboPressure;
    if (telemetry) {
        *telemetry = CarSimTelemetry{};
        telemetry->engineTorque = m_engine.engineTorque;
        telemetry->turboDeficit = m_engine.turboDeficit;
        telemetry->centerViscousTorque = m_drivetrain.centerViscousTorque;
        telemetry->frontViscousTorque = m_drivetrain.frontViscousTorque;
        telemetry->rearViscousTorque = m_drivetrain.rearViscousTorque;
        telemetry->smoothEngineTorque = m_drivetrain.smoothEngineTorque;
        telemetry->smoothClutchEngineTorque = m_drivetrain.smoothClutchEngineTorque;
        telemetry->smoothClutchWheelTorque = m_drivetrain.smoothClutchWheelTorque;
        telemetry->smoothTorqueDifference = m_drivetrain.smoothTorqueDifference;
        telemetry->smoothClutchCapacity = m_drivetrain.smoothClutchCapacity;
        telemetry->smoothClutchSlip = m_drivetrain.smoothClutchSlip;
        telemetry->tcFuelRestriction = m_controls.tcFuelRestriction;
    }
    s32 n = 0;
    for (const PhysWheel& w : m_wheels) {
        if (!w.IsEnabled()) continue;
        // Enabled wheels are packed: wheels 0, 2 and 3 fill records 0, 1 and 2. SetState puts
        // record i into wheel i, so the two agree when the enabled wheels are the first ones.
        WheelState& s = state->wheels[n];
        s.loadedRadius = w.m_loadedRadius;
        s.cur_spring_len = w.m_springLength;
        s.damper_speed = w.m_verticalVelocity;
        s.brake_tor = w.m_brakeTorque;
        s.w = w.m_angularVelocity;
        s.roll_angle = w.m_spinAngle;
        s.roll_tyre_angle = w.m_groundAngle;
        s.trans_Torque = w.m_drivetrainTorque;
        s.longtitude_force = w.m_longitudinalForce;
        s.secondForce = w.m_secondLongitudinalForce;
        s.normalizedLongSlip = w.m_normalizedLongSlip;
        s.normalizedLatSlip = w.m_normalizedLatSlip;
        if (telemetry) {
            CarSimTelemetry::Wheel& t = telemetry->wheels[n];
            t.groundAngularVelocity = w.m_groundAngularVelocity;
            t.measuredAngularAcceleration = w.m_measuredAngularAcceleration;
            t.sinkAmount = w.m_sinkAmount;
            t.sinkDepth = w.m_sinkDepth;
            t.drivetrainAngularAcceleration = w.m_drivetrainAngularAcceleration;
            t.aligningSum = w.m_aligningSum;
            t.camberSlipSum = w.m_camberSlipSum;
            // The torque relative to its limit; a limit of zero reports 0 instead of dividing by
            // it.
            t.espActivity = w.m_espMaxForce != 0.0f ? std::fabs(w.m_espTorque / w.m_espMaxForce) : 0.0f;
            t.effectivePressure = w.m_effectivePressure;
            t.longitudinalForceSum = w.m_longitudinalForceSum;
            t.lateralForceSum = w.m_lateralForceSum;
            t.normalForceSum = w.m_normalForceSum;
            t.lowSpeedMode = w.m_lowSpeedMode ? 1 : 0;
        }
        ++n;
    }
    state->num_wheels = n;
}

// All checks come before the first write, so a refused record leaves the car as it was. Body pose
// and velocity are not part of the record; SetBodyState sets those.
bool PhysCar::SetState(const CarState* state) {
    // The record comes from the network and from replays.
    if (!state || state->num_wheels < 0 || state->num_wheels > kCarWheelCount) return false;
    const float head[] = {state->wDiff,   state->wDiffF,    state->wDiffR, state->accel,        state->clutch,
                          state->wEngine, state->steer_ang, state->load,   state->turboPressure};
    if (!std::all_of(std::begin(head), std::end(head), Finite)) return false;
    for (s32 i = 0; i < state->num_wheels; ++i) {
        // Reads the wheel record as one run of floats, so WheelState must start with loadedRadius
        // and hold nothing but floats.
        const float* values = &state->wheels[i].loadedRadius;
        if (!std::all_of(values, values + sizeof(WheelState) / sizeof(float), Finite)) return false;
    }
    m_drivetrain.driveshaftSpeed = state->wDiff;
    m_drivetrain.frontDriveSpeed = state->wDiffF;
    m_drivetrain.rearDriveSpeed = state->wDiffR;
    m_engine.throttleEffective = state->accel;
    m_engine.clutch = state->clutch;
    m_engine.engineSpeed = state->wEngine;
    m_steerAngle = state->steer_ang;
    m_engine.engineLoad = state->load;
    m_engine.turboPressure = state->turboPressure;
    for (s32 i = 0; i < kCarWheelCount; ++i) {
        PhysWheel& w = m_wheels[i];
        // The record's count decides which wheels exist: those past it are disabled and keep their
        // old values.
        w.SetEnabled(i < state->num_wheels);
        if (i >= state->num_wheels) continue;
        const WheelState& s = state->wheels[i];
        w.m_loadedRadius = s.loadedRadius;
        w.m_springLength = s.cur_spring_len;
        w.m_verticalVelocity = s.damper_speed;
        w.m_brakeTorque = s.brake_tor;
        w.m_angularVelocity = s.w;
        w.m_spinAngle = s.roll_angle;
        w.m_groundAngle = s.roll_tyre_angle;
        w.m_drivetrainTorque = s.trans_Torque;
        w.m_longitudinalForce = s.longtitude_force;
        w.m_secondLongitudinalForce = s.secondForce;
        w.m_normalizedLongSlip = s.normalizedLongSlip;
        w.m_normalizedLatSlip = s.normalizedLatSlip;
    }
    return true;
}

}  // namespace tavik
