#pragma once
// One simulated car: a body with 8 embedded wheels, an engine, clutch and
// gearbox, a drivetrain and driver aids. The body's pose, mass and velocities
// come from the physics engine once per tick; the car integrates its own
// copy over sub-steps and hands the summed impulse back. Per tick, in order:
// SetBodyState and the inputs, the manager's Step, GetStepImpulse.
#include "vehicle/model/car_body.h"
#include "vehicle/model/car_powertrain.h"
#include "vehicle/model/phys_wheel.h"
#include "vehicle/model/vd_interfaces.h"

namespace tavik {

class PhysCar : public IVdCar {
public:
    PhysCar();

    // The phases of a tick, in the manager's order. Virtual so a test can
    // record them through the manager's car factory.
    virtual void PreStep(float dt, s32 substeps, const VdVec3& gravity);
    virtual void Integrate(float dt, s32 substeps);
    virtual void PostStep(float dt);
    // One hitch pass towards this car's link target, sub-step h.
    virtual void SolveHitch(float h);
    void RefreshWheelVisuals();

    PhysCar* LinkTarget() const { return m_link.target; }
    PhysCar* TowedBy() const { return m_towedBy; }
    const CarLink& Link() const { return m_link; }
    BodyRigidState& Body() { return m_body; }
    const BodyRigidState& Body() const { return m_body; }
    PhysWheel& Wheel(s32 i) { return m_wheels[i]; }
    CarEngine& Engine() { return m_engine; }

    // IVdCar: body, state and switches.
    float SetMassAndSize(float mass, float width, float height, float length, float inertia[6]) override;
    void SetMassBalance(float rightPercent, bool useWheelsRight, float upPercent, bool useWheelsUp,
                        float forwardPercent, const VdVec3* boxMin, const VdVec3* boxMax,
                        VdVec3* centerOfMass) override;
    IVdWheel* GetWheel(s32 index) override;
    void SetBodyState(const CarBodyState* state) override;
    void GetStepImpulse(VdVec3* linear, VdVec3* angular) const override;
    s32 GetImpulseLog(const VdVec3** impulses, const VdVec3** points) const override;
    void SetSubsteps(s32 n) override;
    s32 GetSubsteps() const override { return m_substeps; }
    IVdCar* SetLink(const CarLink* link) override;
    void SetEnabled(u8 enabled) override { m_enabled = enabled; }
    u8 IsEnabled() const override { return m_enabled; }
    void GetLinearVelocity(VdVec3* out) const override { *out = m_body.linearVelocity; }
    void GetAngularVelocity(VdVec3* out) const override { *out = m_body.angularVelocity; }
    float GetSpeedKmh() const override { return GetSpeed() * 3.6f; }
    float GetSpeedMph() const override { return GetSpeed() * 2.237f; }
    float GetSpeed() const override { return Length(m_body.linearVelocity); }
    float GetLongitudinalAcceleration() const override;
    float GetLateralAcceleration() const override;
    float GetVerticalAcceleration() const override;
    float GetYawAcceleration() const override { return m_yawAcceleration; }
    void SetGravityFactor(float v) override { m_gravityFactor = v; }
    float GetGravityFactor() const override { return m_gravityFactor; }
    void SetDrone(u8 drone, const float rotorAngles[4]) override;
    u8 IsDrone() const override { return m_drone; }
    void SetSimpleWheelMode(u8 v) override { m_simpleWheelMode = v ? 1 : 0; }
    bool IsSimpleWheelMode() const override { return m_simpleWheelMode == 1; }
    void SetSpeedKmh(float kmh) override;
    void GetState(CarState* state, CarSimTelemetry* telemetry) const override;
    bool SetState(const CarState* state) override;
    void AttachWheels(s32 count) override;

    // IVdCar: engine, clutch and gearbox (car_engine.cpp).
    void SetStarter(float v) override { m_engine.starter = v; }
    float GetStarter() const override { return m_engine.starter; }
    bool IsEngineRunning() const override { return m_engine.stalled == 0; }
    void SetEngineCutRpm(float v) override { m_engine.engineCutRPM = v; }
    float GetEngineCutRpm() const override { return m_engine.engineCutRPM; }
    void SetStarterMaxRpm(float v) override { m_engine.starterMaxRPM = v; }
    float GetStarterMaxRpm() const override { return m_engine.starterMaxRPM; }
    void SetThrottle(float v) override { m_engine.throttle = v; }
    float GetThrottle() const override { return m_engine.throttle; }
    void SetClutch(float v) override { m_engine.clutch = v; }
    float GetClutch() const override { return m_engine.clutch; }
    void SetAutoClutchRate(float v) override { m_engine.automaticClutch = v; }
    bool HasAutoClutch() const override { return m_engine.automaticClutch != 0.0f; }
    void SetClutchTorque(float v) override { m_engine.clutchTorque = v; }
    bool HasClutchTorque() const override { return m_engine.clutchTorque != 0.0f; }
    void SetGear(s32 gear) override;
    s32 GetGear() const override { return m_gearbox.gearIndex - 1; }
    s32 ShiftUp() override;
    s32 ShiftDown() override;
    bool IsShifting() const override { return m_gearbox.shiftTimer != 0.0f; }
    // Indices past the table and zero or non-finite ratios are refused.
    void SetGearRatio(s32 index, float ratio) override;
    float GetGearRatio(s32 index) const override;
    // Zero and non-finite values are refused; the previous one stays.
    void SetFinalDrive(float v) override;
    float GetFinalDrive() const override { return m_gearbox.finalDrive; }
    void SetTopGear(s32 n) override;
    s32 GetTopGear() const override { return m_gearbox.topGear; }
    void SetGearUpRpm(float v) override { m_gearbox.gearUpLimitRPM = v; }
    float GetGearUpRpm() const override { return m_gearbox.gearUpLimitRPM; }
    void SetGearDownRpm(float v) override { m_gearbox.gearDownLimitRPM = v; }
    float GetGearDownRpm() const override { return m_gearbox.gearDownLimitRPM; }
    void SetGearTargetRpm(float v) override { m_gearbox.gearChangeTargetRPM = v; }
    float GetGearTargetRpm() const override { return m_gearbox.gearChangeTargetRPM; }
    void SetManualShifting(s32 v) override;
    bool IsManualShifting() const override { return m_gearbox.manualShifting == 1; }
    void SetEngineRpm(float rpm) override;
    float GetEngineRpm() const override;
    float GetEngineLoad() const override;
    void SetIdleRpm(float v) override { m_engine.engineIdleRPM = v; }
    float GetIdleRpm() const override { return m_engine.engineIdleRPM; }
    void SetRevLimiter(float rpm, float penaltySeconds) override;
    float GetRevLimiterRpm() const override { return m_engine.engineRPMLimiter; }
    void SetMaxTurboPressure(float v) override { m_engine.maxTurboPressure = v; }
    void GetTurbo(float* max, float* pressure, float* deficit) const override;
    // A torque or rpm that is not positive and finite is refused.
    void SetPeakTorque(float torque, float rpm) override;
    void SetEngineBrakeRatio(float v) override { m_engine.engineBrakeTorqueRatio = v; }
    float GetEngineBrakeRatio() const override { return m_engine.engineBrakeTorqueRatio; }
    // Values that are not positive and finite are refused.
    void SetEngineInertiaRatio(float v) override;
    float GetEngineInertiaRatio() const override { return m_engine.engineInertiaRatio; }
    void SetTorqueSampleCount(s32 n) override;
    void SetTorqueSample(s32 index, float rpm, float torque) override;
    // Keeps the previous peak and inertias when the curve has no positive
    // peak at a positive rpm.
    void FinishTorqueCurve() override;
    float GetPeakTorque() const override { return m_engine.peakTorque; }
    float GetPeakTorqueRpm() const override { return m_engine.peakTorqueRpm; }
    float GetEngineTorque() const override { return m_engine.engineTorque; }
    float GetEnginePowerHp() const override;
    float GetFuelFactor() const override { return m_engine.fuelFactor; }
    void SetTorqueOverrideEnabled(s32 v) override { m_engine.torqueOverrideEnabled = v; }
    s32 GetTorqueOverrideEnabled() const override { return m_engine.torqueOverrideEnabled; }
    void SetTorqueOverride(float v) override { m_engine.torqueOverride = v; }
    s32 GetTorqueOverride() const override;

    // The engine's side of the drivetrain: the curve's torque at an rpm, the
    // net engine torque for it, and the gearbox ratio with the shift blend.
    float CurveTorque(float rpm) const;
    float EngineTorque(float rpm, float curveTorque) const;
    float CurrentGearRatio() const;
    // The gear index whose engine rpm lies nearest `targetRpm` (automatic
    // gearbox, target mode).
    s32 BestGearIndex(float targetRpm) const;
    // The fuel factor of a sub-step; the rev limiter overrides the traction
    // control restriction.
    float LimiterFuelFactor(float h, float restriction);
    // The traction control's fuel restriction for the sub-step (0 when off).
    float TractionControlRestriction(float h);

    // IVdCar: drivetrain (car_drivetrain.cpp).
    void SetViscousCoefficient(float v) override { m_drivetrain.viscousCoefficient = v; }
    float GetViscousCoefficient() const override { return m_drivetrain.viscousCoefficient; }
    void SetDrivetrain(s32 layout) override { m_drivetrain.drivetrain = layout; }
    s32 GetDrivetrain() const override { return m_drivetrain.drivetrain; }
    float GetBrakePower() const override { return m_drivetrain.brakePower; }
    float GetWheelPowerHp() const override;
    void StopDrivetrain() override;

    // IVdCar: axles, tyres, controls, aids and aerodynamics (car_aids.cpp).
    float GetAbsActiveWheels() const override { return m_absActiveWheels; }
    void SetSteering(float angle, float unused0, float unused1) override;
    float GetSteering() const override { return m_steerAngle; }
    void SetBrake(float v) override;
    float GetBrake() const override { return m_controls.brake; }
    void SetHandbrake(float v) override;
    float GetHandbrake() const override { return m_controls.handbrake; }
    // Axle pairs: wheel indices 0..7 or -1 for none. A pair naming one wheel
    // twice or an index outside the car is refused; the old pair stays.
    void SetFrontAxle(s32 left, s32 right) override;
    void GetFrontAxle(s32* left, s32* right) const override;
    void SetRearAxle(s32 left, s32 right) override;
    void GetRearAxle(s32* left, s32* right) const override;
    void SetRear1Axle(s32 left, s32 right) override;
    void GetRear1Axle(s32* left, s32* right) const override;
    void SetRear2Axle(s32 left, s32 right) override;
    void GetRear2Axle(s32* left, s32* right) const override;
    void SetFrontTyre(s32 type, float widthMm, float profilePercent) override;
    void SetRearTyre(s32 type, float widthMm, float profilePercent) override;
    void SetRear1Tyre(s32 type, float widthMm, float profilePercent) override;
    void SetRear2Tyre(s32 type, float widthMm, float profilePercent) override;
    s32 GetFrontTyreType() const override;
    s32 GetRearTyreType() const override;
    s32 GetRear1TyreType() const override;
    s32 GetRear2TyreType() const override;
    float GetFrontTyreProfile() const override;
    float GetRearTyreProfile() const override;
    float GetRear1TyreProfile() const override;
    float GetRear2TyreProfile() const override;
    float GetFrontTyreWidth() const override;
    float GetRearTyreWidth() const override;
    float GetRear1TyreWidth() const override;
    float GetRear2TyreWidth() const override;
    float GetFrontAligningTorque() const override;
    float GetRearAligningTorque() const override;
    void SetFrontAntiRoll(float v) override { m_controls.frontAntiRoll = v; }
    float GetFrontAntiRoll() const override { return m_controls.frontAntiRoll; }
    void SetRearAntiRoll(float v) override { m_controls.rearAntiRoll = v; }
    float GetRearAntiRoll() const override { return m_controls.rearAntiRoll; }
    void SetFrontSuspensionType(s32 v) override { m_controls.frontSuspensionType = v; }
    s32 GetFrontSuspensionType() const override { return m_controls.frontSuspensionType; }
    void SetRearSuspensionType(s32 v) override { m_controls.rearSuspensionType = v; }
    s32 GetRearSuspensionType() const override { return m_controls.rearSuspensionType; }
    void SetAckermann(float v) override { m_controls.ackerman = v; }
    float GetAckermann() const override { return m_controls.ackerman; }
    void SetAbs(s32 v) override { m_controls.abs = v; }
    s32 GetAbs() const override { return m_controls.abs; }
    void SetBrakeTorque(float v) override { m_controls.brakeTorque = v; }
    float GetBrakeTorque() const override { return m_controls.brakeTorque; }
    void SetBrakeFrontBalance(float v) override { m_controls.brakeFrontBalance = v; }
    float GetBrakeFrontBalance() const override { return m_controls.brakeFrontBalance; }
    void SetTractionControl(s32 v) override { m_controls.tractionControl = v; }
    s32 GetTractionControl() const override { return m_controls.tractionControl; }
    void SetTractionControlParams(float slipThreshold, float slipScale, float maxFuelRestriction,
                                  float kmhThreshold) override;
    void SetAeroCx(float v) override { m_controls.aeroCx = v; }
    float GetAeroCx() const override { return m_controls.aeroCx; }
    void SetAeroSx(float v) override { m_controls.aeroSx = v; }
    float GetAeroSx() const override { return m_controls.aeroSx; }
    void SetFrontDownforce(float v) override { m_controls.aeroFrontDownforce = v; }
    float GetFrontDownforce() const override { return m_controls.aeroFrontDownforce; }
    void SetRearDownforce(float v) override { m_controls.aeroRearDownforce = v; }
    float GetRearDownforce() const override { return m_controls.aeroRearDownforce; }
    void SetDownforceSpeedLimit(float kmh) override { m_controls.aeroDownforceKmhLimit = kmh; }

protected:
    ~PhysCar() override;

private:
    // Engine and gearbox steps (car_engine.cpp).
    void BuildDefaultTorqueCurve();
    void UpdateTurbo(float dt);
    void EnginePostStep(float dt);
    // Drivetrain step and its layouts (car_drivetrain.cpp).
    struct EngineSide {
        float curve = 0.0f, torque = 0.0f, capacity = 0.0f, ratio = 0.0f;
    };
    void DrivetrainStep(float h);
    EngineSide EngineSideStep(bool awdLoad);
    bool InGear(const EngineSide& s) const;
    float CoupleShaft(const EngineSide& s, float load, float inertia, float* shaft, float h);
    void FreeEngine(const EngineSide& s, float shaftTorque, float inertia, float* shaft, float h);
    void SmoothTorques(const EngineSide& s, float wheelTorque, float difference);
    void TwoWheelLayout(const AxlePair& axle, float h);
    void FourWheelLayout(const AxlePair& first, const AxlePair& second, float h);
    void AwdLayout(float h);
    // The simple wheel mode's one driven axle with an open differential.
    void StepDrivetrainSimple(float dt);
    // Aids, axles and aerodynamics (car_aids.cpp).
    void ComputeAeroImpulses(float dt, s32 substeps);
    void ApplyRigidAxleCamber(const AxlePair& axle);
    void ApplyAntiRollBars();
    // Sets the wheel's brake torque for the sub-step; true when ABS released it.
    bool ApplyBrakes(s32 wheel, float h);
    void SetAxle(AxlePair* axle, s32 left, s32 right);
    // The axle's wheel when its index is in range, else null.
    PhysWheel* AxleWheel(s32 index);
    void SetAxleBrake(const AxlePair& axle, float torque);
    void SetAxleHandbrake(const AxlePair& axle, float torque);
    void SetAxleTyre(const AxlePair& axle, s32 type, float widthMm, float profilePercent);
    const TyreModel* AxleTyre(const AxlePair& axle) const;
    float AxleAligningTorque(const AxlePair& axle) const;

    bool WheelExtent(VdVec3 axis, float* lo, float* hi) const;
    float MeanEnabledWheelSpeed() const;
    void ClearLinkTarget();

    float m_droneRotorAngles[4] = {};
    BodyRigidState m_body;
    CarLink m_link;
    PhysCar* m_towedBy = nullptr;
    PhysWheel m_wheels[kCarWheelCount];
    s32 m_wheelContactLatch[kCarWheelCount] = {};
    s32 m_wheelContactSubsteps[kCarWheelCount] = {};
    s32 m_wheelCount = kCarWheelCount;
    VdVec3 m_aeroImpulsePerSubstep, m_pitchImpulsePerSubstep, m_gravityImpulsePerSubstep, m_stepGravity;
    float m_preStepRpm = 0.0f;
    float m_speed = 0.0f;
    u8 m_enabled = 1;
    u8 m_drone = 0;
    float m_absActiveWheels = 0.0f;
    CarEngine m_engine;
    CarGearbox m_gearbox;
    CarDrivetrain m_drivetrain;
    CarControls m_controls;
    float m_previousSteerAngle[kCarWheelCount] = {};
    float m_steerAngle = 0.0f;
    s32 m_substeps = 10;
    s32 m_simpleWheelMode = 0;
    float m_yawRate = 0.0f, m_yawAcceleration = 0.0f;
    float m_gravityFactor = 1.0f;
    float m_tickFuelFactor = 1.0f;
};

// Inline: the wheels' sub-steps call these several times each.
inline VdVec3 PhysWheel::BodyVelocityAt(VdVec3 p) const { return m_car ? m_car->Body().VelocityAt(p) : VdVec3{}; }

inline void PhysWheel::ApplyImpulse(VdVec3 point, VdVec3 impulse) {
    if (m_car) m_car->Body().AddImpulseAtPoint(point, impulse);
}

}  // namespace tavik
