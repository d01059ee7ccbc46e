#pragma once
// A hash of a car's full-precision state: the rigid body's pose and
// velocities as the physics layer keeps them, the car model's saved state
// and internals, and every enabled wheel's state. Bits, not values: -0 and
// +0 differ, and so does any rounding a change brings.
#include <btBulletDynamicsCommon.h>

#include <cstring>

#include "physx/px_actor.h"
#include "tavik/phys/physics_actor.h"
#include "vehicle/model/car_body.h"
#include "vehicle/model/vd_interfaces.h"
#include "vehicle/vd_vehicle.h"

namespace tavik::test {

// FNV-1a over bytes, 64 bits.
struct Fingerprint {
    u64 value = 0xcbf29ce484222325ull;

    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) value = (value ^ b[i]) * 0x100000001b3ull;
    }
    template <class T>
    void Add(const T& v) {
        Bytes(&v, sizeof(v));
    }
    void Add(const VdVec3& v) {
        Add(v.x);
        Add(v.y);
        Add(v.z);
    }
    void Add(const btVector3& v) {
        Add(v.x());
        Add(v.y());
        Add(v.z());
    }
};

// The car model's part: saved state, telemetry, impulses, engine and every
// enabled wheel.
inline void AddCarModel(Fingerprint& f, IVdCar& car) {
    // Zeroed first: the records' unused wheels and padding hash as zeros.
    CarState state;
    CarSimTelemetry telemetry;
    std::memset(static_cast<void*>(&state), 0, sizeof(state));
    std::memset(static_cast<void*>(&telemetry), 0, sizeof(telemetry));
    car.GetState(&state, &telemetry);
    f.Add(state);
    f.Add(telemetry);
    VdVec3 linear, angular;
    car.GetStepImpulse(&linear, &angular);
    f.Add(linear);
    f.Add(angular);
    car.GetLinearVelocity(&linear);
    car.GetAngularVelocity(&angular);
    f.Add(linear);
    f.Add(angular);
    f.Add(car.GetEngineRpm());
    f.Add(car.GetGear());
    f.Add(car.GetThrottle());
    f.Add(car.GetClutch());
    f.Add(car.GetSteering());
    f.Add(car.GetFuelFactor());
    f.Add(car.GetEngineTorque());
    f.Add(car.GetAbsActiveWheels());
    f.Add(car.GetLongitudinalAcceleration());
    f.Add(car.GetLateralAcceleration());
    f.Add(car.GetVerticalAcceleration());
    f.Add(car.GetYawAcceleration());
    float turbo[3];
    car.GetTurbo(&turbo[0], &turbo[1], &turbo[2]);
    f.Add(turbo);
    for (s32 i = 0; i < kCarWheelCount; ++i) {
        IVdWheel* w = car.GetWheel(i);
        if (!w || !w->IsEnabled()) continue;
        f.Add(i);
        VdMat4 display;
        w->GetDisplayMatrix(&display);
        f.Add(display);
        f.Add(w->GetSpinAngle());
        f.Add(w->GetAngularVelocity());
        f.Add(w->GetGroundAngularVelocity());
        f.Add(w->GetLoadedRadius());
        f.Add(w->GetLateralSkid());
        f.Add(w->GetLongitudinalSkid());
        f.Add(w->GetPeakSlipAngle());
        f.Add(w->GetPeakSlipRatio());
        f.Add(w->GetNormalizedLatSlip());
        f.Add(w->GetNormalizedLongSlip());
        f.Add(w->IsInContact());
        f.Add(w->IsLowSpeedMode());
        f.Add(w->GetAligningSum());
        f.Add(w->GetSteeringLoadSum());
        VdVec3 v;
        w->GetSlipVelocity(&v);
        f.Add(v);
        w->GetLongitudinalForceSum(&v);
        f.Add(v);
        w->GetLateralForceSum(&v);
        f.Add(v);
        w->GetNormalForceSum(&v);
        f.Add(v);
        VdVec3 a, b, c, d;
        if (w->GetRawSkidLine(&a, &b, &c, &d)) {
            f.Add(a);
            f.Add(b);
            f.Add(c);
            f.Add(d);
        }
        if (w->GetSuspensionRay(&a, &b)) {
            f.Add(a);
            f.Add(b);
        }
    }
}

// The rigid body's part, as Bullet keeps it and as the kit hands it out.
inline void AddBody(Fingerprint& f, const PhysicsDynamicActor& actor) {
    const physx::PxRigidActor* kit = actor.KitActor();
    if (!kit) return;
    const physx::PxTransform pose = kit->getGlobalPose();
    f.Add(pose.q.x), f.Add(pose.q.y), f.Add(pose.q.z), f.Add(pose.q.w);
    f.Add(pose.p.x), f.Add(pose.p.y), f.Add(pose.p.z);
    if (const btRigidBody* body = kit->m_body) {
        const btTransform& t = body->getWorldTransform();
        for (int r = 0; r < 3; ++r) f.Add(t.getBasis()[r]);
        f.Add(t.getOrigin());
        f.Add(body->getLinearVelocity());
        f.Add(body->getAngularVelocity());
    }
}

}  // namespace tavik::test
