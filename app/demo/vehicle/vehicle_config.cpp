/*
 * Builds the tuning record a new car starts from and registers the tuning types with the
 * reflection system. The function zeroes a whole record, fills it group by group and returns it by
 * value, so calls share no state. Counts such as numAxles and numGears are set before the loops
 * that run on them. Members it does not assign, among them the collision box and the joystick and
 * force feedback settings, stay zero.
 */
#include "vehicle/vehicle_config.h"

namespace tavik {

VehicleConfig DefaultVehicleConfig() {
    // Value-initialised: every byte not written below, padding included, is 0.
    VehicleConfig c{};
    c.bodyMass = 1100.0f;
    c.bodySize = {2.27f, 0.6575f, 4.0665f, 0.0f};
    c.bodyBalance = {0.50f, 0.220f, 0.53f, 0.0f};
    c.numAxles = 2;
    // Both axles get the same values. The loop stops at numAxles, so the Rear1 and Rear2 slots
    // stay zero.
    for (u32 i = 0; i < c.numAxles; ++i) {
        AxleConfig& a = c.axles[i];
        a.tyreType = Tyre::Sport;
        a.tyreProfile = 0.45f;
        a.tyreWidth = 0.225f;
        a.tyreRadius = 0.5f;
        a.tyreMass = 20.0f;
        a.tyrePressure = 200000.0f;
        a.frictionMultiplier = 1.0f;
        a.rimStiffness = 0.0f;
        a.normalForceLimit = 20000.0f;
        a.tyreDampForceLimit = 2000.0f;
        a.suspension = Suspension::McFerson;
        a.stabilizerSpringCoefficient = 20000.0f;
        a.maxSpringLength = 0.2f;
        a.springCoefficient = 10000.0f;
        a.slowBump = 2000.0f;
        a.fastBump = 1000.0f;
        a.slowRebound = 4000.0f;
        a.fastRebound = 2000.0f;
        a.magLevRange = 1.0f;
        a.magLevFade = 1.0f;
        a.magLevForce = 0.0f;
        a.magLevTouchMultiplier = 1.0f;
    }
    // Each pair mirrors its x. Wheels 0 and 1 are the front axle, 2 and 3 the rear, 1.4955 +
    // 1.7331 = 3.2286 m apart in z; slots 4 to 7 stay zero.
    c.wheelTopPositions[0] = {0.9345f, -0.1747f, 1.4955f, 0.0f};
    c.wheelTopPositions[1] = {-0.9345f, -0.1747f, 1.4955f, 0.0f};
    c.wheelTopPositions[2] = {0.9769f, -0.1305f, -1.7331f, 0.0f};
    c.wheelTopPositions[3] = {-0.9769f, -0.1305f, -1.7331f, 0.0f};

    c.maxSteering = 45.0f;
    c.maxAuxSteering = 0.0f;
    c.steerAssist = 1.0f;
    c.auxSteerAssist = 1.0f;
    c.steerSpeed = 1.0f;
    c.auxSteerSpeed = 1.0f;
    c.physicalWheelRange = 900.0f;

    c.engineCutRPM = 300.0f;
    c.engineIdleRPM = 500.0f;
    c.engineRPMLimiter = 8000.0f;
    c.engineRPMLimiterPenalty = 0.02f;
    c.starterMaxRPM = 800.0f;
    c.engineBrakeTorqueRatio = 0.07f;
    c.engineInertiaRatio = 1.0f;
    // Must match the number of torqueCurve entries written below, which run in rising rpm.
    c.numTorqueSamples = 4;
    // The second torque is the float just above 222, as the tuning has it.
    c.torqueCurve[0] = {1000.0f, 129.5f};
    c.torqueCurve[1] = {2000.0f, 222.00002f};
    c.torqueCurve[2] = {4000.0f, 370.0f};
    c.torqueCurve[3] = {8000.0f, 259.0f};
    c.maxTurboPressure = 0.0f;
    c.clutchTorque = 555.0f;

    // The copy loop reads one ratio per gear, so this may not exceed the seven listed. Slot 0 is
    // reverse, which makes 5.2 first gear: 5.2 * 5.42 = 28.184 with the final drive.
    c.numGears = 7;
    c.drivetrain = Drivetrain::GearFWD;
    const float ratios[] = {3.9f, 5.2f, 3.9f, 2.6f, 1.3f, 0.91f, 0.65f};
    for (u32 i = 0; i < c.numGears; ++i) c.gearRatios[i] = ratios[i];
    c.finalDrive = 5.42f;
    c.automaticShifting = true;
    c.gearUpLimitRPM = 3500.0f;
    c.gearDownLimitRPM = 2000.0f;
    c.gearChangeTargetRPM = 3000.0f;
    c.automaticClutch = 6.0f;

    c.brakeTorque = 2000.0f;
    c.brakeFrontBalance = 0.6f;
    c.viscousDifferentialCoefficient = 10.0f;
    c.ackerman = 0.0f;
    c.tcSlipThreshold = 1.2f;
    c.tcSlipScale = 0.5f;
    c.tcMaxFuelRestriction = 0.3f;
    c.tcKmhThreshold = 1.0f;
    c.abs = true;
    c.absThreshold = 0.5f;
    c.tractionControl = false;
    c.drone = false;

    c.aeroCx = 0.35f;
    c.aeroSx = 2.2f;
    c.aeroFrontDownforce = 0.0f;
    c.aeroRearDownforce = 0.0f;
    c.aeroDownforceKmhLimit = 9000.0f;
    return c;
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::Tyre::Type);
tqREGISTER_TYPE(tavik::Suspension::Type);
tqREGISTER_TYPE(tavik::Drivetrain::Type);
tqREGISTER_TYPE(tavik::AxleName);
tqREGISTER_TYPE(tavik::TorqueSample);
tqREGISTER_TYPE(tavik::VehicleCollision);
tqREGISTER_TYPE(tavik::AxleConfig);
tqREGISTER_TYPE(tavik::VehicleConfig);
tqREGISTER_TYPE(tavik::VehicleControl);
