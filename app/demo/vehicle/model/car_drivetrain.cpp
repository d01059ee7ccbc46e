// The drivetrain of a car: engine torque through clutch, gearbox and
// differentials to the driven wheels, and the brakes on every wheel. The
// per-sub-step integration of the wheel spin grows in DrivetrainStep.
#include "vehicle/model/phys_car.h"

namespace tavik {

float PhysCar::GetWheelPowerHp() const {
    float sum = 0.0f;
    for (const PhysWheel& w : m_wheels)
        if (w.IsEnabled()) sum += w.m_longitudinalForce * w.m_radius * w.m_angularVelocity;
    return 0.0013596f * sum;
}

void PhysCar::StopDrivetrain() {
    m_drivetrain.driveshaftSpeed = m_drivetrain.frontDriveSpeed = m_drivetrain.rearDriveSpeed = 0.0f;
    m_drivetrain.centerViscousTorque = m_drivetrain.frontViscousTorque = m_drivetrain.rearViscousTorque = 0.0f;
    for (PhysWheel& w : m_wheels) {
        w.m_angularVelocity = w.m_previousAngularVelocity = 0.0f;
        w.m_measuredAngularAcceleration = w.m_drivetrainAngularAcceleration = 0.0f;
        w.m_smoothedLongitudinalSkid = w.m_smoothedLateralSkid = 0.0f;
    }
}

void PhysCar::DrivetrainStep(float) {}

}  // namespace tavik
