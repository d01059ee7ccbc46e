#pragma once
// One wheel of a car of the vehicle model: an unsprung mass on a one-axis
// suspension, a tyre with vertical and horizontal compliance, and the link
// between the car's body and the ground. The car owns it (no reference
// count) and runs its steps; the ground comes in as a ray result between
// vehicle steps. Not safe for concurrent use.
#include "vehicle/model/tyre_model.h"
#include "vehicle/model/vd_interfaces.h"

namespace tavik {

class PhysCar;

// A tyre impulse beyond this squared length is dropped for the sub-step.
constexpr float kMaxWheelImpulseSquared = 1e12f;

class PhysWheel final : public IVdWheel {
public:
    PhysWheel();
    PhysWheel(const PhysWheel&) = delete;
    PhysWheel& operator=(const PhysWheel&) = delete;

    // IVdWheel
    void SetEnabled(bool enabled) override { m_enabled = enabled ? 1 : 0; }
    bool IsEnabled() const override { return m_enabled != 0; }
    void SetFriction(float frictionMultiplier, float noTCForwards, float noTCSideways) override;
    float GetFrictionMultiplier() const override { return m_tyre.frictionMultiplier; }
    void GetNoTCFrictionMultipliers(float* forwards, float* sideways) const override;
    void SetRollFrictionAdd(float v) override { m_rollFrictionAdd = v; }
    float GetRollFrictionAdd() const override { return m_rollFrictionAdd; }
    void SetForceScales(float longitudinal, float lateral, float rolling) override;
    void SetToeIn(float degrees) override { m_toeIn = degrees; }
    float GetToeIn() const override { return m_toeIn; }
    void SetSuspensionCamber(float topDegrees, float bottomDegrees) override;
    void SetCamber(float degrees) override { m_camber = degrees; }
    float GetCamber() const override { return m_camber; }
    void SetCaster(float degrees) override { m_caster = degrees; }
    float GetCaster() const override { return m_caster; }
    void SetSteerAngleAdd(float degrees) override { m_steerAngleAdd = degrees; }
    float GetSteerAngleAdd() const override { return m_steerAngleAdd; }
    void SetMountPosition(const VdVec3& p) override { m_mountPosition = p; }
    void GetMountPosition(VdVec3* p) const override { *p = m_mountPosition; }
    float SetRadius(float r) override;
    float GetRadius() const override { return m_radius; }
    float GetLoadedRadius() const override { return m_loadedRadius; }
    void SetWidth(float w) override;
    float GetWidth() const override { return m_width; }
    // Refuses a mass that is not positive and finite (it divides the forces).
    bool SetMass(float m) override;
    float GetMass() const override { return m_mass; }
    void SetTyrePressure(float pascals) override { m_tyrePressure = m_effectivePressure = pascals; }
    float GetTyrePressure() const override { return m_tyrePressure; }
    void SetSpinAngle(float radians) override { m_spinAngle = radians; }
    float GetSpinAngle() const override { return m_spinAngle; }
    // Refuses a travel that is not positive and finite (the camber divides by it).
    bool SetMaxSpringLength(float v) override;
    float GetMaxSpringLength() const override { return m_maxSpringLength; }
    void SetSpringCoefficient(float v) override { m_springCoefficient = v; }
    float GetSpringCoefficient() const override { return m_springCoefficient; }
    void SetSpareValue(float v) override { m_spareValue = v; }
    float GetSpareValue() const override { return m_spareValue; }
    void SetSlowBump(float v) override { m_slowBump = v; }
    void SetFastBump(float v) override { m_fastBump = v; }
    void SetSlowRebound(float v) override { m_slowRebound = v; }
    void SetFastRebound(float v) override { m_fastRebound = v; }
    void SetSidewall(float v) override { m_sidewall = v; }
    float GetSlowBump() const override { return m_slowBump; }
    float GetFastBump() const override { return m_fastBump; }
    float GetSlowRebound() const override { return m_slowRebound; }
    float GetFastRebound() const override { return m_fastRebound; }
    float GetSidewall() const override { return m_sidewall; }
    void SetMirrorDisplay(bool mirror) override { m_mirrorDisplay = mirror ? 1 : 0; }
    bool GetMirrorDisplay() const override { return m_mirrorDisplay != 0; }
    void GetDisplayMatrix(VdMat4* out) const override { *out = m_displayFrame; }
    void GetDisplayPose(float quaternion[4], VdVec3* position) const override;
    float GetAngularVelocity() const override { return m_angularVelocity; }
    float GetGroundAngularVelocity() const override { return m_groundAngularVelocity; }
    float GetSkidLevel() const override;
    float GetLateralSkid() const override { return m_smoothedLateralSkid; }
    float GetLongitudinalSkid() const override { return m_smoothedLongitudinalSkid; }
    bool IsSkidding() const override;
    void GetSlipVelocity(VdVec3* out) const override { *out = m_slipVelocity; }
    bool IsLowSpeedMode() const override { return m_lowSpeedMode != 0; }
    float GetPeakSlipAngle() const override { return m_tyre.peakSlipAngle; }
    float GetPeakSlipRatio() const override { return m_tyre.peakSlipRatio; }
    float GetNormalizedLatSlip() const override { return m_normalizedLatSlip; }
    float GetNormalizedLongSlip() const override { return m_normalizedLongSlip; }
    bool IsInContact() const override { return m_inContact != 0; }
    bool GetSkidLine(VdVec3* left, VdVec3* right, VdVec3* wheelBottom, VdVec3* normal) override;
    bool GetRawSkidLine(VdVec3* left, VdVec3* right, VdVec3* hitPoint, VdVec3* hitNormal) override;
    IVdMaterial* GetSurface() const override { return m_surface; }
    float GetAligningSum() const override { return m_aligningSum; }
    float GetSteeringLoadSum() const override { return m_steeringLoadSum; }
    void GetLongitudinalForceSum(VdVec3* out) const override { *out = m_longitudinalForceSum; }
    void GetLateralForceSum(VdVec3* out) const override { *out = m_lateralForceSum; }
    void GetNormalForceSum(VdVec3* out) const override { *out = m_normalForceSum; }
    bool GetSuspensionRay(VdVec3* start, VdVec3* end) override;
    void SetRayHit(bool noHit, const WheelRayHit* hit) override;
    bool GetHitUserValue(s32* out) const override;
    void SetMeasuredContactVelocity(const VdVec3& v) override { m_measuredContactVelocity = v; }
    void SetExtraDownForce(float f) override { m_extraDownForce = f; }
    void SetEsp(float slipRatio, float bleedFraction, float maxForce) override;
    void SetForceLimits(float normalForceLimit, float tyreDampForceLimit) override;
    void SetSteerAngle(float radians) override;
    float GetSteerAngle() const override { return m_steerAngle; }
    void SetSpareRange(float a, float b) override;
    void SetBrakeTorque(float t) override { m_brakeTorqueRequest = t; }
    void SetHandbrakeTorque(float t) override { m_handbrakeTorque = t; }
    void SetSpareFlag(s32 v) override { m_spareFlag = v; }
    float GetCamberSlipSum() const override { return m_camberSlipSum; }
    float GetTotalBrakeTorque() const override { return m_brakeTorque + m_handbrakeTorque; }
    bool GetExtraContact() const override;

    // The car's steps on its own wheels.
    void DetectContact(float dt);
    void StepSuspension(float dt);
    void StepTyre(float dt);
    void StepSinkDrag(float dt);
    // The same two steps in parts, for a car that evaluates its tyres
    // together: every wheel's suspension (its impulse on the body kept) and
    // tyre inputs first, then per wheel in order the suspension's impulse
    // and the tyre's, as stepping one wheel after another applies them.
    // BeginTyre is false when there is no heading on the ground.
    void StepSuspensionDeferred(float dt);
    void ApplySuspensionImpulse();
    bool BeginTyre(float dt);
    void FinishTyre(float dt);
    // The surface BeginTyre found under the tyre.
    const TyreSurface& BegunTyreSurface() const { return m_tyreStep.surface; }
    // The hub frame, the mount frame and the contact normal stay put through
    // a tick's sub-steps: what the steps derive from them alone is worked out
    // once between these two calls.
    void HoldContactFrame();
    void ReleaseContactFrame() { m_contactFrameHeld = false; }
    // Frames (mount: suspension and ray; hub: tyre axes; display: drawing).
    void UpdateMountFrame();
    void UpdateHubFrame();
    void UpdateDisplayFrame();
    // The simple wheel mode's replacements of the steps and frames above:
    // flat ground, a massless suspension and a linear tyre up to a friction
    // circle (simple_wheel.cpp, wheel_frames.cpp). The mount frame is shared.
    void DetectContactSimple();
    void StepSuspensionSimple(float dt);
    void StepTyreSimple(float dt);
    void UpdateHubFrameSimple();
    void UpdateDisplayFrameSimple();
    // Keeps both angles of a pair within 20 pi of zero, their difference
    // intact; a non-finite pair resets to zero.
    static void WrapAnglePair(float* a, float* b);

    void SetCar(PhysCar* car) { m_car = car; }
    TyreModel& Tyre() { return m_tyre; }
    const TyreModel& Tyre() const { return m_tyre; }
    const VdMat4& MountFrame() const { return m_mountFrame; }
    const VdMat4& HubFrame() const { return m_hubFrame; }

    // Configuration.
    u8 m_enabled = 0;
    u8 m_isLeft = 0;
    u8 m_mirrorDisplay = 0;
    float m_radius = 0.5f;
    float m_width = 0.2f;
    float m_mass = 20.0f;
    float m_inertia = 3.5f;
    float m_tyrePressure = 200000.0f;
    float m_sidewallDepth = 0.09f;
    float m_maxDeflection = 0.225f;
    float m_maxSpringLength = 0.2f;
    float m_springCoefficient = 10000.0f;
    float m_slowBump = 2000.0f, m_fastBump = 1000.0f, m_slowRebound = 4000.0f, m_fastRebound = 0.0f;
    float m_sidewall = 0.1f;
    float m_toeIn = 0.0f, m_camber = 0.0f, m_caster = 0.0f;
    float m_suspensionCamberTop = -3.0f, m_suspensionCamberBottom = 5.0f;
    float m_camberOffset = 0.0f;
    float m_steerAngleAdd = 0.0f;
    float m_pivotOffset = 0.05f;
    float m_eccentricity = 0.0f;
    VdVec3 m_mountPosition;
    float m_rollFrictionAdd = 0.0f;
    float m_forceScales[3] = {1.0f, 1.0f, 1.0f};
    float m_noTCForwardsFricMult = 0.0f, m_noTCSidewaysFricMult = 0.0f;
    float m_espSlipRatio = 1.0f, m_espBleedFraction = 0.0f, m_espMaxForce = 0.0f;
    float m_normalForceLimit = 20000.0f;
    float m_tyreDampForceLimit = 2000.0f;
    float m_spareValue = 4000.0f;
    float m_spareRange[2] = {0.0f, 0.0f};
    s32 m_spareFlag = 0;

    // Tyre stiffness, renewed by the suspension step while in contact.
    float m_effectivePressure = 200000.0f;
    float m_verticalStiffness = 150000.0f, m_lateralStiffness = 50000.0f, m_longitudinalStiffness = 50000.0f;
    float m_verticalDamping = 0.0f, m_lateralDamping = 0.0f, m_longitudinalDamping = 0.0f;

    // Kinematic state.
    float m_springLength = 0.2f / 3.0f;
    float m_verticalVelocity = 0.0f;
    float m_loadedRadius = 0.5f;
    float m_contactDistance = 0.0f;
    float m_angularVelocity = 0.0f;
    float m_groundAngularVelocity = 0.0f;
    float m_spinAngle = 0.0f;
    float m_groundAngle = 0.0f;
    float m_patchOffset = 0.0f, m_patchAnchor = 0.0f;
    float m_steerAngle = 0.0f;
    float m_steerRate = 0.0f;  // rad/s over the last tick
    float m_brakeTorqueRequest = 0.0f, m_brakeTorque = 0.0f, m_handbrakeTorque = 0.0f;
    float m_antiRollForce = 0.0f;
    float m_extraDownForce = 0.0f;
    u8 m_lowSpeedMode = 1;

    // The last ray result.
    u8 m_noHit = 1;
    VdVec3 m_hitPoint, m_hitNormal;
    IVdMaterial* m_hitSurface = nullptr;
    s8 m_hitUserValue = 0;
    u8 m_hitOpaque[8] = {};

    // Contact state.
    VdVec3 m_measuredContactVelocity;
    u8 m_inContact = 0;
    IVdMaterial* m_surface = nullptr;  // no reference: the scene keeps its materials
    VdVec3 m_contactPoint, m_contactNormal;
    VdVec3 m_contactVelocity;
    float m_sinkDepth = 0.0f;
    float m_sinkAmount = 0.0f;
    VdVec3 m_slipVelocity;

    // Per-substep outputs and the sums over one vehicle step.
    VdVec3 m_tyreNormalImpulse;
    float m_longitudinalForce = 0.0f;
    float m_longitudinalSkid = 0.0f, m_lateralSkid = 0.0f;
    float m_smoothedLongitudinalSkid = 0.0f, m_smoothedLateralSkid = 0.0f;
    float m_normalizedLongSlip = 0.0f, m_normalizedLatSlip = 0.0f;
    VdVec3 m_longitudinalForceSum, m_lateralForceSum, m_normalForceSum;
    float m_aligningSum = 0.0f, m_steeringLoadSum = 0.0f, m_camberSlipSum = 0.0f;

    // Drivetrain state, read and written by the car's drivetrain only.
    float m_previousAngularVelocity = 0.0f;
    float m_measuredAngularAcceleration = 0.0f;
    float m_drivetrainAngularAcceleration = 0.0f;
    float m_drivetrainTorque = 0.0f;
    float m_espTorque = 0.0f;
    float m_secondLongitudinalForce = 0.0f;  // cleared by every tyre step

    VdVec3 m_skidLineEnds[2];

private:
    VdVec3 BodyVelocityAt(VdVec3 p) const;
    void ApplyImpulse(VdVec3 point, VdVec3 impulse);
    bool SkidLine(VdVec3 center, VdVec3 normal, VdVec3* left, VdVec3* right);
    void BuildHubChain(VdMat4* frame, bool display) const;
    void BuildSimpleChain(VdMat4* frame, bool display) const;
    // The damper's force for the wheel moving toward the body at `dv`.
    float DamperForce(float dv) const;
    // Clears the last contact; false when there is no ray hit to take it
    // from. A hit without a material takes the default surface.
    bool ResetContact();
    // A tyre step's view of its contact: the heading f on the ground, the
    // in-plane velocity vp (speed s, direction `heading`), the lateral axis,
    // slip angle, camber, spin, radius and the speeds along f and the
    // lateral axis.
    struct ContactKinematics {
        VdVec3 f, vp, heading, lateral;
        float s = 0.0f, alpha = 0.0f, gamma = 0.0f, omega = 0.0f, r = 0.0f, vlong = 0.0f, vlat = 0.0f, omegaG = 0.0f;
    };
    // What BeginTyre leaves for FinishTyre, and StepSuspension for
    // ApplySuspensionImpulse.
    struct TyreStep {
        ContactKinematics k;
        float kappa = 0.0f, fz = 0.0f;
        TyreSurface surface;
    };
    TyreStep m_tyreStep;
    VdVec3 m_suspensionImpulsePoint, m_suspensionImpulse;
    // False for a degenerate heading. Also renews the slip velocity, the
    // ground spin and the low-speed switch. The simple mode takes one
    // lateral axis, f × n, for both sides of the car.
    bool TyreContactKinematics(bool simpleLateral, ContactKinematics* k);
    // The contact's axes from the hub frame and the normal: the heading f on
    // the ground (valid false when degenerate), both lateral axes, the
    // camber, the mount's up and what the tyre reads of the surface.
    struct ContactFrame {
        VdVec3 f, lateral, simpleLateral, mountUp;
        float gamma = 0.0f;
        bool valid = false;
        TyreSurface surface;
        float rollingFriction = 0.0f;
    };
    ContactFrame ComputeContactFrame() const;
    // The held frame, or one worked out now outside a held tick.
    const ContactFrame& CurrentContactFrame(ContactFrame* scratch) const {
        if (m_contactFrameHeld) return m_contactFrame;
        *scratch = ComputeContactFrame();
        return *scratch;
    }
    // The low-speed sticking patch: the lateral force from the patch's
    // offset to its anchor, and the longitudinal one from the spin angle's
    // lead over the ground angle. `reach` is how far each may stretch before
    // it slides, which sets the skid to `slideSkid`.
    float LateralPatchForce(float vlat, float creep, float fmax, float reach, float slideSkid, float dt);
    float SpinPatchForce(float omega, float omegaG, float r, float fmax, float reach, float slideSkid, float kappa);
    float CamberTotalDegrees() const;
    VdVec3 EccentricOffset() const;

    VdMat4 m_mountFrame, m_hubFrame, m_displayFrame;
    ContactFrame m_contactFrame;
    bool m_contactFrameHeld = false;
    TyreModel m_tyre;
    PhysCar* m_car = nullptr;
};

}  // namespace tavik
