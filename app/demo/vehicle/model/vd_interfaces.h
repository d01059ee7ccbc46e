/*
 * Declares the abstract types through which the vehicle model is driven: a manager creates cars
 * and materials and hands out a controller and a camera, and a car hands out its wheels by index.
 * Cars and materials derive from IVdAutoRef and live by reference count. Wheels, controllers,
 * cameras and the manager carry no count and cannot be deleted through these types. The tyre
 * formula reads surfaces through IVdMaterial. The order of the virtual methods sets the vtable
 * layout, so code built against this header has to be rebuilt when a method is added, moved or
 * removed.
 */
#pragma once
// The vehicle model's interfaces. The model is single-threaded: the vehicle
// system serialises every call (its own lock for configuration and inputs,
// the fixed-tick task for Step). Reference counts are plain integers.
#include "tavik/core/types.h"
#include "vehicle/model/vd_math.h"

namespace tavik {

// Used only through pointers here, so declarations are enough; code that looks inside these
// records needs their full definitions.
struct CarBodyState;
struct CarLink;
struct CarState;
struct CarSimTelemetry;

// Cars and surface materials; a new object holds one reference, its
// creator's. Objects come from the engine heap, so the last Release frees
// them there.
class IVdAutoRef {
public:
    // Leaves the count at 1, so a creator that keeps the object must not call AddRef for its own
    // reference.
    IVdAutoRef() = default;
    // A copy would duplicate the count along with the object, although nobody holds references to
    // the copy.
    IVdAutoRef(const IVdAutoRef&) = delete;
    IVdAutoRef& operator=(const IVdAutoRef&) = delete;

    // Each call needs one matching Release. A new object is at 1; AddRef makes it 2, the first
    // Release returns 1, and the second returns 0 and destroys it.
    virtual s32 AddRef() { return ++m_refCount; }
    // Returns the new count; at 0 the object is gone.
    virtual s32 Release();
    // The deleting destructor: destroys now, whatever the count, and frees
    // the block when freeMemory is set.
    virtual void Destroy(bool freeMemory);

    // Reads the count without changing it.
    s32 RefCount() const { return m_refCount; }

protected:
    // Protected, so outside code cannot delete a car or material and bypass the engine heap;
    // Destroy is the way in. Virtual, so that the explicit destructor call in Destroy runs the
    // derived class's destructor too.
    virtual ~IVdAutoRef() = default;

private:
    s32 m_refCount = 1;
    // Brings the two members to 8 bytes, so that with an 8-byte vtable pointer the object has no
    // unnamed tail padding.
    u32 m_padding = 0;
};

// The tyre formula takes the type, grip and diggable values from here through ReadTyreSurface; the
// friction, restitution and bump values play no part in it.
class IVdMaterial : public IVdAutoRef {
public:
    virtual void SetSurfaceByName(const char* name) = 0;
    virtual const char* GetSurfaceName() const = 0;
    virtual void SetSurfaceType(s32 type) = 0;
    // Serves the tyre formula as an index into a table of six grips, so 0 to 5 select an entry and
    // other values fall back to entry 0.
    virtual s32 GetSurfaceType() const = 0;
    virtual void SetGrip(float v) = 0;
    // Multiplies the tyre's own grip for the surface type: a table entry of 0.6 with a grip of 0.5
    // leaves 0.3, before the tyre's friction multiplier.
    virtual float GetGrip() const = 0;
    virtual void SetStaticFriction(float v) = 0;
    virtual float GetStaticFriction() const = 0;
    virtual void SetDynamicFriction(float v) = 0;
    virtual float GetDynamicFriction() const = 0;
    virtual void SetRestitution(float v) = 0;
    virtual float GetRestitution() const = 0;
    virtual void SetRollingFriction(float v) = 0;
    virtual float GetRollingFriction() const = 0;
    virtual void SetBumpMin(float v) = 0;
    virtual float GetBumpMin() const = 0;
    virtual void SetBumpMax(float v) = 0;
    virtual float GetBumpMax() const = 0;
    virtual void SetBumpScale(float v) = 0;
    virtual float GetBumpScale() const = 0;
    virtual void SetDiggable(float v) = 0;
    // A blend weight for the tyre formula, where 0 leaves the load-dependent friction alone and 1
    // replaces it entirely. The formula does not clamp it, so values are expected in 0 to 1.
    virtual float GetDiggable() const = 0;
};

// One suspension ray result, handed to the wheel between vehicle steps.
struct WheelRayHit {
    VdVec3 point;
    VdVec3 normal;
    // A plain pointer: filling or copying this record takes no reference, so the material has to
    // be kept alive by someone else while the pointer is in use.
    IVdMaterial* surface = nullptr;  // none: the default surface
    // Zero by default; this header gives the bytes no meaning.
    u8 opaque[8] = {};
    // Holds -128 to 127, although GetHitUserValue hands its value out through an s32.
    s8 userValue = 0;
};

// Not reference counted: a wheel comes from IVdCar::GetWheel and there is nothing for the caller
// to release. Units vary between methods, so check the parameter name: the alignment angles are in
// degrees, the spin and steering angles in radians.
class IVdWheel {
public:
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
    // Sets three values at once, which are read back separately: the first through
    // GetFrictionMultiplier, the other two through GetNoTCFrictionMultipliers. To change one of
    // them, pass the current values of the others.
    virtual void SetFriction(float frictionMultiplier, float noTCForwards, float noTCSideways) = 0;
    virtual float GetFrictionMultiplier() const = 0;
    virtual void GetNoTCFrictionMultipliers(float* forwards, float* sideways) const = 0;
    virtual void SetRollFrictionAdd(float v) = 0;
    virtual float GetRollFrictionAdd() const = 0;
    virtual void SetForceScales(float longitudinal, float lateral, float rolling) = 0;
    virtual void SetToeIn(float degrees) = 0;
    virtual float GetToeIn() const = 0;
    virtual void SetSuspensionCamber(float topDegrees, float bottomDegrees) = 0;
    virtual void SetCamber(float degrees) = 0;
    virtual float GetCamber() const = 0;
    virtual void SetCaster(float degrees) = 0;
    virtual float GetCaster() const = 0;
    // Degrees, unlike SetSteerAngle, which takes radians.
    virtual void SetSteerAngleAdd(float degrees) = 0;
    virtual float GetSteerAngleAdd() const = 0;
    virtual void SetMountPosition(const VdVec3& p) = 0;
    virtual void GetMountPosition(VdVec3* p) const = 0;
    // Returns a float, where SetWidth returns nothing.
    virtual float SetRadius(float r) = 0;
    virtual float GetRadius() const = 0;
    virtual float GetLoadedRadius() const = 0;
    virtual void SetWidth(float w) = 0;
    virtual float GetWidth() const = 0;
    virtual bool SetMass(float m) = 0;
    virtual float GetMass() const = 0;
    // Pascals, so 2.2 bar goes in as 220000.
    virtual void SetTyrePressure(float pascals) = 0;
    virtual float GetTyrePressure() const = 0;
    virtual void SetSpinAngle(float radians) = 0;
    virtual float GetSpinAngle() const = 0;
    virtual bool SetMaxSpringLength(float v) = 0;
    virtual float GetMaxSpringLength() const = 0;
    virtual void SetSpringCoefficient(float v) = 0;
    virtual float GetSpringCoefficient() const = 0;
    virtual void SetSpareValue(float v) = 0;
    virtual float GetSpareValue() const = 0;
    virtual void SetSlowBump(float v) = 0;
    virtual void SetFastBump(float v) = 0;
    virtual void SetSlowRebound(float v) = 0;
    virtual void SetFastRebound(float v) = 0;
    virtual void SetSidewall(float v) = 0;
    virtual float GetSlowBump() const = 0;
    virtual float GetFastBump() const = 0;
    virtual float GetSlowRebound() const = 0;
    virtual float GetFastRebound() const = 0;
    virtual float GetSidewall() const = 0;
    virtual void SetMirrorDisplay(bool mirror) = 0;
    virtual bool GetMirrorDisplay() const = 0;
    virtual void GetDisplayMatrix(VdMat4* out) const = 0;
    // The array parameter is really a pointer, so the compiler does not check its size; the caller
    // has to provide room for four floats.
    virtual void GetDisplayPose(float quaternion[4], VdVec3* position) const = 0;
    virtual float GetAngularVelocity() const = 0;
    virtual float GetGroundAngularVelocity() const = 0;
    virtual float GetSkidLevel() const = 0;
    virtual float GetLateralSkid() const = 0;
    virtual float GetLongitudinalSkid() const = 0;
    virtual bool IsSkidding() const = 0;
    virtual void GetSlipVelocity(VdVec3* out) const = 0;
    virtual bool IsLowSpeedMode() const = 0;
    virtual float GetPeakSlipAngle() const = 0;
    virtual float GetPeakSlipRatio() const = 0;
    virtual float GetNormalizedLatSlip() const = 0;
    virtual float GetNormalizedLongSlip() const = 0;
    virtual bool IsInContact() const = 0;
    // Not const, unlike most of the getters around it, so it cannot be called through a const
    // wheel. The results come through the pointers and the bool.
    virtual bool GetSkidLine(VdVec3* left, VdVec3* right, VdVec3* wheelBottom, VdVec3* normal) = 0;
    virtual bool GetRawSkidLine(VdVec3* left, VdVec3* right, VdVec3* hitPoint, VdVec3* hitNormal) = 0;
    virtual IVdMaterial* GetSurface() const = 0;
    virtual float GetAligningSum() const = 0;
    virtual float GetSteeringLoadSum() const = 0;
    virtual void GetLongitudinalForceSum(VdVec3* out) const = 0;
    virtual void GetLateralForceSum(VdVec3* out) const = 0;
    virtual void GetNormalForceSum(VdVec3* out) const = 0;
    // First half of the ray exchange: the wheel gives the segment's two ends, the caller casts it
    // and answers through SetRayHit.
    virtual bool GetSuspensionRay(VdVec3* start, VdVec3* end) = 0;
    // The flag states a miss, not a hit: pass false together with a filled record when the ray
    // struck something.
    virtual void SetRayHit(bool noHit, const WheelRayHit* hit) = 0;
    virtual bool GetHitUserValue(s32* out) const = 0;
    virtual void SetMeasuredContactVelocity(const VdVec3& v) = 0;
    virtual void SetExtraDownForce(float f) = 0;
    virtual void SetEsp(float slipRatio, float bleedFraction, float maxForce) = 0;
    virtual void SetForceLimits(float normalForceLimit, float tyreDampForceLimit) = 0;
    // Radians: 5 degrees goes in as about 0.0873.
    virtual void SetSteerAngle(float radians) = 0;
    virtual float GetSteerAngle() const = 0;
    virtual void SetSpareRange(float a, float b) = 0;
    virtual void SetBrakeTorque(float t) = 0;
    virtual void SetHandbrakeTorque(float t) = 0;
    virtual void SetSpareFlag(s32 v) = 0;
    virtual float GetCamberSlipSum() const = 0;
    virtual float GetTotalBrakeTorque() const = 0;
    virtual bool GetExtraContact() const = 0;

protected:
    // Protected and not virtual: deleting through this interface does not compile, and a class
    // that implements it has to manage its own lifetime.
    ~IVdWheel() = default;
};

// Reference counted, unlike the wheels it hands out. Most settings come as a setter and getter
// pair, but some setters take values that have no getter of their own, so a caller that needs them
// later has to keep them.
class IVdCar : public IVdAutoRef {
public:
    // inertia is not const, so the implementation is free to write to it; pass a writable array of
    // six floats.
    virtual float SetMassAndSize(float mass, float width, float height, float length, float inertia[6]) = 0;
    // The box corners are inputs, being const, while centerOfMass is writable and carries a result
    // back. The shares are percentages, so an even split is 50 and not 0.5.
    virtual void SetMassBalance(float rightPercent, bool useWheelsRight, float upPercent, bool useWheelsUp,
                                float forwardPercent, const VdVec3* boxMin, const VdVec3* boxMax,
                                VdVec3* centerOfMass) = 0;
    // Returns a type without AddRef or Release, so the pointer keeps neither the wheel nor the car
    // alive; hold a reference to the car while using it.
    virtual IVdWheel* GetWheel(s32 index) = 0;
    virtual void SetBodyState(const CarBodyState* state) = 0;
    virtual void GetStepImpulse(VdVec3* linear, VdVec3* angular) const = 0;
    // Hands back pointers to const data instead of filling buffers of the caller, so the entries
    // can be read but not changed or freed through them.
    virtual s32 GetImpulseLog(const VdVec3** impulses, const VdVec3** points) const = 0;
    virtual void SetSubsteps(s32 n) = 0;
    virtual s32 GetSubsteps() const = 0;
    virtual void SetStarter(float v) = 0;
    virtual float GetStarter() const = 0;
    virtual bool IsEngineRunning() const = 0;
    virtual void SetEngineCutRpm(float v) = 0;
    virtual float GetEngineCutRpm() const = 0;
    virtual void SetStarterMaxRpm(float v) = 0;
    virtual float GetStarterMaxRpm() const = 0;
    virtual IVdCar* SetLink(const CarLink* link) = 0;
    // A u8, unlike the bool of IVdWheel::SetEnabled: a value such as 2 is not turned into 1 on the
    // way in.
    virtual void SetEnabled(u8 enabled) = 0;
    virtual u8 IsEnabled() const = 0;
    virtual float GetAbsActiveWheels() const = 0;
    virtual void GetLinearVelocity(VdVec3* out) const = 0;
    virtual void GetAngularVelocity(VdVec3* out) const = 0;
    // The unit is part of the name here and in the mph variant: 100 km/h is about 62.1 mph.
    virtual float GetSpeedKmh() const = 0;
    virtual float GetSpeedMph() const = 0;
    virtual float GetSpeed() const = 0;
    virtual float GetLongitudinalAcceleration() const = 0;
    virtual float GetLateralAcceleration() const = 0;
    virtual float GetVerticalAcceleration() const = 0;
    virtual float GetYawAcceleration() const = 0;
    virtual void SetGravityFactor(float v) = 0;
    virtual float GetGravityFactor() const = 0;
    // The array size is not checked by the compiler, so rotorAngles has to point at four floats.
    virtual void SetDrone(u8 drone, const float rotorAngles[4]) = 0;
    virtual u8 IsDrone() const = 0;
    virtual void SetSimpleWheelMode(u8 v) = 0;
    virtual bool IsSimpleWheelMode() const = 0;
    // No parameter has a default, so callers must pass the two spare values as well.
    virtual void SetSteering(float angle, float unused0, float unused1) = 0;
    virtual float GetSteering() const = 0;
    virtual void SetThrottle(float v) = 0;
    virtual float GetThrottle() const = 0;
    virtual void SetClutch(float v) = 0;
    virtual float GetClutch() const = 0;
    virtual void SetBrake(float v) = 0;
    virtual float GetBrake() const = 0;
    virtual void SetHandbrake(float v) = 0;
    virtual float GetHandbrake() const = 0;
    virtual void SetAutoClutchRate(float v) = 0;
    virtual bool HasAutoClutch() const = 0;
    virtual void SetClutchTorque(float v) = 0;
    virtual bool HasClutchTorque() const = 0;
    virtual void SetGear(s32 gear) = 0;
    virtual s32 GetGear() const = 0;
    virtual s32 ShiftUp() = 0;
    virtual s32 ShiftDown() = 0;
    virtual bool IsShifting() const = 0;
    virtual void SetGearRatio(s32 index, float ratio) = 0;
    virtual float GetGearRatio(s32 index) const = 0;
    virtual void SetFinalDrive(float v) = 0;
    virtual float GetFinalDrive() const = 0;
    virtual void SetTopGear(s32 n) = 0;
    virtual s32 GetTopGear() const = 0;
    virtual void SetGearUpRpm(float v) = 0;
    virtual float GetGearUpRpm() const = 0;
    virtual void SetGearDownRpm(float v) = 0;
    virtual float GetGearDownRpm() const = 0;
    virtual void SetGearTargetRpm(float v) = 0;
    virtual float GetGearTargetRpm() const = 0;
    virtual void SetManualShifting(s32 v) = 0;
    virtual bool IsManualShifting() const = 0;
    virtual void SetViscousCoefficient(float v) = 0;
    virtual float GetViscousCoefficient() const = 0;
    virtual void SetDrivetrain(s32 layout) = 0;
    virtual s32 GetDrivetrain() const = 0;
    virtual void SetEngineRpm(float rpm) = 0;
    virtual float GetEngineRpm() const = 0;
    virtual float GetEngineLoad() const = 0;
    virtual void SetIdleRpm(float v) = 0;
    virtual float GetIdleRpm() const = 0;
    // Sets the limit and the penalty time together; only the rpm has a getter.
    virtual void SetRevLimiter(float rpm, float penaltySeconds) = 0;
    virtual float GetRevLimiterRpm() const = 0;
    virtual void SetMaxTurboPressure(float v) = 0;
    // Returns three values in one call through its pointers, although only the maximum has a
    // setter.
    virtual void GetTurbo(float* max, float* pressure, float* deficit) const = 0;
    virtual void SetPeakTorque(float torque, float rpm) = 0;
    virtual void SetEngineBrakeRatio(float v) = 0;
    virtual float GetEngineBrakeRatio() const = 0;
    virtual void SetEngineInertiaRatio(float v) = 0;
    virtual float GetEngineInertiaRatio() const = 0;
    // A curve takes a sequence of calls: the count, SetTorqueSample for each index with an rpm and
    // a torque, then FinishTorqueCurve. Three samples make five calls.
    virtual void SetTorqueSampleCount(s32 n) = 0;
    virtual void SetTorqueSample(s32 index, float rpm, float torque) = 0;
    virtual void FinishTorqueCurve() = 0;
    virtual float GetPeakTorque() const = 0;
    virtual float GetPeakTorqueRpm() const = 0;
    virtual float GetBrakePower() const = 0;
    virtual float GetEngineTorque() const = 0;
    virtual float GetEnginePowerHp() const = 0;
    virtual float GetWheelPowerHp() const = 0;
    virtual void SetFrontAxle(s32 left, s32 right) = 0;
    virtual void GetFrontAxle(s32* left, s32* right) const = 0;
    virtual void SetRearAxle(s32 left, s32 right) = 0;
    virtual void GetRearAxle(s32* left, s32* right) const = 0;
    // The same type, width and profile that SetTyreType takes, but without the radius it also
    // needs. Types 0 to 5 have presets there. Width is in millimetres and profile in percent.
    virtual void SetFrontTyre(s32 type, float widthMm, float profilePercent) = 0;
    virtual s32 GetFrontTyreType() const = 0;
    virtual void SetRearTyre(s32 type, float widthMm, float profilePercent) = 0;
    virtual s32 GetRearTyreType() const = 0;
    virtual float GetFrontTyreProfile() const = 0;
    virtual float GetRearTyreProfile() const = 0;
    virtual float GetFrontTyreWidth() const = 0;
    virtual float GetRearTyreWidth() const = 0;
    virtual void SetRear1Axle(s32 left, s32 right) = 0;
    virtual void GetRear1Axle(s32* left, s32* right) const = 0;
    virtual void SetRear2Axle(s32 left, s32 right) = 0;
    virtual void GetRear2Axle(s32* left, s32* right) const = 0;
    virtual void SetRear1Tyre(s32 type, float widthMm, float profilePercent) = 0;
    virtual s32 GetRear1TyreType() const = 0;
    virtual void SetRear2Tyre(s32 type, float widthMm, float profilePercent) = 0;
    virtual s32 GetRear2TyreType() const = 0;
    virtual float GetFrontAligningTorque() const = 0;
    virtual float GetRearAligningTorque() const = 0;
    virtual void SetFrontAntiRoll(float v) = 0;
    virtual float GetFrontAntiRoll() const = 0;
    virtual void SetRearAntiRoll(float v) = 0;
    virtual float GetRearAntiRoll() const = 0;
    virtual void SetFrontSuspensionType(s32 v) = 0;
    virtual s32 GetFrontSuspensionType() const = 0;
    virtual void SetRearSuspensionType(s32 v) = 0;
    virtual s32 GetRearSuspensionType() const = 0;
    virtual void SetAckermann(float v) = 0;
    virtual float GetAckermann() const = 0;
    virtual void SetAbs(s32 v) = 0;
    virtual s32 GetAbs() const = 0;
    virtual void SetBrakeTorque(float v) = 0;
    virtual float GetBrakeTorque() const = 0;
    virtual void SetBrakeFrontBalance(float v) = 0;
    virtual float GetBrakeFrontBalance() const = 0;
    virtual void SetTractionControl(s32 v) = 0;
    virtual s32 GetTractionControl() const = 0;
    // Four values set together and without getters; the last one is a speed in km/h.
    virtual void SetTractionControlParams(float slipThreshold, float slipScale, float maxFuelRestriction,
                                          float kmhThreshold) = 0;
    virtual float GetFuelFactor() const = 0;
    virtual void SetAeroCx(float v) = 0;
    virtual float GetAeroCx() const = 0;
    virtual void SetAeroSx(float v) = 0;
    virtual float GetAeroSx() const = 0;
    virtual void SetFrontDownforce(float v) = 0;
    virtual float GetFrontDownforce() const = 0;
    virtual void SetRearDownforce(float v) = 0;
    virtual float GetRearDownforce() const = 0;
    virtual void SetDownforceSpeedLimit(float kmh) = 0;
    virtual void StopDrivetrain() = 0;
    virtual void SetSpeedKmh(float kmh) = 0;
    // Fills two records, of which only the CarState can be put back through SetState; the
    // telemetry is output only.
    virtual void GetState(CarState* state, CarSimTelemetry* telemetry) const = 0;
    // False, and the car unchanged, for a record that is out of range.
    virtual bool SetState(const CarState* state) = 0;
    virtual void AttachWheels(s32 count) = 0;
    // The profile and width getters of the two extra rear axles stand here, apart from their type
    // getters above. Moving them up would shift the vtable slots of the methods in between.
    virtual float GetRear1TyreProfile() const = 0;
    virtual float GetRear1TyreWidth() const = 0;
    virtual float GetRear2TyreProfile() const = 0;
    virtual float GetRear2TyreWidth() const = 0;
    virtual void SetTorqueOverrideEnabled(s32 v) = 0;
    virtual s32 GetTorqueOverrideEnabled() const = 0;
    virtual void SetTorqueOverride(float v) = 0;
    virtual s32 GetTorqueOverride() const = 0;
};

// Not reference counted. It is bound to a car through SetCar and then fed either by Update, with
// an input and elapsed time, or by SetDirect, which takes no time.
class IVdCarController {
public:
    virtual void SetCar(IVdCar* car, float maxAngle, float angle) = 0;
    // Time is in milliseconds, so a 60 Hz tick passes about 16.67 and not 0.0167.
    virtual void Update(float input, float dtMilliseconds) = 0;
    virtual void SetDirect(float input) = 0;
    virtual float GetAngle() const = 0;
    virtual void SetDigitalInput(u8 digital) = 0;
    virtual u8 GetDigitalInput() const = 0;

protected:
    ~IVdCarController() = default;
};

class IVdCarCamera {
public:
    virtual void SetCar(IVdCar* car) = 0;
    virtual void GetViewMatrix(VdMat4* out) const = 0;
    virtual void SetChaseMode() = 0;
    virtual void SetFixedMode() = 0;
    virtual void SetFixedPosition(const VdVec3& position) = 0;
    virtual float GetFieldOfView() const = 0;
    virtual float GetLensValue() const = 0;
    // The box corners are references and must exist, while the transform and velocity are
    // pointers. All four are read-only to the camera; the view is fetched separately with
    // GetViewMatrix.
    virtual void Update(float dt, const VdMat4* transform, const VdVec3* velocity, const VdVec3& boxMin,
                        const VdVec3& boxMax) = 0;

protected:
    ~IVdCarCamera() = default;
};

// The starting point for the other interfaces: cars and materials are created here, while the
// controller and camera are handed out without an index or a count to release.
class IVdManager {
public:
    virtual IVdCarController* GetController() = 0;
    virtual IVdCarCamera* GetCamera() = 0;
    virtual IVdCar* CreateCar() = 0;
    // Separate from CreateCar, so creating a car and adding it are two calls.
    virtual void AddCar(IVdCar* car) = 0;
    virtual void RemoveCar(IVdCar* car) = 0;
    virtual IVdMaterial* CreateMaterial() = 0;
    virtual void DestroyMaterial(IVdMaterial* material) = 0;
    virtual void Step(float dt) = 0;
    virtual void UpdateWheelVisuals() = 0;
    // Takes a raw array where other methods use VdVec3; the compiler does not check that it holds
    // three floats.
    virtual void SetGravity(const float gravity[3]) = 0;
    virtual s32 SetAxes(const float right[3], const float forward[3], const float up[3]) = 0;
    virtual void SetExtendedModel(u8 flag) = 0;
    virtual s32 GetExtendedModel() const = 0;

protected:
    ~IVdManager() = default;
};

}  // namespace tavik
