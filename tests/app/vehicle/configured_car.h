#pragma once
// A car of the vehicle model set up from a VehicleConfig, as the vehicle
// system applies one, and its body driven over an analytic plane: the
// model integrates the body's velocities, this rig integrates the pose from
// them, casts the wheels' rays against the plane and hands the body back.
// Shared by the tests and the benchmarks; no gtest here.
#include <cmath>

#include "vehicle/vehicle_config.h"
#include "vehicle/model/car_manager.h"
#include "vehicle/model/phys_car.h"

namespace tavik::test {

// Applies `c` to the car; returns the body's mass, inertia and centre of
// mass in `body` (the caller places it).
inline void ConfigureCar(PhysCar* car, const VehicleConfig& c, CarBodyState* body) {
    const u32 axles = c.numAxles <= VehicleConfig::MAX_AXLES ? c.numAxles : 0;
    if (axles >= 4) car->SetRear2Axle(6, 7);
    if (axles >= 3) car->SetRear1Axle(4, 5);
    if (axles >= 2) car->SetRearAxle(2, 3);
    if (axles >= 1) car->SetFrontAxle(0, 1);
    for (s32 i = 0; i < kCarWheelCount; ++i) {
        IVdWheel* w = car->GetWheel(i);
        if (static_cast<u32>(i) >= 2 * axles) {
            w->SetEnabled(false);
            continue;
        }
        const AxleConfig& a = c.axles[i / 2];
        const TVec4<float>& top = c.wheelTopPositions[i];
        w->SetEnabled(true);
        w->SetMountPosition({top.x, top.y, top.z});
        w->SetRadius(a.tyreRadius);
        w->SetMass(a.tyreMass);
        w->SetTyrePressure(a.tyrePressure);
        w->SetRollFrictionAdd(a.rollFrictionAdd);
        w->SetFriction(a.frictionMultiplier, a.noTCForwardsFricMult, a.noTCSidewaysFricMult);
        w->SetToeIn(a.toeIn);
        w->SetCamber(a.camber);
        w->SetSuspensionCamber(a.suspensionCamberTop, a.suspensionCamberBottom);
        w->SetCaster(a.caster);
        w->SetSpringCoefficient(a.springCoefficient);
        w->SetMaxSpringLength(a.maxSpringLength);
        w->SetSlowBump(a.slowBump);
        w->SetFastBump(a.fastBump);
        w->SetSlowRebound(a.slowRebound);
        w->SetFastRebound(a.fastRebound);
        w->SetSidewall(a.tyreWidth * a.tyreProfile);
        w->SetEsp(a.espSlipRatio, a.espBleedFraction, a.espMaxForce);
        w->SetForceLimits(a.normalForceLimit, a.tyreDampForceLimit);
    }
    for (u32 j = 0; j < axles; ++j) {
        const AxleConfig& a = c.axles[j];
        const float width = a.tyreWidth * 1000.0f, profile = a.tyreProfile * 100.0f;
        if (j == 0) car->SetFrontTyre(a.tyreType, width, profile);
        if (j == 1) car->SetRearTyre(a.tyreType, width, profile);
        if (j == 2) car->SetRear1Tyre(a.tyreType, width, profile);
        if (j == 3) car->SetRear2Tyre(a.tyreType, width, profile);
    }
    if (axles >= 1) {
        car->SetFrontAntiRoll(c.axles[0].stabilizerSpringCoefficient);
        car->SetFrontSuspensionType(c.axles[0].suspension);
    }
    if (axles >= 2) {
        car->SetRearAntiRoll(c.axles[1].stabilizerSpringCoefficient);
        car->SetRearSuspensionType(c.axles[1].suspension);
    }
    car->SetEngineCutRpm(c.engineCutRPM);
    car->SetIdleRpm(c.engineIdleRPM);
    car->SetRevLimiter(c.engineRPMLimiter, c.engineRPMLimiterPenalty);
    car->SetStarterMaxRpm(c.starterMaxRPM);
    car->SetEngineBrakeRatio(c.engineBrakeTorqueRatio);
    car->SetEngineInertiaRatio(c.engineInertiaRatio);
    car->SetMaxTurboPressure(c.maxTurboPressure);
    car->SetClutchTorque(c.clutchTorque);
    car->SetTractionControlParams(c.tcSlipThreshold, c.tcSlipScale, c.tcMaxFuelRestriction, c.tcKmhThreshold);
    const u32 samples = c.numTorqueSamples < VehicleConfig::MAX_TORQUE_SAMPLES ? c.numTorqueSamples : 0;
    car->SetTorqueSampleCount(static_cast<s32>(samples));
    for (u32 k = 0; k < samples; ++k)
        car->SetTorqueSample(static_cast<s32>(k), c.torqueCurve[k].rpm, c.torqueCurve[k].torque);
    car->FinishTorqueCurve();
    car->SetDrivetrain(c.drivetrain);
    car->SetFinalDrive(c.finalDrive);
    const u32 gears = c.numGears < VehicleConfig::MAX_GEARS ? c.numGears : 0;
    car->SetTopGear(static_cast<s32>(gears) - 1);
    for (u32 k = 0; k < gears; ++k) car->SetGearRatio(static_cast<s32>(k), c.gearRatios[k]);
    car->SetManualShifting(c.automaticShifting ? 0 : 1);
    car->SetGearUpRpm(c.gearUpLimitRPM);
    car->SetGearDownRpm(c.gearDownLimitRPM);
    car->SetGearTargetRpm(c.gearChangeTargetRPM);
    car->SetBrakeTorque(c.brakeTorque);
    car->SetBrakeFrontBalance(c.brakeFrontBalance);
    car->SetViscousCoefficient(c.viscousDifferentialCoefficient);
    car->SetAckermann(c.ackerman);
    car->SetAeroCx(c.aeroCx);
    car->SetAeroSx(c.aeroSx);
    car->SetFrontDownforce(c.aeroFrontDownforce);
    car->SetRearDownforce(c.aeroRearDownforce);
    car->SetDownforceSpeedLimit(c.aeroDownforceKmhLimit);
    car->SetAbs(c.abs ? 1 : 0);
    car->SetTractionControl(c.tractionControl ? 1 : 0);
    car->SetAutoClutchRate(c.automaticClutch);

    const TVec4<float>& size = c.bodySize;
    *body = CarBodyState{};
    body->mass = c.bodyMass;
    car->SetMassAndSize(c.bodyMass, size.x, size.y, size.z, body->inertia);
    // The balance as right, up and forward shares of the body box.
    const VdVec3 boxMin{-0.5f * size.x, 0.0f, -0.5f * size.z}, boxMax{0.5f * size.x, size.y, 0.5f * size.z};
    car->SetMassBalance(c.bodyBalance.x * 100.0f, false, c.bodyBalance.y * 100.0f, false, c.bodyBalance.z * 100.0f,
                        &boxMin, &boxMax, &body->centerOfMassLocal);
    car->SetGear(1);
}

// A new car of `config` in `manager`, its body at rest in `pose`; the
// caller holds the returned reference besides the manager's.
inline PhysCar* AddConfiguredCar(CarManager* manager, const VehicleConfig& config, bool simpleWheels,
                                 const VdMat4& pose) {
    PhysCar* car = static_cast<PhysCar*>(manager->CreateCar());
    car->SetSimpleWheelMode(simpleWheels ? 1 : 0);
    CarBodyState body;
    ConfigureCar(car, config, &body);
    body.transform = pose;
    car->SetBodyState(&body);
    manager->AddCar(car);
    return car;
}

// The ground plane {p : normal · p = offset}, the car's body moved over it
// tick by tick.
class PlaneRig {
public:
    PlaneRig(CarManager* manager, PhysCar* car, VdVec3 normal, float offset)
        : m_manager(manager), m_car(car), m_normal(normal), m_offset(offset) {}

    // Each enabled wheel's ray against the plane.
    void CastRays() {
        for (s32 i = 0; i < kCarWheelCount; ++i) {
            IVdWheel* w = m_car->GetWheel(i);
            VdVec3 start, end;
            if (!w->GetSuspensionRay(&start, &end)) continue;
            const VdVec3 d = end - start;
            const float along = Dot(m_normal, d);
            const float t = along != 0.0f ? (m_offset - Dot(m_normal, start)) / along : -1.0f;
            if (t < 0.0f || t > 1.0f) continue;
            WheelRayHit hit;
            hit.point = start + d * t;
            hit.normal = m_normal;
            w->SetRayHit(false, &hit);
            // The scene measures the body's velocity at the contact.
            w->SetMeasuredContactVelocity(m_car->Body().VelocityAt(hit.point));
        }
    }

    // One tick: rays, the model's step, then the pose moved by the body's
    // new velocities: the axes turned by ω·dt (first order, made orthonormal
    // again) about the centre of mass, which moves by v·dt.
    void Tick(float dt) {
        CastRays();
        m_manager->Step(dt);
        const BodyRigidState& b = m_car->Body();
        CarBodyState s{};
        s.mass = b.mass;
        for (s32 i = 0; i < 6; ++i) s.inertia[i] = b.inertia[i];
        s.centerOfMassLocal = b.centerOfMassLocal;
        s.linearVelocity = b.linearVelocity;
        s.angularVelocity = b.angularVelocity;
        const auto turned = [&](s32 row) {
            return b.transform.Row(row) + Cross(b.angularVelocity, b.transform.Row(row)) * dt;
        };
        const VdVec3 x = NormalizeOrKeep(turned(0));
        const VdVec3 y = NormalizeOrKeep(turned(1) - x * Dot(x, turned(1)));
        s.transform.SetRow(0, x);
        s.transform.SetRow(1, y);
        s.transform.SetRow(2, Cross(x, y));
        const VdVec3 com = b.centerOfMassWorld + b.linearVelocity * dt;
        s.transform.SetRow(3, com - TransformDirection(b.centerOfMassLocal, s.transform));
        m_car->SetBodyState(&s);
    }

private:
    CarManager* m_manager;
    PhysCar* m_car;
    VdVec3 m_normal;
    float m_offset;
};

}  // namespace tavik::test
