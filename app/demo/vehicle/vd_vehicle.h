#pragma once
// The physics vehicle: one car of the vehicle model joined to one chassis
// body of the physics scene. The vehicle system (tavik/phys/vehicle_system.h)
// runs it every tick under its vehicleLock; game threads queue inputs and
// changes and read the read-out block, feedback and wheel records between
// the system's steps.
#include "gameplay/controller_feedback.h"
#include "vehicle/model/vd_math.h"
#include "vehicle/vehicle_config.h"
#include "tavik/core/math/mat4.h"
#include "tavik/phys/interpolated_transform_pool.h"
#include "tavik/phys/vehicle_system.h"

namespace tavik {

class CarManager;
class IVdCar;
class IVdWheel;
class PhysXScene;
class PhysicsDynamicActor;

// One wheel's contact, copied whole by the game. R: written by the contact
// resolution after the rays; W: by the wheel update of the model job.
struct WheelContact {
    PhysicsActor* actor = nullptr;        // R: last ground contact, kept while airborne
    PhysicsMaterial* material = nullptr;  // R: null while airborne
    TVec4<float> trailEdgeA;              // W
    TVec4<float> trailEdgeB;              // W
    TVec4<float> bottom;                  // W
    TVec4<float> up;                      // W: the chassis' up axis
    float skidLong = 0.0f;                // R
    float skidLat = 0.0f;                 // R
    u32 wheelIdx = 0;                     // W
    float squash = 0.0f;                  // R
    float grip = 0.0f;                    // R
    float clearance = 0.0f;               // R: +infinity without a ground hit
    float probe = 0.0f;                   // R: -1 when the probe hit nothing
    // R: written every tick, Default when the ray hit no material.
    PhysicsMaterialDesc::EffectType effect = PhysicsMaterialDesc::Default;
    TVec3<float> rayStart;     // W
    TVec3<float> bottomPoint;  // W
};

// What the car model gives back for the body of a configuration: the inertia
// tensor (not positive when the size gives none) and the centre of mass (not
// finite when the balance gives none).
struct CarModelBody {
    float inertia[6] = {};
    VdVec3 centreOfMass{};
};

// The car model's part of applying a sanitized configuration, as a vehicle
// does: axles, wheels, tyres, engine, the torque curve, drivetrain, gears,
// brakes, aerodynamics and the body's mass, size and balance.
void ConfigureCarModel(IVdCar& car, const VehicleConfig& c, CarModelBody& body);

class VdVehicle final : public PhysicsVehicle {
public:
    // Made in scope, which destroys it through Instance_Destruct. Configured
    // with DefaultVehicleConfig at once.
    static VdVehicle* Create(Scope& scope, PhysXScene& scene, PhysicsDynamicActor* chassis);

    VdVehicle(Scope& scope, PhysXScene& scene, PhysicsDynamicActor* chassis);
    ~VdVehicle() override;

    // Takes vehicleLock; applies c only when it differs from the last record
    // asked for.
    void Configure(const VehicleConfig& c);
    // The caller holds vehicleLock. Values that would divide by zero, are
    // not finite or name no enumerator keep their previous value (logged).
    void Configure_Locked(const VehicleConfig& c);

    // Queued; applied at the system's next drain.
    void SetInputs(float dt, float steer, float auxSteer, float accel, float brake, float handBrake, float clutch,
                   float assistWeight, float assistRate, bool downforce, bool glider, bool autoReverse, bool automatic);
    void SetSpeed(float kmh);
    void SetGear(s32 gear);
    void SetTorqueScale(float multiplier);

    const VehicleConfig& GetConfig() const { return config; }
    // Returns steerAngle; the outs (each optional) get the maximum in
    // radians, the filtered and the raw angle.
    float GetSteeringAngles(float* maxAngle, float* filtered, float* raw) const;
    // The interpolated graphics matrix of wheel i (0..3); identity otherwise.
    void GetWheelGraphicsMatrix(u32 i, Mat4& out) const;
    // Width, radius, 0, 0; zero for a wheel the car does not have.
    TVec4<float> GetWheelSize(u32 i) const;

    // PhysicsVehicle, vehicleLock held.
    void Internal_SetInputs(const VehicleInputCall& call) override;
    void ApplyModelImpulses() override;
    bool IsCarEnabled() const override;
    u32 TransferState(float tickLength, WheelTraceRequest* out) override;
    void ResolveContact(WheelTraceRequest& request) override;
    void UpdateWheelTransforms(double time) override;
    void InterpolateWheels(float weight) override;
    void OnActorReleased(const PhysicsActor* released) override;
    void ReleaseCar_Locked() override;

    void UpdateReadout();
    void UpdateFeedback();

    // Read-out block, refreshed at every state transfer.
    float speed = 0.0f;  // km/h
    float rpm = 0.0f;
    float revLimiterRPM = 0.0f;
    float engineValue = 0.0f;
    float engineLoad = 0.0f;
    float limiterThrottle = 0.0f;
    float absActiveWheels = 0.0f;
    s32 gear = 0;
    bool tractionControlOn = false;
    float meanSkidLong = 0.0f;
    float meanSkidLat = 0.0f;
    float wheelSkid[4][2] = {};
    // Set by the game: the next read-out keeps the two means as they are
    // and clears the flag.
    bool skipMeanSkid = false;

    VehicleFeedbackEffects feedback;
    float lastLinearImpulse[4] = {};
    float lastAngularImpulse[4] = {};
    float droneTilt[4] = {};  // written by the game before every input
    PhysXScene* scene = nullptr;
    PhysicsDynamicActor* actor = nullptr;  // null once the physics layer freed it
    IVdCar* car = nullptr;
    float bodyMass = 1000.0f;
    float centreOfMass[3] = {};
    float inertia[6] = {1, 0, 0, 1, 0, 1};
    float brake = 0.0f;
    float clutch = 0.0f;
    float steerAngle = 0.0f;
    float steerFiltered = 0.0f;
    float auxSteerFiltered = 0.0f;
    float steerRaw = 0.0f;
    float auxSteerAngle = 0.0f;
    bool glider = false;
    u32 contactMask = 0;
    WheelContact wheelContacts[4];
    InterpolatedTransformPool wheelTransforms;
    float bodySize[4] = {};
    bool resetWheelTransforms = false;
    VehicleConfig config;
    float torqueRPM[32] = {};
    float torqueValue[32] = {};
    u32 torqueSampleCount = 0;
    u32 autoReverseState = 0;

private:
    CarManager* Manager() const;
    void ApplyTorqueCurve(float multiplier);
    void ApplySpeed(float kmh);
    void ApplyGear(s32 g);

    VehicleConfig m_requested;  // the record last asked for: equal ones are not applied again
    bool m_configured = false;
    bool m_badImpulseLogged = false;
};

// The model a scene's vehicle system steps: a car manager in scope with
// the scene's gravity and the game's axes (x right, y up, z forward); the
// default surface gets the "Asphalt" preset. The model job takes the wet
// flag at its start.
void CreateVehicleSystemModel(Scope& scope, VehicleSystemData& system);

}  // namespace tavik
