// The drivetrain of a car: engine torque through clutch, gearbox and
// differentials to the driven wheels, and the brakes on every wheel. It works
// on angular impulses per sub-step; a brake can at most stop a wheel.
#include <algorithm>
#include <cmath>

#include "vehicle/model/phys_car.h"

namespace tavik {

// Moves the speeds of wheels, shafts and engine forward by one sub-step. DrivetrainStep picks a
// layout by number; the layout turns tyre forces, brakes and limited slip into net wheel torques,
// takes the engine's torque, clutch capacity and ratio from EngineSideStep, joins engine and shaft
// through the clutch, and hands the outcome back to the wheels. Undriven axles go through FreeRoll
// instead. In the two-wheel and AWD layouts the shaft speeds persist between steps and the wheels
// are pulled to them, so wheel and shaft speeds have to be changed together. StepDrivetrainSimple
// is a second entry point with the same stages but without ESP.
float PhysCar::GetWheelPowerHp() const {
    float sum = 0.0f;
    for (const PhysWheel& w : m_wheels)
        if (w.IsEnabled()) sum += w.m_longitudinalForce * w.m_radius * w.m_angularVelocity;
    return 0.0013596f * sum;
}

// Shaft and wheel speeds are cleared together because OpenSplit shifts a driven pair until its
// mean equals the shaft speed: a shaft left turning would spin stopped wheels up again on the next
// step. The engine speed is left as it is.
void PhysCar::StopDrivetrain() {
    m_drivetrain.driveshaftSpeed = m_drivetrain.frontDriveSpeed = m_drivetrain.rearDriveSpeed = 0.0f;
    m_drivetrain.centerViscousTorque = m_drivetrain.frontViscousTorque = m_drivetrain.rearViscousTorque = 0.0f;
    for (PhysWheel& w : m_wheels) {
        w.m_angularVelocity = w.m_previousAngularVelocity = 0.0f;
        w.m_measuredAngularAcceleration = w.m_drivetrainAngularAcceleration = 0.0f;
        w.m_smoothedLongitudinalSkid = w.m_smoothedLateralSkid = 0.0f;
    }
}

namespace {
constexpr float kMaxWheelSpeed = 100000.0f;
constexpr float kMaxAwdRearSpeed = 10000.0f;

float ClampSpeed(float w, float limit) { return std::clamp(w, -limit, limit); }

// Half the distance to the new value per call: from 0 towards 100 it gives 50, 75, 87.5. The lag
// therefore depends on the number of sub-steps, not on time.
float Smooth(float old, float v) { return (v + old) * 0.5f; }

// Brake torque opposing the spin (positive at rest) and its impulse capacity.
float BrakeCapacity(const PhysWheel& w, float h) {
    float b = w.m_brakeTorque + w.m_handbrakeTorque;
    // The sign matters because the second longitudinal force is added before the magnitude is
    // taken. With 1000 N·m of brake, a 0.3 m radius, a force of 500 N and h = 0.01, a wheel
    // turning forwards gets |-1000 - 150| * 0.01 = 11.5, one at rest or turning backwards |1000 -
    // 150| * 0.01 = 8.5.
    if (w.m_angularVelocity > 0.0f) b = -b;
    return std::fabs((b - w.m_radius * w.m_secondLongitudinalForce) * h);
}

// The net torque on a driven wheel with coupling torque `tau`, its carried
// torque state aside; the brake's share is clamped so it cannot reverse it.
float NetTorque(const PhysWheel& w, float tau, float h, float* brakePower) {
    const float beta = BrakeCapacity(w, h);
    float lambda = (w.m_drivetrainTorque - w.m_radius * w.m_longitudinalForce + tau) * h;
    // The first argument is the impulse that would leave the wheel exactly at rest after this
    // step; the brake supplies as much of it as its capacity allows. With inertia 1, speed 10 and
    // no other torque, a capacity of 5 takes the wheel to 5 rad/s, while a capacity of 20 still
    // gives just -10 and stops it.
    const float mu = std::clamp(-(w.m_inertia * w.m_angularVelocity) - lambda, -beta, beta);
    lambda += mu;
    if (w.m_angularVelocity > 0.0f) *brakePower += -w.m_angularVelocity * mu;
    // The carried torque had to be in the sum for the brake to see the whole load. It comes out
    // again here because the layout is about to work out a new one.
    return lambda / h - w.m_drivetrainTorque;
}

// The viscous limited slip between the two driven wheels of an axle, on
// wheel A (B gets the negative): nothing within 6 rad/s of each other.
float LimitedSlipTorque(const PhysWheel& a, const PhysWheel& b, float coefficient) {
    const float diff = a.m_angularVelocity - b.m_angularVelocity;
    // Subtracting the threshold keeps the torque continuous where the coupling begins to act: a
    // difference of 10 rad/s gives -4 times the coefficient, one just above 6 gives almost
    // nothing.
    if (diff > 6.0f) return (6.0f - diff) * coefficient;
    if (diff < -6.0f) return -(diff + 6.0f) * coefficient;
    return 0.0f;
}

void FreeRoll(PhysWheel& w, float h) {
    const float e = w.m_radius * w.m_longitudinalForce * h;
    const float beta = BrakeCapacity(w, h);
    // Without the clamp mu - e equals minus the wheel's angular momentum, so the speed lands on
    // zero; with a weaker brake the wheel keeps the remainder. The inertia must not be zero, as
    // the next step divides by it.
    const float mu = std::clamp(e - w.m_inertia * w.m_angularVelocity, -beta, beta);
    const float alpha = (mu - e) / h / w.m_inertia;
    w.m_drivetrainAngularAcceleration = alpha;
    w.m_angularVelocity += alpha * h;
}

// Splits the axle torque between two wheels like an open differential and
// holds their mean at the shaft speed.
void OpenSplit(PhysWheel& a, PhysWheel& b, float na, float nb, float d, float inertia, float shaft, float h) {
    const float alphaA = (na - d) / inertia, alphaB = (nb - d) / inertia;
    // Both wheels carry the same torque, as an open differential demands. NetTorque reads it back
    // on the next step when it sizes the brake impulse.
    a.m_drivetrainTorque = b.m_drivetrainTorque = -d;
    a.m_drivetrainAngularAcceleration = alphaA;
    b.m_drivetrainAngularAcceleration = alphaB;
    a.m_angularVelocity += alphaA * h;
    b.m_angularVelocity += alphaB * h;
    // An equal shift of both wheels corrects the mean and keeps their difference. With the shaft
    // at 50 and the wheels at 48 and 56, delta is -2 and they end at 46 and 54. The shaft must
    // already have been advanced when this runs.
    const float delta = shaft - (a.m_angularVelocity + b.m_angularVelocity) * 0.5f;
    a.m_angularVelocity += delta;
    b.m_angularVelocity += delta;
}
}  // namespace

// Works on impulses and inertias that are all referred to the engine side of the gearbox. The
// results are the total impulses on each side, with the engine's own impulse and the load already
// included, so the caller just divides them by the inertias.
ClutchResult ClutchCoupling(float capacity, float engineImpulse, float load, float je, float jd, float we, float wd) {
    const float a = std::fabs(capacity);
    const float b = engineImpulse;
    ClutchResult out;
    // The clutch impulse that brings both sides to one speed by the end of the step, positive when
    // it speeds the engine up. With both inertias 1, the engine at 100, the driveline at 80 and no
    // other impulse, x is -10 and both reach 90. A capacity of 4 limits it to -4: they end at 96
    // and 84, and slip is 8.
    float x = (je * jd * (wd - we) + load * je - b * jd) / (je + jd);
    if (x > a) x = a;
    if (x < -a) {
        x = -a;
        out.slip = 2.0f * a;
    }
    out.engineSide = x + b;
    out.drivelineSide = load - x;
    // The sign is opposite to the driveline's rotation, so the 3 % term taken from y + load slows
    // the shaft in either direction. A shaft at rest counts as turning backwards.
    const float m = wd > 0.0f ? -0.03f : 0.03f;
    auto limit = [&](float y) {
        out.slip = 0.0f;
        if (y > a) y = a;
        if (y < -a) {
            y = -a;
            out.slip = 2.0f * a;
        }
        return y;
    };
    // The same equal-speed condition with the loss included: the quotient is the common final
    // speed, from which the clutch impulse y follows. The loss depends on the sign of y + load,
    // which is not known beforehand, so this solution assumes it is not negative and the next line
    // checks that.
    float y =
        ((((m - 1.0f) * b - jd * wd - (m + 1.0f) * load + je * we * (m - 1.0f)) / ((m - 1.0f) * je - jd)) - we) * je -
        b;
    if (y + load >= 0.0f) {
        y = limit(y);
        out.drivelineSide = (y + load) * m + (load - y);
        out.engineSide = y + b;
        return out;
    }
    y = ((((je * we + b) * (m + 1.0f) + jd * wd + (1.0f - m) * load) / ((m + 1.0f) * je + jd)) - we) * je - b;
    // The second solution assumes y + load is not positive. If neither assumption agrees with its
    // own result, the loss-free values set at the top are returned, including their slip.
    if (y + load > 0.0f) return out;
    y = limit(y);
    out.drivelineSide = load - y - (y + load) * m;
    out.engineSide = y + b;
    return out;
}

// Must run before the clutch is solved, since the layouts take torque, capacity and ratio from its
// result. It also stores the engine's torque and a first value of its load, which AwdLayout reads
// for its centre coupling before CoupleShaft overwrites it.
PhysCar::EngineSide PhysCar::EngineSideStep(bool awdLoad) {
    CarEngine& e = m_engine;
    const float rpm = GetEngineRpm();
    EngineSide s;
    s.curve = CurveTorque(rpm);
    s.torque = EngineTorque(rpm, s.curve);
    e.engineTorque = s.torque;
    e.engineLoad = awdLoad ? std::max(s.curve != 0.0f ? s.torque / s.curve : 0.0f, 0.0f)
                           : std::max(s.torque / (s.curve * 1.1f + 5.0f), 0.0f);
    // A clutch value of 0 is fully closed. The factor 1.25 opens it completely from 0.8 upwards:
    // 0.4 leaves half of clutchTorque, 0.8 leaves none.
    s.capacity = std::max((1.0f - std::min(e.clutch * 1.25f, 1.0f)) * e.clutchTorque, 0.0f);
    s.ratio = CurrentGearRatio() * m_gearbox.finalDrive;
    return s;
}

// Couples the engine to a shaft carrying `load` (N·m at the wheels) through
// the clutch; returns the driveline-side torque at the wheels (R₀ × K).
float PhysCar::CoupleShaft(const EngineSide& s, float load, float inertia, float* shaft, float h) {
    CarEngine& e = m_engine;
    CarDrivetrain& d = m_drivetrain;
    const float k = s.ratio;
    // Referring the shaft to the engine side divides torque by k and inertia by k squared, and
    // multiplies speed by k. With k = 10, a load of -500 N·m becomes -50, an inertia of 20 becomes
    // 0.2 and 30 rad/s becomes 300. InGear must have been checked first, since k may not be zero
    // here.
    const ClutchResult c = ClutchCoupling(s.capacity * h, s.torque * h, load * h / k, e.engineInertia,
                                          inertia / (k * k), e.engineSpeed, *shaft * k);
    const float q = c.engineSide / h, r0 = c.drivelineSide / h;
    *shaft += r0 * k / inertia * h;
    e.engineSpeed += q * h / e.engineInertia;
    e.engineLoad = std::clamp(std::max(q, s.torque) / (s.curve * 1.1f + 5.0f), 0.0f, 1.0f);
    d.smoothClutchEngineTorque = Smooth(d.smoothClutchEngineTorque, q);
    d.smoothClutchSlip = Smooth(d.smoothClutchSlip, c.slip / h);
    return r0 * k;
}

// Neutral: the engine turns by its own torque and the shaft by the wheels'.
void PhysCar::FreeEngine(const EngineSide& s, float shaftTorque, float inertia, float* shaft, float h) {
    CarDrivetrain& d = m_drivetrain;
    m_engine.engineSpeed += h * s.torque / m_engine.engineInertia;
    *shaft += shaftTorque / inertia * h;
    // The clutch passes nothing in neutral, so its smoothed values fade out over several steps
    // rather than dropping at once.
    d.smoothClutchEngineTorque = Smooth(d.smoothClutchEngineTorque, 0.0f);
    d.smoothClutchSlip = Smooth(d.smoothClutchSlip, 0.0f);
}

// Index 1 is neutral. It needs its own test because CurrentGearRatio can blend in a neighbouring
// gear's ratio during a shift, which would make the ratio nonzero there.
bool PhysCar::InGear(const EngineSide& s) const { return m_gearbox.gearIndex != 1 && s.ratio != 0.0f; }

void PhysCar::TwoWheelLayout(const AxlePair& axle, float h) {
    CarEngine& e = m_engine;
    CarDrivetrain& dt = m_drivetrain;
    PhysWheel& a = m_wheels[axle.left];
    PhysWheel& b = m_wheels[axle.right];
    const float tau = LimitedSlipTorque(a, b, dt.viscousCoefficient);
    const float na = NetTorque(a, tau, h, &dt.brakePower);
    const float nb = NetTorque(b, -tau, h, &dt.brakePower);
    const EngineSide s = EngineSideStep(false);
    const float j = e.drivelineInertiaA + e.drivelineInertiaB + a.m_inertia + b.m_inertia;
    const float o = na + nb;
    float r = 0.0f;
    if (!InGear(s)) {
        FreeEngine(s, o, j, &dt.driveshaftSpeed, h);
    } else {
        // The drag proportional to shaft speed is part of the load in gear; in neutral the shaft
        // sees the wheels' torque alone.
        r = CoupleShaft(s, o - dt.driveshaftSpeed * 1.5f, j, &dt.driveshaftSpeed, h);
    }
    SmoothTorques(s, r, r - o);
    const float g = (a.m_inertia + b.m_inertia) * 0.5f;
    // The torque taken off each wheel before the mean is aligned with the shaft. In neutral r is 0
    // and the formula reduces to half of o: net torques of 100 and 60 give d = 80, so the wheels
    // are driven by +20 and -20 and the common motion comes from the shaft.
    const float d = (o * j * 0.5f - (r - o) * g) / (2.0f * g + j);
    OpenSplit(a, b, na, nb, d, g, dt.driveshaftSpeed, h);
    a.m_angularVelocity = ClampSpeed(a.m_angularVelocity, kMaxWheelSpeed);
    b.m_angularVelocity = ClampSpeed(b.m_angularVelocity, kMaxWheelSpeed);
}

void PhysCar::SmoothTorques(const EngineSide& s, float wheelTorque, float difference) {
    CarDrivetrain& d = m_drivetrain;
    d.smoothEngineTorque = Smooth(d.smoothEngineTorque, s.torque);
    d.smoothClutchWheelTorque = Smooth(d.smoothClutchWheelTorque, wheelTorque);
    d.smoothTorqueDifference = Smooth(d.smoothTorqueDifference, difference);
    d.smoothClutchCapacity = Smooth(d.smoothClutchCapacity, s.capacity);
}

// The front fields hold the first pair and the rear fields the second, whichever axles these are:
// layout 5 passes the rear axle as the first. The four wheels keep their own speeds here; nothing
// pulls them to a common shaft speed.
void PhysCar::FourWheelLayout(const AxlePair& first, const AxlePair& second, float h) {
    CarEngine& e = m_engine;
    CarDrivetrain& dt = m_drivetrain;
    PhysWheel& fl = m_wheels[first.left];
    PhysWheel& fr = m_wheels[first.right];
    PhysWheel& rl = m_wheels[second.left];
    PhysWheel& rr = m_wheels[second.right];
    // Unlike in the other layouts, the shaft speeds are taken afresh from the wheels. The shaft
    // speed that the clutch produces below is thus replaced on the next step; what persists is the
    // torque handed to the wheels.
    dt.rearDriveSpeed = (rl.m_angularVelocity + rr.m_angularVelocity) * 0.5f;
    dt.frontDriveSpeed = (fl.m_angularVelocity + fr.m_angularVelocity) * 0.5f;
    dt.driveshaftSpeed = (dt.rearDriveSpeed + dt.frontDriveSpeed) * 0.5f;
    const float k = dt.viscousCoefficient;
    dt.frontViscousTorque = -0.25f * k * (fl.m_angularVelocity - fr.m_angularVelocity);
    dt.rearViscousTorque = -k * (rl.m_angularVelocity - rr.m_angularVelocity);
    dt.centerViscousTorque = -0.5f * k * (dt.frontDriveSpeed - dt.rearDriveSpeed);
    const float z = dt.centerViscousTorque * 0.5f, f = dt.frontViscousTorque, g = dt.rearViscousTorque;
    PhysWheel* wheels[4] = {&rl, &rr, &fl, &fr};
    // The four add up to zero, so the couplings move torque between wheels without creating any.
    // With k = 10, a front mean of 52 and a rear mean of 48, the centre torque is -20 and z is
    // -10: each front wheel loses 10 and each rear wheel gains 10.
    const float taus[4] = {g - z, -g - z, f + z, -f + z};
    float n[4];
    for (int i = 0; i < 4; ++i) n[i] = NetTorque(*wheels[i], taus[i], h, &dt.brakePower);
    const EngineSide s = EngineSideStep(false);
    float j = e.drivelineInertiaA + e.drivelineInertiaB;
    for (PhysWheel* w : wheels) j += w->m_inertia;
    const float v = (n[0] + n[1] + n[2] + n[3]) * 0.5f;
    float extra = 0.0f;
    if (!InGear(s)) {
        FreeEngine(s, v, j, &dt.driveshaftSpeed, h);
    } else {
        extra = CoupleShaft(s, v, j, &dt.driveshaftSpeed, h) - v;
    }
    SmoothTorques(s, extra + v, extra);
    for (int i = 0; i < 4; ++i) {
        PhysWheel& w = *wheels[i];
        // What the clutch adds beyond the wheels' own load is shared equally, whatever the wheels'
        // speeds. The value is also carried into the next step's brake calculation.
        w.m_drivetrainTorque = extra * 0.25f;
        const float alpha = (extra * 0.25f + n[i]) / w.m_inertia;
        w.m_drivetrainAngularAcceleration = alpha;
        w.m_angularVelocity = ClampSpeed(w.m_angularVelocity + alpha * h, kMaxWheelSpeed);
    }
}

// The rear axle hangs on the main shaft and the clutch, the front axle on a shaft of its own; the
// centre coupling is the one link between them. Both shaft speeds persist from step to step.
void PhysCar::AwdLayout(float h) {
    CarEngine& e = m_engine;
    CarDrivetrain& dt = m_drivetrain;
    const AxlePair& front = m_controls.frontAxle;
    const AxlePair& rear = m_controls.rearAxle;
    PhysWheel& fl = m_wheels[front.left];
    PhysWheel& fr = m_wheels[front.right];
    PhysWheel& rl = m_wheels[rear.left];
    PhysWheel& rr = m_wheels[rear.right];
    const float k = dt.viscousCoefficient;
    const float u = (rl.m_angularVelocity - rr.m_angularVelocity) * k;
    const float v = (fl.m_angularVelocity - fr.m_angularVelocity) * k;
    const float nrl = NetTorque(rl, -u, h, &dt.brakePower), nrr = NetTorque(rr, u, h, &dt.brakePower);
    const float nfl = NetTorque(fl, -v, h, &dt.brakePower), nfr = NetTorque(fr, v, h, &dt.brakePower);
    const EngineSide s = EngineSideStep(true);
    float centre = 0.0f;
    if (e.engineLoad > 0.5f && dt.frontDriveSpeed > 1.0f) {
        // The coupling sends torque forwards when the main shaft runs ahead of the front shaft,
        // and is full from 3 % slip. With the front at 50 and the main shaft at 51 rad/s, slip is
        // 0.02 and the torque is about 2000 of the 3000 N·m. The speed test above keeps the
        // division away from zero.
        const float slip = (dt.driveshaftSpeed - dt.frontDriveSpeed) / dt.frontDriveSpeed;
        if (slip > 0.0f) centre = std::min(33.333336f * slip, 1.0f) * 3000.0f;
    }
    const float j = e.drivelineInertiaA + e.drivelineInertiaB + rl.m_inertia + rr.m_inertia;
    const float w = (rl.m_inertia + rr.m_inertia) * 0.5f;
    const float q0 = nrl + nrr;
    const float shaftLoad = q0 - centre;
    // The front shaft gains exactly the centre torque that shaftLoad has taken from the main
    // shaft. This comes after the slip has been computed, so the coupling works on the speeds at
    // the start of the step.
    dt.frontDriveSpeed += (nfl + nfr + centre) / j * h;
    float wheelSide = 0.0f;
    if (!InGear(s)) {
        FreeEngine(s, shaftLoad, j, &dt.driveshaftSpeed, h);
    } else {
        wheelSide = CoupleShaft(s, shaftLoad, j, &dt.driveshaftSpeed, h);
        // The coupling's load is the AWD's own: the torque over the curve.
        e.engineLoad = std::max(s.curve != 0.0f ? s.torque / s.curve : 0.0f, 0.0f);
    }
    const float extra = m_gearbox.gearIndex == 0 ? 0.0f : wheelSide - q0;
    const float d = (q0 * j * 0.5f - extra * w) / (2.0f * w + j);
    OpenSplit(rl, rr, nrl, nrr, d, w, dt.driveshaftSpeed, h);
    rl.m_angularVelocity = ClampSpeed(rl.m_angularVelocity, kMaxAwdRearSpeed);
    rr.m_angularVelocity = ClampSpeed(rr.m_angularVelocity, kMaxAwdRearSpeed);
    // The same split as for the rear axle, with the centre torque in place of the clutch's
    // surplus.
    const float fsplit = ((nfl + nfr) * j * 0.5f - centre * w) / (2.0f * w + j);
    fl.m_drivetrainTorque = fr.m_drivetrainTorque = -fsplit;
    fl.m_drivetrainAngularAcceleration = (nfl - fsplit) / fl.m_inertia;
    fr.m_drivetrainAngularAcceleration = (nfr - fsplit) / fr.m_inertia;
    fl.m_angularVelocity += fl.m_drivetrainAngularAcceleration * h;
    fr.m_angularVelocity += fr.m_drivetrainAngularAcceleration * h;
    const float delta = dt.frontDriveSpeed - (fl.m_angularVelocity + fr.m_angularVelocity) * 0.5f;
    fl.m_angularVelocity += delta;
    fr.m_angularVelocity += delta;
    SmoothTorques(s, wheelSide, extra);
}

namespace {
// Both wheels assigned, in range and distinct: the layouts index by them.
bool DrivenHasBoth(const AxlePair& a) {
    return a.left >= 0 && a.left < kCarWheelCount && a.right >= 0 && a.right < kCarWheelCount && a.left != a.right;
}

void FreeRollAxle(PhysWheel* wheels, const AxlePair& axle, float h) {
    // Each index is tested by itself, so an axle with a single assigned wheel still rolls that
    // wheel, although DrivenHasBoth refuses to drive it.
    for (const s32 i : {axle.left, axle.right})
        if (i >= 0 && i < kCarWheelCount && wheels[i].IsEnabled()) FreeRoll(wheels[i], h);
}
}  // namespace

void PhysCar::DrivetrainStep(float h) {
    // Several results are divided by h, so a zero or negative step is raised to a tiny positive
    // one.
    h = std::max(h, 1e-5f);
    m_drivetrain.brakePower = 0.0f;
    // Taken before any layout changes the speeds; the loop at the end derives the measured
    // acceleration from it, including the brake, shaft alignment and ESP.
    for (PhysWheel& w : m_wheels)
        if (w.IsEnabled()) w.m_previousAngularVelocity = w.m_angularVelocity;
    const CarControls& c = m_controls;
    const bool front = DrivenHasBoth(c.frontAxle), rear = DrivenHasBoth(c.rearAxle);
    const bool rear1 = DrivenHasBoth(c.rear1Axle), rear2 = DrivenHasBoth(c.rear2Axle);
    // A layout whose axles are unassigned drives nothing: its wheels roll.
    s32 layout = m_drivetrain.drivetrain;
    if ((layout == 1 && !front) || (layout == 2 && !rear) || ((layout == 3 || layout == 4) && !(front && rear)) ||
        (layout == 5 && !(rear && rear1)) || (layout == 6 && !(rear1 && rear2)) || layout < 0 || layout > 6)
        layout = 0;
    switch (layout) {
        case 1:
            TwoWheelLayout(c.frontAxle, h);
            break;
        case 2:
            TwoWheelLayout(c.rearAxle, h);
            break;
        case 3:
            FourWheelLayout(c.frontAxle, c.rearAxle, h);
            break;
        case 4:
            AwdLayout(h);
            break;
        case 5:
            FourWheelLayout(c.rearAxle, c.rear1Axle, h);
            break;
        case 6:
            FourWheelLayout(c.rear1Axle, c.rear2Axle, h);
            break;
        default:
            break;
    }
    // These four tests mirror the switch: an axle rolls free exactly when the chosen layout does
    // not drive it. A new layout must be added to both, or an axle is advanced twice or not at
    // all.
    if (layout != 1 && layout != 3 && layout != 4) FreeRollAxle(m_wheels, c.frontAxle, h);
    if (layout != 2 && layout != 3 && layout != 4 && layout != 5) FreeRollAxle(m_wheels, c.rearAxle, h);
    if (layout != 5 && layout != 6) FreeRollAxle(m_wheels, c.rear1Axle, h);
    if (layout != 6) FreeRollAxle(m_wheels, c.rear2Axle, h);
    for (PhysWheel& w : m_wheels) {
        if (!w.IsEnabled()) continue;
        const float alpha = w.m_drivetrainAngularAcceleration;
        const float limit = w.m_espSlipRatio * w.m_groundAngularVelocity;
        // The wheel must be both beyond the permitted multiple of the ground speed and still
        // accelerating away from rest; one that is already slowing is left alone.
        const bool spinning = (w.m_angularVelocity > 0.0f && alpha > 0.0f && w.m_angularVelocity > limit) ||
                              (w.m_angularVelocity < 0.0f && alpha < 0.0f && w.m_angularVelocity < limit);
        w.m_espTorque = 0.0f;
        if (w.m_espBleedFraction != 0.0f && spinning) {
            // Used as an angular acceleration: it comes off the acceleration directly and off the
            // speed times h. With alpha = 200, a fraction of 0.5 and a maximum of 80, it is 80,
            // which at h = 0.01 lowers the speed by 0.8 rad/s.
            w.m_espTorque = std::clamp(alpha * w.m_espBleedFraction, -w.m_espMaxForce, w.m_espMaxForce);
            w.m_angularVelocity -= w.m_espTorque * h;
            w.m_drivetrainAngularAcceleration -= w.m_espTorque;
        }
        w.m_measuredAngularAcceleration = (w.m_angularVelocity - w.m_previousAngularVelocity) / h;
    }
}

// Only the front axle (front-wheel drive) or the rear axle (any other
// layout) is driven; the other axle rolls free. Wheel A's inertia stands for
// both driven wheels and only 40 % of the clutch's torque reaches them. No
// brake power or ESP here.
void PhysCar::StepDrivetrainSimple(float dt) {
    const float h = std::max(dt, 1e-5f);
    CarEngine& e = m_engine;
    CarDrivetrain& d = m_drivetrain;
    const CarControls& c = m_controls;
    const bool frontDriven = d.drivetrain == 1;
    const AxlePair& driven = frontDriven ? c.frontAxle : c.rearAxle;
    FreeRollAxle(m_wheels, frontDriven ? c.rearAxle : c.frontAxle, h);
    // An unassigned driven axle drives nothing, as in the full layouts.
    if (!DrivenHasBoth(driven)) {
        FreeRollAxle(m_wheels, driven, h);
        return;
    }
    PhysWheel& a = m_wheels[driven.left];
    PhysWheel& b = m_wheels[driven.right];
    const float tau = LimitedSlipTorque(a, b, d.viscousCoefficient);
    // NetTorque adds to whatever it is given, so it gets a local here and the car's brakePower
    // keeps its value.
    float unusedBrakePower = 0.0f;
    const float na = NetTorque(a, tau, h, &unusedBrakePower);
    const float nb = NetTorque(b, -tau, h, &unusedBrakePower);
    const EngineSide s = EngineSideStep(false);
    const float ia = a.m_inertia;
    const float j = e.drivelineInertiaA + e.drivelineInertiaB + 2.0f * ia;
    const float o = na + nb;
    float r = 0.0f;
    if (!InGear(s)) {
        e.engineSpeed += h * s.torque / e.engineInertia;
        d.driveshaftSpeed += o / j * h;
    } else {
        const float k = s.ratio;
        const ClutchResult clutch = ClutchCoupling(s.capacity * h, s.torque * h, o * h / k, e.engineInertia,
                                                   j / (k * k), e.engineSpeed, d.driveshaftSpeed * k);
        // The reduced torque drives the shaft and enters the split below, while the engine takes
        // the clutch's full reaction.
        const float r0 = 0.4f * clutch.drivelineSide / h;
        e.engineSpeed += clutch.engineSide / e.engineInertia;
        d.driveshaftSpeed += r0 * k / j * h;
        r = r0 * k;
    }
    const float split = (o * j * 0.5f - (r - o) * ia) / (2.0f * ia + j);
    OpenSplit(a, b, na, nb, split, ia, d.driveshaftSpeed, h);
    a.m_angularVelocity = ClampSpeed(a.m_angularVelocity, kMaxWheelSpeed);
    b.m_angularVelocity = ClampSpeed(b.m_angularVelocity, kMaxWheelSpeed);
}

}  // namespace tavik
