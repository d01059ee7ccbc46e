#pragma once
// A car of the vehicle model set up from a VehicleConfig by the vehicle's own
// sequence, and its body driven over an analytic plane: the model integrates
// the body's velocities, this rig integrates the pose from them, casts the
// wheels' rays against the plane and hands the body back.
// Shared by the tests and the benchmarks; no gtest here.
#include <algorithm>
#include <cmath>

#include "vehicle/vd_vehicle.h"
#include "vehicle/vehicle_config.h"
#include "vehicle/model/car_manager.h"
#include "vehicle/model/phys_car.h"

namespace tavik::test {

// Applies `c` to the car as a vehicle does; returns the body's mass, inertia
// and centre of mass in `body` (the caller places it).
inline void ConfigureCar(PhysCar* car, const VehicleConfig& c, CarBodyState* body) {
    CarModelBody made;
    ConfigureCarModel(*car, c, made);
    *body = CarBodyState{};
    body->mass = c.bodyMass;
    std::copy(made.inertia, made.inertia + 6, body->inertia);
    body->centerOfMassLocal = made.centreOfMass;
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
