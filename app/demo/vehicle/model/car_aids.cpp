// Driver controls, axles, tyres, aids and aerodynamics of a car: steering
// geometry, brakes, ABS, traction control, anti-roll bars, rigid-axle camber
// and the aerodynamic impulses. An unassigned axle (index -1) is skipped by
// every reader.
#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "vehicle/model/phys_car.h"
#include "vehicle/model/vd_world.h"

namespace tavik {

namespace {
constexpr float kDegToRad = 0.017453292f;
constexpr s32 kDependentSuspension = 1;

// The cast turns a negative index into a huge unsigned one, so one comparison rejects both ends:
// -1 becomes 4294967295, which is not below 8.
bool InRange(s32 index) { return static_cast<u32>(index) < static_cast<u32>(kCarWheelCount); }
// The paired calculations need two different wheels. With a single index on both sides the
// distance between the mounts would be zero and the left and right results would overwrite each
// other.
bool AidsHasBoth(const AxlePair& a) { return InRange(a.left) && InRange(a.right) && a.left != a.right; }
}  // namespace

PhysWheel* PhysCar::AxleWheel(s32 index) { return InRange(index) ? &m_wheels[index] : nullptr; }

// Sets the angles of the front and rear axles from one driver angle in radians. The last two
// parameters are ignored, and rear1Axle and rear2Axle are not steered here.
void PhysCar::SetSteering(float angle, float, float) {
    m_steerAngle = angle;
    PhysWheel* fl = AxleWheel(m_controls.frontAxle.left);
    PhysWheel* fr = AxleWheel(m_controls.frontAxle.right);
    PhysWheel* rl = AxleWheel(m_controls.rearAxle.left);
    PhysWheel* rr = AxleWheel(m_controls.rearAxle.right);
    float left = angle, right = angle;
    // Near zero the tangent makes the radius run off to infinity, so both wheels keep the plain
    // angle there. They also keep it when one of the three wheels that give wheelbase and track is
    // unassigned.
    if (std::fabs(angle) > 0.001f && fl && fr && rl) {
        const float wheelbase = Dot(fl->m_mountPosition - rl->m_mountPosition, g_vdWorld.forward);
        const float halfTrack = 0.5f * Dot(fr->m_mountPosition - fl->m_mountPosition, g_vdWorld.right);
        // The radius is measured to the middle of the front axle, and a positive angle makes the
        // left wheel the inner one. With a wheelbase of 2.5, a half track of 0.75 and an angle of
        // 0.2, the radius is about 12.33, which gives the left wheel about 0.213 and the right
        // about 0.189.
        const float radius = wheelbase / std::tan(angle);
        left = std::atan(wheelbase / (radius - halfTrack));
        right = std::atan(wheelbase / (radius + halfTrack));
    }
    // Blends the two geometries: 0 uses the separate left and right angles, 1 gives both wheels
    // the driver's angle. Toe-in and the added angle are in degrees, hence the conversion, and
    // toe-in has opposite signs on the two sides so that it turns the wheels towards or away from
    // each other.
    const float a = m_controls.ackerman;
    if (fl)
        fl->SetSteerAngle((1.0f - a) * left + a * angle - fl->m_toeIn * kDegToRad + fl->m_steerAngleAdd * kDegToRad);
    if (fr)
        fr->SetSteerAngle((1.0f - a) * right + a * angle + fr->m_toeIn * kDegToRad + fr->m_steerAngleAdd * kDegToRad);
    if (rl) rl->SetSteerAngle(rl->m_steerAngleAdd * kDegToRad - rl->m_toeIn * kDegToRad);
    if (rr) rr->SetSteerAngle((rr->m_toeIn + rr->m_steerAngleAdd) * kDegToRad);
}

void PhysCar::SetAxleBrake(const AxlePair& axle, float torque) {
    for (s32 i : {axle.left, axle.right})
        if (PhysWheel* w = AxleWheel(i)) w->SetBrakeTorque(torque);
}

void PhysCar::SetAxleHandbrake(const AxlePair& axle, float torque) {
    for (s32 i : {axle.left, axle.right})
        if (PhysWheel* w = AxleWheel(i)) w->SetHandbrakeTorque(torque);
}

// The pedal is squared, which makes light braking finer. With b = 0.5 and a front balance of 0.6,
// each front wheel is given 0.15 of brakeTorque and each rear wheel 0.10. The share is per wheel,
// not split between the two sides, and the three rear axles use the same one.
void PhysCar::SetBrake(float b) {
    CarControls& c = m_controls;
    c.brake = b;
    c.frontBrakeShare = c.brakeFrontBalance * b * b;
    c.rearBrakeShare = (1.0f - c.brakeFrontBalance) * b * b;
    SetAxleBrake(c.frontAxle, c.brakeTorque * c.frontBrakeShare);
    SetAxleBrake(c.rearAxle, c.brakeTorque * c.rearBrakeShare);
    SetAxleBrake(c.rear1Axle, c.brakeTorque * c.rearBrakeShare);
    SetAxleBrake(c.rear2Axle, c.brakeTorque * c.rearBrakeShare);
    // The raw pedal value is passed on, so the towed car applies its own balance and torque.
    if (m_link.target) m_link.target->SetBrake(b);
}

// Unlike the pedal, the lever acts linearly: h = 0.5 gives half of brakeTorque on each wheel.
void PhysCar::SetHandbrake(float h) {
    CarControls& c = m_controls;
    c.handbrake = h;
    const float torque = c.brakeTorque * h;
    SetAxleHandbrake(c.rearAxle, torque);
    // Taking the larger value means the lever can only ask for more clutch than is already set,
    // never for less.
    if (m_engine.automaticClutch != 0.0f) SetClutch(std::max(h, m_engine.clutch));
    // Only drivetrain values above 2 put the handbrake on the front axle too; the rear axles get
    // it in every layout.
    if (m_drivetrain.drivetrain > 2) SetAxleHandbrake(c.frontAxle, torque);
    SetAxleHandbrake(c.rear1Axle, torque);
    SetAxleHandbrake(c.rear2Axle, torque);
    if (m_link.target) m_link.target->SetHandbrake(h);
}

// A rejected pair leaves both the axle and the wheels' side flags as they were. Passing -1 for
// both sides is accepted and unassigns the axle.
void PhysCar::SetAxle(AxlePair* axle, s32 left, s32 right) {
    // An index is a wheel (0..7) or -1 for none; one wheel cannot be both
    // sides of an axle.
    const auto valid = [](s32 i) { return i == -1 || InRange(i); };
    if (!valid(left) || !valid(right) || (left != -1 && left == right)) return;
    axle->left = left;
    axle->right = right;
    if (IVdWheel* w = GetWheel(left)) static_cast<PhysWheel*>(w)->m_isLeft = 1;
    if (IVdWheel* w = GetWheel(right)) static_cast<PhysWheel*>(w)->m_isLeft = 0;
}

void PhysCar::SetFrontAxle(s32 left, s32 right) { SetAxle(&m_controls.frontAxle, left, right); }
void PhysCar::SetRearAxle(s32 left, s32 right) { SetAxle(&m_controls.rearAxle, left, right); }
void PhysCar::SetRear1Axle(s32 left, s32 right) { SetAxle(&m_controls.rear1Axle, left, right); }
void PhysCar::SetRear2Axle(s32 left, s32 right) { SetAxle(&m_controls.rear2Axle, left, right); }

namespace {
// Either output pointer may be null when the caller wants only one side.
void GetPair(const AxlePair& axle, s32* left, s32* right) {
    if (left) *left = axle.left;
    if (right) *right = axle.right;
}
}  // namespace

void PhysCar::GetFrontAxle(s32* left, s32* right) const { GetPair(m_controls.frontAxle, left, right); }
void PhysCar::GetRearAxle(s32* left, s32* right) const { GetPair(m_controls.rearAxle, left, right); }
void PhysCar::GetRear1Axle(s32* left, s32* right) const { GetPair(m_controls.rear1Axle, left, right); }
void PhysCar::GetRear2Axle(s32* left, s32* right) const { GetPair(m_controls.rear2Axle, left, right); }

// Tyre data is set from each wheel's current radius, and the width follows in a second pass,
// converted from millimetres to metres: 205 becomes 0.205.
void PhysCar::SetAxleTyre(const AxlePair& axle, s32 type, float widthMm, float profilePercent) {
    for (s32 index : {axle.left, axle.right}) {
        if (IVdWheel* w = GetWheel(index)) {
            PhysWheel& wheel = *static_cast<PhysWheel*>(w);
            SetTyreType(wheel.Tyre(), type, widthMm, profilePercent, wheel.m_radius);
        }
    }
    for (s32 index : {axle.left, axle.right})
        if (IVdWheel* w = GetWheel(index)) w->SetWidth(widthMm * 0.001f);
}

void PhysCar::SetFrontTyre(s32 type, float w, float p) { SetAxleTyre(m_controls.frontAxle, type, w, p); }
void PhysCar::SetRearTyre(s32 type, float w, float p) { SetAxleTyre(m_controls.rearAxle, type, w, p); }
void PhysCar::SetRear1Tyre(s32 type, float w, float p) { SetAxleTyre(m_controls.rear1Axle, type, w, p); }
void PhysCar::SetRear2Tyre(s32 type, float w, float p) { SetAxleTyre(m_controls.rear2Axle, type, w, p); }

// The left wheel stands for the whole axle, so the tyre getters below never look at the right one.
// An axle without a left wheel gives null, which they report as 0.
const TyreModel* PhysCar::AxleTyre(const AxlePair& axle) const {
    return static_cast<u32>(axle.left) < static_cast<u32>(kCarWheelCount) ? &m_wheels[axle.left].Tyre() : nullptr;
}

s32 PhysCar::GetFrontTyreType() const {
    return AxleTyre(m_controls.frontAxle) ? AxleTyre(m_controls.frontAxle)->tyreType : 0;
}
s32 PhysCar::GetRearTyreType() const {
    return AxleTyre(m_controls.rearAxle) ? AxleTyre(m_controls.rearAxle)->tyreType : 0;
}
s32 PhysCar::GetRear1TyreType() const {
    return AxleTyre(m_controls.rear1Axle) ? AxleTyre(m_controls.rear1Axle)->tyreType : 0;
}
s32 PhysCar::GetRear2TyreType() const {
    return AxleTyre(m_controls.rear2Axle) ? AxleTyre(m_controls.rear2Axle)->tyreType : 0;
}
float PhysCar::GetFrontTyreProfile() const {
    return AxleTyre(m_controls.frontAxle) ? AxleTyre(m_controls.frontAxle)->profilePercent : 0.0f;
}
float PhysCar::GetRearTyreProfile() const {
    return AxleTyre(m_controls.rearAxle) ? AxleTyre(m_controls.rearAxle)->profilePercent : 0.0f;
}
float PhysCar::GetRear1TyreProfile() const {
    return AxleTyre(m_controls.rear1Axle) ? AxleTyre(m_controls.rear1Axle)->profilePercent : 0.0f;
}
float PhysCar::GetRear2TyreProfile() const {
    return AxleTyre(m_controls.rear2Axle) ? AxleTyre(m_controls.rear2Axle)->profilePercent : 0.0f;
}
float PhysCar::GetFrontTyreWidth() const {
    return AxleTyre(m_controls.frontAxle) ? AxleTyre(m_controls.frontAxle)->widthMm : 0.0f;
}
float PhysCar::GetRearTyreWidth() const {
    return AxleTyre(m_controls.rearAxle) ? AxleTyre(m_controls.rearAxle)->widthMm : 0.0f;
}
float PhysCar::GetRear1TyreWidth() const {
    return AxleTyre(m_controls.rear1Axle) ? AxleTyre(m_controls.rear1Axle)->widthMm : 0.0f;
}
float PhysCar::GetRear2TyreWidth() const {
    return AxleTyre(m_controls.rear2Axle) ? AxleTyre(m_controls.rear2Axle)->widthMm : 0.0f;
}

// A side without a wheel adds nothing, so an unassigned axle gives 0.
float PhysCar::AxleAligningTorque(const AxlePair& axle) const {
    float sum = 0.0f;
    for (s32 index : {axle.left, axle.right})
        if (static_cast<u32>(index) < static_cast<u32>(kCarWheelCount)) sum += m_wheels[index].GetAligningSum();
    return sum;
}

float PhysCar::GetFrontAligningTorque() const { return AxleAligningTorque(m_controls.frontAxle); }
float PhysCar::GetRearAligningTorque() const { return AxleAligningTorque(m_controls.rearAxle); }

// Only stores the values; TractionControlRestriction reads them at its next call.
void PhysCar::SetTractionControlParams(float slipThreshold, float slipScale, float maxFuelRestriction,
                                       float kmhThreshold) {
    m_controls.tcSlipThreshold = slipThreshold;
    m_controls.tcSlipScale = slipScale;
    m_controls.tcMaxFuelRestriction = maxFuelRestriction;
    m_controls.tcKmhThreshold = kmhThreshold;
}

// Works out the impulses for one sub-step from the body's current velocity and pose and stores
// them, without applying them to the body. A substeps value below 1 counts as 1, which avoids a
// division by zero.
void PhysCar::ComputeAeroImpulses(float dt, s32 substeps) {
    const CarControls& c = m_controls;
    const float h = dt / static_cast<float>(std::max(substeps, 1));
    const VdVec3 v = m_body.linearVelocity;
    // This factor already holds one power of speed; multiplying it by v below makes the drag grow
    // with the square of speed and point against the motion.
    const float drag = c.aeroCx * 0.645f * c.aeroSx * Length(v);
    const VdVec3 forward = TransformDirection(g_vdWorld.forward, m_body.transform);
    const VdVec3 up = TransformDirection(g_vdWorld.up, m_body.transform);
    const VdVec3 right = TransformDirection(g_vdWorld.right, m_body.transform);
    // The limit is converted from km/h to m/s, so 180 caps the speed used at 50. Driving backwards
    // clamps to 0 and gives no downforce, while drag has no such limits.
    const float u = std::clamp(Dot(v, forward), 0.0f, c.aeroDownforceKmhLimit * 0.2777778f);
    const float rear = c.aeroRearDownforce * 0.012939289f * u * u;
    const float front = c.aeroFrontDownforce * 0.012939289f * u * u;
    m_aeroImpulsePerSubstep = v * (-drag * h) - up * ((rear + front) * h);
    // Only the difference between rear and front downforce pitches the body; equal values cancel.
    // The handedness factor keeps the turning direction the same in either coordinate system.
    m_pitchImpulsePerSubstep = right * ((rear - front) * 2.0f * static_cast<float>(g_vdWorld.handedness) * h);
}

// Tilts both wheels of a rigid axle by the angle of the line between them.
void PhysCar::ApplyRigidAxleCamber(const AxlePair& axle) {
    if (!AidsHasBoth(axle)) return;
    PhysWheel& l = m_wheels[axle.left];
    PhysWheel& r = m_wheels[axle.right];
    // The axle is recognised by its address, so callers must pass the member of m_controls itself;
    // a copy of the front axle would get the rear suspension type.
    const s32 type = &axle == &m_controls.frontAxle ? m_controls.frontSuspensionType : m_controls.rearSuspensionType;
    float theta = 0.0f;
    // The angle is in degrees: a spring length difference of 0.05 over a distance of 1.5 gives
    // about 1.91, added on the left and subtracted on the right. Other suspension types write 0,
    // which clears an earlier offset.
    if (type == kDependentSuspension)
        theta =
            std::atan2(l.m_springLength - r.m_springLength, Length(l.m_mountPosition - r.m_mountPosition)) * 57.295776f;
    l.m_camberOffset = theta;
    r.m_camberOffset = -theta;
}

void PhysCar::ApplyAntiRollBars() {
    const CarControls& c = m_controls;
    const AxlePair* axles[4] = {&c.frontAxle, &c.rearAxle, &c.rear1Axle, &c.rear2Axle};
    for (const AxlePair* axle : axles) {
        if (!AidsHasBoth(*axle) || !m_wheels[axle->left].IsEnabled()) continue;
        PhysWheel& l = m_wheels[axle->left];
        PhysWheel& r = m_wheels[axle->right];
        // The three rear axles share one stiffness. With spring lengths of 0.30 left and 0.34
        // right and a stiffness of 20000, the left wheel gets -800 and the right 800, so the pair
        // adds no net force.
        const float stiffness = axle == &c.frontAxle ? c.frontAntiRoll : c.rearAntiRoll;
        const float force = (r.m_springLength - l.m_springLength) * stiffness;
        l.m_antiRollForce = -force;
        r.m_antiRollForce = force;
    }
}

// Decides anew at each call whether the requested torque reaches the wheel. The request itself is
// kept, so braking resumes as soon as the release condition fails. The index is not checked and
// must be 0..7.
bool PhysCar::ApplyBrakes(s32 wheel, float) {
    PhysWheel& w = m_wheels[wheel];
    const float q = w.m_brakeTorqueRequest;
    // Magnitudes make the test work in reverse as well. With a ground speed of 50 rad/s and a slip
    // of 1.2, a wheel at 47 is released and one at 49 is not. Below 2 rad/s of ground speed
    // nothing is released, so the car can be held at a standstill.
    const bool release = m_controls.abs != 0 && q != 0.0f &&
                         std::fabs(w.m_angularVelocity) < std::fabs(w.m_groundAngularVelocity) - 2.0f &&
                         std::fabs(w.m_normalizedLongSlip) > 1.0f;
    w.m_brakeTorque = release ? 0.0f : q;
    return release;
}

float PhysCar::TractionControlRestriction(float) {
    CarControls& c = m_controls;
    float e = 0.0f;
    const AxlePair* watched = nullptr;
    const s32 layout = m_drivetrain.drivetrain;
    // Layouts 2, 3 and 4 watch the rear axle and 1 the front; any other value leaves nothing to
    // watch and gives no restriction.
    if (layout == 2 || layout == 3 || layout == 4) watched = &c.rearAxle;
    if (layout == 1) watched = &c.frontAxle;
    if (c.tractionControl != 0 && GetSpeedKmh() > c.tcKmhThreshold && watched && AidsHasBoth(*watched)) {
        const float s = std::max(std::fabs(m_wheels[watched->left].m_normalizedLongSlip),
                                 std::fabs(m_wheels[watched->right].m_normalizedLongSlip));
        // The worse wheel decides. With a threshold of 1, a scale of 0.5 and a slip of 1.6 the
        // restriction is 0.3, or 0.25 if that is the maximum.
        if (s > c.tcSlipThreshold) e = std::min((s - c.tcSlipThreshold) * c.tcSlipScale, c.tcMaxFuelRestriction);
    }
    // Stored even when it is 0, so a past restriction does not linger once the slip ends.
    c.tcFuelRestriction = e;
    return e;
}

}  // namespace tavik
