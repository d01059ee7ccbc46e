/*
 * Turns steering input into a rate-limited wheel angle and builds the view of a camera that
 * follows a car. The controller first finds a window of useful angles from the motion of the front
 * wheels, then steers towards a target yaw rate inside it. The camera takes the car's pose and
 * box, runs the chase or the fixed mode, and inverts the resulting frame into the view matrix.
 * Without a car, both updates return at once.
 */
#include "vehicle/model/car_controller.h"

#include <algorithm>
#include <cmath>

#include "vehicle/model/phys_car.h"
#include "vehicle/model/vd_world.h"

namespace tavik {

namespace {
// The new car gains its reference before the old one loses its own, so
// setting the same car again is safe.
void Replace(IVdCar** slot, IVdCar* car) {
    if (car) car->AddRef();
    IVdCar* old = *slot;
    *slot = car;
    if (old) old->Release();
}
}  // namespace

void CarController::SetCar(IVdCar* car, float maxAngle, float angle) {
    Replace(&m_car, car);
    m_maxAngle = maxAngle;
    m_angle = angle;
}

// Starts from the full range and keeps it when the front axle is incomplete, the car is slow or
// reverse is engaged. Needs a car; Update checks that first.
void CarController::SteeringWindow(float* lo, float* hi) const {
    *lo = -m_maxAngle;
    *hi = m_maxAngle;
    // Every car of the manager is a PhysCar.
    PhysCar* car = static_cast<PhysCar*>(m_car);
    s32 left = -1, right = -1;
    car->GetFrontAxle(&left, &right);
    if (static_cast<u32>(left) >= static_cast<u32>(kCarWheelCount) ||
        static_cast<u32>(right) >= static_cast<u32>(kCarWheelCount))
        return;
    const BodyRigidState& body = car->Body();
    VdVec3 local[2];
    // The starting value is a floor, so the window reaches at least 7.2 degrees to each side of
    // its centre.
    float peak = 6.0f;
    const s32 wheels[2] = {left, right};
    for (s32 k = 0; k < 2; ++k) {
        PhysWheel& w = car->Wheel(wheels[k]);
        VdVec3 mount;
        w.GetMountPosition(&mount);
        const VdVec3 r = TransformPoint(mount, body.transform) - body.centerOfMassWorld;
        const VdVec3 v = body.linearVelocity + Cross(body.angularVelocity, r);
        local[k] = TransformDirection(v, body.inverseTransform);
        peak = std::max(peak, std::fabs(w.GetPeakSlipAngle()));
    }
    const VdVec3 forward = g_vdWorld.forward, side = g_vdWorld.right;
    const float u = 0.5f * (Dot(local[0], forward) + Dot(local[1], forward));
    if (std::fabs(u) < 5.0f || car->GetGear() == -1) return;
    const float half = peak * 0.020943951856169794f;  // 1.2 × peak, in radians
    float sum = 0.0f;
    for (s32 k = 0; k < 2; ++k) {
        const float f = Dot(local[k], forward), s = Dot(local[k], side);
        // Flipping the sideways speed when the wheel rolls backwards measures the angle from the
        // line of travel, within 90 degrees. For 20 forward and 2 sideways it is about 0.1 rad.
        const float sign = f > 0.0f ? 1.0f : f < 0.0f ? -1.0f : 0.0f;
        sum += std::atan2(s * sign, std::fabs(f)) / std::cos(car->Wheel(wheels[k]).GetCaster() * 0.017453292f);
    }
    const float centre = -sum * 0.5f;
    *lo = centre - half;
    *hi = centre + half;
}

void CarController::Update(float input, float dt) {
    if (!m_car) return;
    PhysCar* car = static_cast<PhysCar*>(m_car);
    bool partial = false;
    float e = input, a = 1.0f, d = 1.0f;
    // A partial input is treated as full input with a narrower window: 0.4 becomes e = 1 with the
    // upper limit at 0.4 of the half width from the centre.
    if (input > 0.0f && input < 1.0f) {
        partial = true;
        e = 1.0f;
        a = input;
    } else if (input < 0.0f && input > -1.0f) {
        partial = true;
        e = -1.0f;
        d = -input;
    }
    const BodyRigidState& body = car->Body();
    const float m = std::max(Length(body.linearVelocity), 1.0f);
    float k = 7.0f / (0.05f * m + 10.0f);
    const float handed = static_cast<float>(g_vdWorld.handedness);
    const VdVec3 up = TransformDirection(g_vdWorld.up, body.transform);
    const float yaw = Dot(body.angularVelocity, up) * handed;
    // Full input asks for a yaw rate that falls with speed: 0.5 rad/s at 20 m/s. The floor of 1 on
    // m keeps this division finite at rest.
    const float target = 10.0f / m * e;
    float lo, hi;
    SteeringWindow(&lo, &hi);
    if (partial) {
        lo -= 0.1f * yaw;
        hi -= 0.1f * yaw;
    }
    const float half = (hi - lo) * 0.5f, centre = (hi + lo) * 0.5f;
    float upper = centre + half * a, lower = centre - half * d;
    const float yawAcc = car->GetYawAcceleration() * handed;
    // Looks ahead to when the yaw rate would meet the target, by 0.2 s at most. With a target of
    // 0.5, a yaw of 0.3 and an acceleration of 0.5, it predicts 0.4. A yaw rate moving away from
    // the target gives a negative time, clamped to 0.
    const float t = std::fabs(yawAcc) > 0.001f ? (target - yaw) / yawAcc : 0.0f;
    const float predicted = std::clamp(t, 0.0f, 0.2f) * yawAcc + yaw;
    const float boost = std::min(std::fabs(target - predicted) + 1.0f, 3.0f);
    const float q = std::fabs(e);
    if (e > 0.0f) {
        if (target > predicted) k = boost * k * q + (1.0f - q) * k;
        if (1.2f * target < predicted) upper = std::min(upper, 0.8f * half);
    } else if (e < 0.0f) {
        if (target < predicted) k = boost * k * q + (1.0f - q) * k;
        if (1.2f * target > predicted) lower = std::max(lower, -0.8f * half);
    }
    // The rate is fixed here. Later changes to k affect only the return towards the centre, which
    // runs when r is 0.
    float r = e * k;
    if (m_digitalInput) {
        k *= 10.5f;
    } else {
        const float s = std::sqrt(std::fabs((target - yaw) / (10.0f / m)));
        if (s > 1.0f) {
            r *= s;
            k = 2.0f;
        }
        if (s < 1.5f) {
            r *= 0.5f;
            k = m_angle < upper * 0.5f && m_angle > lower * 0.5f ? 1.0f : 2.0f;
        }
    }
    float n = m_angle + r * dt;
    if (r == 0.0f) n = MoveToward(m_angle, 0.3f * centre, k * dt);
    if (partial) n = e > 0.0f ? upper : lower;
    // Lower is applied last and wins if the limits have crossed, a case std::clamp does not allow.
    n = std::max(std::min(n, upper), lower);
    n = std::clamp(n, -m_maxAngle, m_maxAngle);
    // Limiting the step last keeps the angle from jumping when the window moves suddenly, even if
    // it stays outside the window for a while.
    const float step = (partial ? 4.0f : 2.0f) * dt;
    m_angle = std::clamp(n, m_angle - step, m_angle + step);
}

void CarCamera::SetCar(IVdCar* car) { Replace(&m_car, car); }

void CarCamera::Update(float dt, const VdMat4* transform, const VdVec3* velocity, const VdVec3& boxMin,
                       const VdVec3& boxMax) {
    if (!m_car) return;
    m_boxMin = boxMin;
    m_boxMax = boxMax;
    const PhysCar* car = static_cast<const PhysCar*>(m_car);
    m_carTransform = transform ? *transform : car->Body().transform;
    m_carVelocity = velocity ? *velocity : car->Body().linearVelocity;
    // The lower bound protects the division by dt in ChaseUpdate; the upper one keeps the
    // smoothing there from overshooting after a long frame.
    dt = std::clamp(dt, 0.001f, 0.1f);
    if (m_mode == 0) ChaseUpdate(dt);
    if (m_mode == 5) FixedUpdate();
}

void CarCamera::ChaseUpdate(float dt) {
    const VdVec3 up = g_vdWorld.up;
    const VdVec3 carForward = TransformDirection(g_vdWorld.forward, m_carTransform);
    const VdVec3 v = m_carVelocity;
    // Seeding the last velocity keeps the first frame from seeing a false burst of acceleration.
    if (m_chaseFirst) {
        m_lastVelocity = v;
        m_smoothAcceleration = {};
        m_direction = carForward;
        m_chaseFirst = false;
    }
    const float s = std::min(20.0f * dt, 1.0f);
    m_smoothAcceleration = m_smoothAcceleration * (1.0f - s) + (v - m_lastVelocity) * (s / dt);
    m_lastVelocity = v;
    const float height = Dot(m_boxMax - m_boxMin, up);
    const VdVec3 mid = (m_boxMin + m_boxMax) * 0.5f - up * (0.3f * height);
    const VdVec3 target = TransformPoint(mid, m_carTransform);
    const float wanted =
        std::min(0.08f * Dot(carForward, m_smoothAcceleration) + Dot(mid - m_boxMin, g_vdWorld.forward) + 4.1f, 8.0f);
    m_distance += (std::max(wanted, 1.0f) - m_distance) * 2.0f * dt;
    VdVec3 flat = v - up * Dot(v, up);
    const float flatSpeed = Length(flat);
    if (flatSpeed > 10.0f) flat = flat * (10.0f / flatSpeed);
    // The weight of the travel direction grows with the square of speed: at 1 m/s it is 0.01
    // against 0.1 for the car's heading, at 10 m/s and above it is 1. The camera thus follows the
    // nose when slow and the path when fast.
    VdVec3 desired = carForward * 0.1f + flat * (0.01f * Length(flat));
    desired = NormalizeOrKeep(desired - up * Dot(desired, up));
    const VdVec3 axis = Cross(m_direction, desired);
    const float axisLength = Length(axis);
    // Parallel directions give no usable rotation axis, so the direction is kept.
    if (axisLength >= 1e-5f) {
        VdMat4 turn;
        RotationAboutAxis(std::atan2(axisLength, Dot(m_direction, desired)) * 4.0f * dt, axis, &turn);
        m_direction = NormalizeOrKeep(TransformDirection(m_direction, turn));
    }
    const float handed = static_cast<float>(g_vdWorld.handedness);
    const VdVec3 right = Cross(m_direction, up) * handed;
    VdMat4 pitch;
    RotationAboutAxis(-0.22689280275926285f * handed, right, &pitch);
    m_frame = VdMat4{};
    m_frame.SetRow(0, right);
    m_frame.SetRow(1, TransformDirection(up, pitch));
    m_frame.SetRow(2, TransformDirection(m_direction, pitch) * -handed);
    m_frame.SetRow(3, target - m_direction * m_distance + up * 1.6f);
    m_view = InvertRigid(m_frame);
}

void CarCamera::FixedUpdate() {
    const PhysCar* car = static_cast<const PhysCar*>(m_car);
    // Aims at the body's own centre of mass; a transform passed to Update has no effect in this
    // mode.
    VdVec3 dir = car->Body().centerOfMassWorld - m_fixedPosition;
    const float g = Length(dir);
    if (g > 0.001f) dir = dir * (1.0f / g);
    m_fieldOfView = 50.0f;
    m_lensValue = 0.3f;
    // The field of view joins smoothly at 50 degrees for a distance of 10, then narrows to about
    // 6.8 at 55 and stops at 2, so a distant car still fills the picture. The lens value rises
    // from 0.3 to 1.26 as it narrows.
    if (g >= 10.0f) {
        m_fieldOfView = std::max(std::atan(5.958768f / (g - 5.0f)) * 57.295776f, 2.0f);
        m_lensValue = (50.0f - m_fieldOfView) * 0.02f + 0.3f;
    }
    const float handed = static_cast<float>(g_vdWorld.handedness);
    const VdVec3 up = g_vdWorld.up;
    const VdVec3 right = NormalizeOrKeep(Cross(dir, up)) * handed;
    m_frame = VdMat4{};
    m_frame.SetRow(0, right);
    m_frame.SetRow(1, Cross(right, dir) * handed);
    m_frame.SetRow(2, dir * -handed);
    m_frame.SetRow(3, m_fixedPosition);
    m_view = InvertRigid(m_frame);
}

}  // namespace tavik
