/*
 * Joins the simulated car of a CarManager to a PhysX rigid body: settings and driver inputs go
 * into the car, its impulses go to the body, and the body's motion and ground hits come back to
 * the car. Settings pass through SanitizeConfig first, so the other methods read the accepted
 * config. The input, speed, gear and torque setters only queue work on the shared vehicle system.
 * TransferState hands over the body's state, clears the contact mask and requests wheel rays;
 * ResolveContact then answers one ray at a time, using the skid values TransferState refreshed. A
 * vehicle can be left without a car or an actor, so the methods test for both before use.
 */
#include "vehicle/vd_vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "vehicle/vehicle_config_checks.h"
#include "vehicle/wet_flag.h"
#include "physx/physx.h"
#include "tavik/core/log.h"
#include "tavik/phys/physx_actor.h"
#include "vehicle/model/car_manager.h"
#include "vehicle/model/phys_material.h"

namespace tavik {

using namespace physx;

namespace {

constexpr float kRadToDeg = 57.29577951308232f;
// Below this speed (km/h, the automatic reverse's "slow") a car given no
// throttle has its automatic clutch out.
constexpr float kRestClutchKmh = 10.0f;

// Does not turn a NaN into a number; results that might be NaN go through FiniteOr0 as well.
float VdClamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float FiniteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

VdVec3 Vd(const PxVec3& v) { return {v.x, v.y, v.z}; }
VdVec3 Vd(const float* v) { return {v[0], v[1], v[2]}; }
PxVec3 Px(const VdVec3& v) { return PxVec3(v.x, v.y, v.z); }
TVec3<float> T3(const VdVec3& v) { return {v.x, v.y, v.z}; }

VdMat4 VdFromMat4(const Mat4& m) {
    VdMat4 out;
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c) out.m[r][c] = m[r][c];
    return out;
}

Mat4 Mat4FromVd(const VdMat4& m) {
    Mat4 out;
    for (u32 r = 0; r < 4; ++r) out.rows[r] = {m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]};
    return out;
}

// Drops the w of the row. In a chassis transform row 0 serves as right and row 1 as up.
VdVec3 VdRow(const Mat4& m, u32 r) { return {m.rows[r].x, m.rows[r].y, m.rows[r].z}; }
TVec4<float> V4(const VdVec3& v, float w) { return {v.x, v.y, v.z, w}; }

// Null when there is no actor, when it has no PhysX actor, or when that one is not dynamic, so
// callers test the result before using it.
PxRigidDynamic* Body(PhysicsDynamicActor* actor) {
    return actor && actor->KitActor() ? actor->KitActor()->isRigidDynamic() : nullptr;
}

// speed / reference clamped to 0..1; a zero reference counts as reached at
// any positive speed.
float SpeedRatio(float speed, float reference) {
    // Tested apart because 0 / 0 would give NaN.
    if (reference == 0.0f) return speed > 0.0f ? 1.0f : 0.0f;
    return VdClamp01(speed / reference);
}

// Moves angle towards target at the channel's rate; returns the new angle.
float SteerTowards(float angle, float target, float rate, float dt) {
    const float d = target - angle;
    // The step has a constant part and a part that grows with the distance, so the angle arrives
    // instead of creeping closer for ever; the limit of |d| stops it overshooting. From 0 to 0.4
    // at rate 2 and dt 0.05 the step is (1 + 0.4) * 0.1 = 0.14.
    const float step = std::min((rate * 0.5f + std::fabs(d)) * VdClamp01(rate * dt), std::fabs(d));
    return d >= 0.0f ? angle + step : angle - step;
}

// A driver input in lo..hi; non-finite values become 0.
float Input(float v, float lo, float hi) { return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f; }

// A refused configuration value keeps the previous one, or the built-in
// one when the previous was refused too.
template <class T, class Valid>
void Keep(T& value, T previous, T builtIn, Valid valid, const char* name) {
    if (valid(value)) return;
    tqLogError("Phys", "vehicle configuration: %s refused, previous value kept", name);
    value = valid(previous) ? previous : builtIn;
}

template <class E>
auto InRange(s32 lo, s32 hi) {
    // Both ends are included. The bounds are written as numbers at the calls, so they must be
    // raised there when a kind is added to an enum.
    return [lo, hi](E v) { return s32(v) >= lo && s32(v) <= hi; };
}

// Values are checked one by one, so a bad number costs only itself and the rest of the new
// configuration still counts. The axle count is limited for the loop but left as given in c.
void SanitizeConfig(VehicleConfig& c, const VehicleConfig& previous) {
    static const VehicleConfig builtIn = DefaultVehicleConfig();
    Keep(c.bodyMass, previous.bodyMass, builtIn.bodyMass, Positive, "bodyMass");
    Keep(c.finalDrive, previous.finalDrive, builtIn.finalDrive, NonZero, "finalDrive");
    Keep(c.drivetrain, previous.drivetrain, builtIn.drivetrain, InRange<Drivetrain::Type>(0, 6), "drivetrain");
    Keep(c.collision.type, previous.collision.type, builtIn.collision.type, InRange<VehicleCollision::Type>(0, 1),
         "collision.type");
    const u32 axles = std::min(c.numAxles, VehicleConfig::MAX_AXLES);
    for (u32 j = 0; j < axles; ++j) {
        AxleConfig& a = c.axles[j];
        const AxleConfig& p = previous.axles[j];
        // The built-in front axle is the last resort for every axle, whatever its index.
        const AxleConfig& b = builtIn.axles[0];
        Keep(a.tyreRadius, p.tyreRadius, b.tyreRadius, Positive, "tyreRadius");
        Keep(a.tyreProfile, p.tyreProfile, b.tyreProfile, Positive, "tyreProfile");
        Keep(a.tyreWidth, p.tyreWidth, b.tyreWidth, Positive, "tyreWidth");
        Keep(a.tyreType, p.tyreType, b.tyreType, InRange<Tyre::Type>(0, 5), "tyreType");
        Keep(a.suspension, p.suspension, b.suspension, InRange<Suspension::Type>(0, 2), "suspension");
    }
}

void SetupWheel(IVdWheel& w, const AxleConfig& a, const TVec4<float>& top) {
    w.SetEnabled(true);
    w.SetMountPosition({top.x, top.y, top.z});
    w.SetRadius(a.tyreRadius);
    w.SetMass(a.tyreMass);
    w.SetTyrePressure(a.tyrePressure);
    w.SetRollFrictionAdd(a.rollFrictionAdd);
    w.SetFriction(a.frictionMultiplier, a.noTCForwardsFricMult, a.noTCSidewaysFricMult);
    w.SetToeIn(a.toeIn);
    w.SetCamber(a.camber);
    w.SetSuspensionCamber(a.suspensionCamberTop, a.suspensionCamberBottom);
    w.SetCaster(a.caster);
    w.SetSpringCoefficient(a.springCoefficient);
    w.SetMaxSpringLength(a.maxSpringLength);
    w.SetSlowBump(a.slowBump);
    w.SetFastBump(a.fastBump);
    w.SetSlowRebound(a.slowRebound);
    w.SetFastRebound(a.fastRebound);
    // The profile is a fraction of the width: 0.2 wide with a profile of 0.5 gives a sidewall of
    // 0.1.
    w.SetSidewall(a.tyreWidth * a.tyreProfile);
    w.SetEsp(a.espSlipRatio, a.espBleedFraction, a.espMaxForce);
    w.SetForceLimits(a.normalForceLimit, a.tyreDampForceLimit);
}

void StepModel(void* model, float dt) {
    // Taken once per job, so "Dry" and "Wet" never change a surface mid-step.
    DefaultSurfaceMaterial().SetGrip(g_vehicleWetFlag != 0 ? 0.65f : 1.0f);
    static_cast<CarManager*>(model)->Step(dt);
}

// The same step with the independent cars on the system's workers.
void StepModelParallel(void* model, float dt, const VehicleParallelFor& parallel) {
    // Set before the cars are handed to the workers, so all of them step on the same grip.
    DefaultSurfaceMaterial().SetGrip(g_vehicleWetFlag != 0 ? 0.65f : 1.0f);
    const CarStepRunner runner{parallel.context, parallel.run};
    static_cast<CarManager*>(model)->Step(dt, &runner);
}

}  // namespace

// The manager lives in scope while the system keeps a plain pointer to it and to the two step
// functions, so the scope must last as long as the system steps its model.
void CreateVehicleSystemModel(Scope& scope, VehicleSystemData& system) {
    CarManager* manager = scope.New<CarManager>();
    manager->SetGravity(system.gravity);
    // x is right, y up and z forward. The body box and the mass balance in ConfigureCarModel are
    // written for these axes and must change with them.
    const float right[3] = {1, 0, 0}, forward[3] = {0, 0, 1}, up[3] = {0, 1, 0};
    manager->SetAxes(right, forward, up);
    DefaultSurfaceMaterial().SetSurfaceType(0);
    DefaultSurfaceMaterial().SetBumpMin(0.0f);
    system.model.model = manager;
    system.model.step = &StepModel;
    system.model.stepParallel = &StepModelParallel;
}

// ---------------------------------------------------------------------------
// Life

VdVehicle* VdVehicle::Create(Scope& scope, PhysXScene& scene, PhysicsDynamicActor* chassis) {
    void* block = scope.Alloc(sizeof(VdVehicle), alignof(VdVehicle));
    auto* vehicle = new (block) VdVehicle(scope, scene, chassis);
    // The scope owns the block and runs the destructor when it unwinds, so nobody deletes a
    // vehicle. The pointer is converted first because the destruct function is the one made for
    // PhysicsVehicle.
    scope.OnUnwind(static_cast<PhysicsVehicle*>(vehicle), &Interface<PhysicsVehicle>::Instance_Destruct,
                   sizeof(VdVehicle));
    return vehicle;
}

VdVehicle::VdVehicle(Scope& scope, PhysXScene& physicsScene, PhysicsDynamicActor* chassis)
    : scene(&physicsScene), actor(chassis), wheelTransforms(scope, 4), m_requested() {
    m_system = physicsScene.m_vehicleSystem;
    // Held to the end of the constructor: creating the car, configuring it and entering the pool
    // all touch what the scene's vehicles share.
    FutexLock lock(m_system->vehicleLock);
    CarManager* manager = Manager();
    if (manager) car = manager->CreateCar();
    if (!car) tqLogError("Phys", "vehicle without a car: the scene has no vehicle model");
    bodyMass = 1000.0f;
    // Configure would take vehicleLock a second time, so the variant that expects it to be held is
    // called. It runs without a car too, which leaves a usable config behind.
    Configure_Locked(DefaultVehicleConfig());
    if (car) {
        car->SetSimpleWheelMode(0);
        car->SetSubsteps(m_system->substeps);
        car->SetGear(1);
    }
    // The model applies gravity and hands it over with its impulses.
    if (PxRigidDynamic* body = Body(actor)) body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    // The pool comes before the manager: a vehicle that finds no slot keeps its car out of the
    // manager, so no car is simulated whose results nobody collects.
    m_poolSlot = physicsScene.m_vehicles.Add(this);
    if (!m_poolSlot)
        tqLogError("Phys", "vehicle pool full (%u): the new vehicle is never stepped",
                   physicsScene.m_vehicles.capacity);
    else if (car)
        manager->AddCar(car);
}

// The car is not given back here; ReleaseCar_Locked does that.
VdVehicle::~VdVehicle() = default;

CarManager* VdVehicle::Manager() const { return m_system ? static_cast<CarManager*>(m_system->model.model) : nullptr; }

void VdVehicle::ReleaseCar_Locked() {
    // Makes a second call harmless, as car is cleared at the end. The order below matters: the
    // controller lets go first, then the manager forgets the car, and only then is it released.
    if (!car) return;
    if (CarManager* manager = Manager()) {
        // The controller holds a reference of the car it was last bound to.
        auto* controller = static_cast<CarController*>(manager->GetController());
        if (controller->Car() == car) controller->SetCar(nullptr, 0.0f, 0.0f);
        manager->RemoveCar(car);
    }
    car->Release();
    car = nullptr;
}

void VdVehicle::OnActorReleased(const PhysicsActor* released) {
    // Actors are borrowed, so pointers to the released one are dropped, both the chassis and the
    // ground under a wheel. With actor null, Body returns null and TransferState asks for no rays.
    if (released == actor) actor = nullptr;
    for (WheelContact& c : wheelContacts)
        if (c.actor == released) c.actor = nullptr;
}

// ---------------------------------------------------------------------------
// Configuration

float AcceptedBodyMass(float requested, float previous) {
    static const VehicleConfig builtIn = DefaultVehicleConfig();
    // The rule of SanitizeConfig for a mass that comes alone: a request of -5 after 1200 gives
    // 1200.
    Keep(requested, previous, builtIn.bodyMass, Positive, "bodyMass");
    return requested;
}

void ConfigureCarModel(IVdCar& car, const VehicleConfig& c, CarModelBody& body) {
    // Each case falls into the next, so three axles bind the wheel pairs 4/5, 2/3 and 0/1. A count
    // of 0 or above 4 binds none.
    switch (c.numAxles) {
        case 4:
            car.SetRear2Axle(6, 7);
            [[fallthrough]];
        case 3:
            car.SetRear1Axle(4, 5);
            [[fallthrough]];
        case 2:
            car.SetRearAxle(2, 3);
            [[fallthrough]];
        case 1:
            car.SetFrontAxle(0, 1);
            break;
        default:
            break;
    }
    for (u32 i = 0; i < VehicleConfig::MAX_WHEELS; ++i) {
        IVdWheel* w = car.GetWheel(s32(i));
        if (!w) continue;
        // Doubled in 64 bits, since a huge axle count doubled in 32 bits could wrap to a small
        // number. Wheel i belongs to axle i / 2, and wheels past the last axle are switched off so
        // that none stays on from an earlier configuration.
        if (u64(i) < 2 * u64(c.numAxles))
            SetupWheel(*w, c.axles[i / 2], c.wheelTopPositions[i]);
        else
            w->SetEnabled(false);
    }
    const u32 axles = std::min(c.numAxles, VehicleConfig::MAX_AXLES);
    for (u32 j = 0; j < axles; ++j) {
        const AxleConfig& a = c.axles[j];
        // The tyre setters take the width times 1000 and the profile in percent: 0.225 and 0.45
        // become 225 and 45.
        const float width = a.tyreWidth * 1000.0f, profile = a.tyreProfile * 100.0f;
        switch (j) {
            case 0:
                car.SetFrontTyre(a.tyreType, width, profile);
                car.SetFrontAntiRoll(a.stabilizerSpringCoefficient);
                car.SetFrontSuspensionType(a.suspension);
                break;
            case 1:
                car.SetRearTyre(a.tyreType, width, profile);
                car.SetRearAntiRoll(a.stabilizerSpringCoefficient);
                car.SetRearSuspensionType(a.suspension);
                break;
            // The third and fourth axles get only a tyre here; anti-roll and suspension type are
            // set for the first two.
            case 2:
                car.SetRear1Tyre(a.tyreType, width, profile);
                break;
            default:
                car.SetRear2Tyre(a.tyreType, width, profile);
                break;
        }
    }

    car.SetEngineCutRpm(c.engineCutRPM);
    car.SetIdleRpm(c.engineIdleRPM);
    car.SetRevLimiter(c.engineRPMLimiter, c.engineRPMLimiterPenalty);
    car.SetStarterMaxRpm(c.starterMaxRPM);
    car.SetEngineBrakeRatio(c.engineBrakeTorqueRatio);
    car.SetEngineInertiaRatio(c.engineInertiaRatio);
    car.SetMaxTurboPressure(c.maxTurboPressure);
    car.SetClutchTorque(c.clutchTorque);
    car.SetTractionControlParams(c.tcSlipThreshold, c.tcSlipScale, c.tcMaxFuelRestriction, c.tcKmhThreshold);

    // Limits the reads to the array. The count goes in first, then the samples, then
    // FinishTorqueCurve; ApplyTorqueCurve keeps the same order.
    const u32 samples = std::min(c.numTorqueSamples, VehicleConfig::MAX_TORQUE_SAMPLES);
    car.SetTorqueSampleCount(s32(samples));
    for (u32 k = 0; k < samples; ++k) car.SetTorqueSample(s32(k), c.torqueCurve[k].rpm, c.torqueCurve[k].torque);
    car.FinishTorqueCurve();

    car.SetDrivetrain(c.drivetrain);
    car.SetFinalDrive(c.finalDrive);
    // The top gear is an index, so 7 gears give 6 and no gears give -1. The limit of 1000 keeps a
    // huge count from turning negative in the conversion to s32.
    car.SetTopGear(s32(std::min(c.numGears, 1000u)) - 1);
    const u32 gears = std::min(c.numGears, VehicleConfig::MAX_GEARS);
    for (u32 k = 0; k < gears; ++k) car.SetGearRatio(s32(k), c.gearRatios[k]);
    car.SetManualShifting(c.automaticShifting ? 0 : 1);
    car.SetGearUpRpm(c.gearUpLimitRPM);
    car.SetGearDownRpm(c.gearDownLimitRPM);
    car.SetGearTargetRpm(c.gearChangeTargetRPM);

    car.SetBrakeTorque(c.brakeTorque);
    car.SetBrakeFrontBalance(c.brakeFrontBalance);
    car.SetViscousCoefficient(c.viscousDifferentialCoefficient);
    car.SetAckermann(c.ackerman);
    car.SetAeroCx(c.aeroCx);
    car.SetAeroSx(c.aeroSx);
    car.SetFrontDownforce(c.aeroFrontDownforce);
    car.SetRearDownforce(c.aeroRearDownforce);
    car.SetDownforceSpeedLimit(c.aeroDownforceKmhLimit);
    car.SetAbs(c.abs);
    car.SetTractionControl(c.tractionControl);
    car.SetAutoClutchRate(c.automaticClutch);

    const TVec4<float>& size = c.bodySize;
    // Fills body.inertia, while SetMassBalance below fills body.centreOfMass. Configure_Locked
    // uses both for the rigid body, so the model and PhysX work with the same figures.
    car.SetMassAndSize(c.bodyMass, size.x, size.y, size.z, body.inertia);
    // The balance is (right, up, forward) in the game's axes, which the model
    // was given as its right, up and forward.
    const VdVec3 boxMin{-size.x / 2, 0.0f, -size.z / 2}, boxMax{size.x / 2, size.y, size.z / 2};
    car.SetMassBalance(c.bodyBalance.x * 100.0f, false, c.bodyBalance.y * 100.0f, false, c.bodyBalance.z * 100.0f,
                        &boxMin, &boxMax, &body.centreOfMass);
}

void VdVehicle::Configure(const VehicleConfig& c) {
    FutexLock lock(m_system->vehicleLock);
    // Compared with the request as it came, not with the corrected config: a caller that repeats a
    // refused value each tick then causes no new setup and no new log line. The bytes are
    // compared, so a difference in padding costs at most a needless setup.
    if (m_configured && memcmp(&c, &m_requested, sizeof(VehicleConfig)) == 0) return;
    Configure_Locked(c);
}

// The caller holds vehicleLock. The request is checked against the last accepted config, which is
// replaced only once the new one has been corrected.
void VdVehicle::Configure_Locked(const VehicleConfig& requested) {
    m_requested = requested;
    m_configured = true;
    VehicleConfig c = requested;
    SanitizeConfig(c, config);
    if (!car) {
        // Stored even without a car, because getters such as GetSteeringAngles read config.
        config = c;
        return;
    }
    // These checks report a bad count but do not correct it; the counts are limited again where
    // they index an array.
    tqVerifyMsg(c.numAxles <= 4, "c.numAxles <= 4");
    tqVerifyMsg(c.numTorqueSamples < VehicleConfig::MAX_TORQUE_SAMPLES,
                "c.numTorqueSamples < VehicleConfig::MAX_TORQUE_SAMPLES");
    tqVerifyMsg(c.numGears < VehicleConfig::MAX_GEARS, "c.numGears < VehicleConfig::MAX_GEARS");
    // The curve is kept for the boost's multipliers (ApplyTorqueCurve).
    torqueSampleCount = std::min(c.numTorqueSamples, VehicleConfig::MAX_TORQUE_SAMPLES);
    for (u32 k = 0; k < torqueSampleCount; ++k) {
        torqueRPM[k] = c.torqueCurve[k].rpm;
        torqueValue[k] = c.torqueCurve[k].torque;
    }
    CarModelBody made;
    ConfigureCarModel(*car, c, made);
    bodyMass = c.bodyMass;
    // Entries 0, 3 and 5 are the diagonal of the inertia. PhysX takes a zero there as infinite
    // resistance to turning about that axis, so a flat or empty body size must not get through.
    if (Positive(made.inertia[0]) && Positive(made.inertia[3]) && Positive(made.inertia[5]))
        std::copy(made.inertia, made.inertia + 6, inertia);
    else
        tqLogError("Phys", "vehicle configuration: body size gives no inertia, previous inertia kept");
    for (u32 k = 0; k < 4; ++k) bodySize[k] = c.bodySize[k];
    // A centre of mass that is not finite is dropped and the previous one stays.
    if (IsFinite(made.centreOfMass)) {
        centreOfMass[0] = made.centreOfMass.x;
        centreOfMass[1] = made.centreOfMass.y;
        centreOfMass[2] = made.centreOfMass.z;
    }

    // Gives the body the mass, inertia and centre the model works with. Only the diagonal is
    // passed on, as PhysX takes the inertia in the mass frame, which here has no rotation.
    if (PxRigidDynamic* body = Body(actor)) {
        body->setMass(bodyMass);
        body->setMassSpaceInertiaTensor(PxVec3(inertia[0], inertia[3], inertia[5]));
        body->setCMassLocalPose(PxTransform(PxVec3(centreOfMass[0], centreOfMass[1], centreOfMass[2])));
    }
    config = c;
}

void VdVehicle::ApplyTorqueCurve(float multiplier) {
    if (!car) return;
    car->SetTorqueSampleCount(s32(torqueSampleCount));
    // Scales the curve kept by Configure_Locked, not the one now in the car, so calls do not add
    // up: 1.2 twice is still 1.2 times the configured torque, and 1 restores it.
    for (u32 k = 0; k < torqueSampleCount; ++k) car->SetTorqueSample(s32(k), torqueRPM[k], multiplier * torqueValue[k]);
    car->FinishTorqueCurve();
}

// ---------------------------------------------------------------------------
// Queued changes

void VdVehicle::SetInputs(float dt, float steer, float auxSteer, float accel, float brakeInput, float handBrake,
                          float clutchInput, float assistWeight, float assistRate, bool downforce, bool gliderOn,
                          bool autoReverse, bool automatic) {
    // The values are queued as they come; Internal_SetInputs limits them when the call is applied.
    VehicleInputCall call;
    call.vehicle = this;
    call.dt = dt;
    call.steer = steer;
    call.auxSteer = auxSteer;
    call.accel = accel;
    call.brake = brakeInput;
    call.handBrake = handBrake;
    call.clutch = clutchInput;
    call.assistWeight = assistWeight;
    call.assistRate = assistRate;
    call.downforce = downforce;
    call.glider = gliderOn;
    call.autoReverse = autoReverse;
    call.automatic = automatic;
    m_system->QueueInputs(call);
}

void VdVehicle::SetSpeed(float kmh) {
    if (!std::isfinite(kmh)) {
        tqLogError("Phys", "vehicle speed %g refused", double(kmh));
        return;
    }
    // The queued function holds this, so the vehicle must live until the queue has run. The same
    // goes for SetGear and SetTorqueScale.
    m_system->lazy_function([this, kmh] { ApplySpeed(kmh); });
}

void VdVehicle::SetGear(s32 g) {
    m_system->lazy_function([this, g] { ApplyGear(g); });
}

void VdVehicle::SetTorqueScale(float multiplier) {
    if (!std::isfinite(multiplier)) {
        tqLogError("Phys", "vehicle torque scale %g refused", double(multiplier));
        return;
    }
    m_system->lazy_function([this, multiplier] { ApplyTorqueCurve(multiplier); });
}

void VdVehicle::ApplySpeed(float kmh) {
    // Steering left over from before would act on the car at its new speed, so both channels,
    // their filtered values and the pedal states start again from zero.
    brake = clutch = steerAngle = steerFiltered = auxSteerFiltered = steerRaw = auxSteerAngle = 0.0f;
    if (!car) return;
    for (u32 i = 0; i < 4; ++i) {
        IVdWheel* w = car->GetWheel(s32(i));
        const AxleConfig& a = config.axles[i / 2];
        w->SetRollFrictionAdd(a.rollFrictionAdd);
        // The configuration holds this angle in radians and the wheel takes degrees.
        // Internal_SetInputs adds the steering to it later, so this puts back the wheel's rest
        // angle.
        w->SetSteerAngleAdd(a.steerAngleAdd * kRadToDeg);
        w->SetCamber(a.camber);
        w->SetSuspensionCamber(a.suspensionCamberTop, a.suspensionCamberBottom);
    }
    car->SetGear(1);
    car->SetSpeedKmh(kmh);
    // The next UpdateWheelTransforms then resets the stored wheel poses instead of adding to their
    // history.
    resetWheelTransforms = true;
    autoReverseState = 0;
}

void VdVehicle::ApplyGear(s32 g) {
    if (car) car->SetGear(g);
    // Bit 0 means reverse to the automatic reverse in Internal_SetInputs. Setting it with the gear
    // stops the next input from shifting a chosen reverse straight back to first.
    autoReverseState = g < 0 ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Getters

float VdVehicle::GetSteeringAngles(float* maxAngle, float* filtered, float* raw) const {
    // The limit is configured in degrees while the steering state is in radians, so it alone is
    // converted. Null pointers are skipped.
    if (maxAngle) *maxAngle = DegToRad(config.maxSteering);
    if (filtered) *filtered = steerFiltered;
    if (raw) *raw = steerRaw;
    return steerAngle;
}

void VdVehicle::GetWheelGraphicsMatrix(u32 i, Mat4& out) const {
    if (!tqVerifyMsg(i < 4, "i < 4")) {
        // out is written on failure too, so a caller that ignores the check still holds a valid
        // matrix.
        out = Mat4Identity();
        return;
    }
    out = wheelTransforms.m_transforms[2][i];
}

TVec4<float> VdVehicle::GetWheelSize(u32 i) const {
    IVdWheel* w = car && i < VehicleConfig::MAX_WHEELS ? car->GetWheel(s32(i)) : nullptr;
    if (!w) return {};
    return {w->GetWidth(), w->GetRadius(), 0.0f, 0.0f};
}

bool VdVehicle::IsCarEnabled() const { return car && car->IsEnabled(); }

// ---------------------------------------------------------------------------
// The tick

void VdVehicle::ApplyModelImpulses() {
    if (!car || !car->IsEnabled() || !actor || !actor->IsEnabled()) return;
    VdVec3 linear, angular;
    car->GetStepImpulse(&linear, &angular);
    // One bad value would spoil the body's velocity for good, so both impulses are dropped
    // together. The log is written once for each vehicle, as the failure may well repeat every
    // tick.
    if (!IsFinite(linear) || !IsFinite(angular)) {
        if (!m_badImpulseLogged) tqLogError("Phys", "vehicle model gave a non-finite impulse: skipped");
        m_badImpulseLogged = true;
        return;
    }
    // These impulses carry gravity as well, since the constructor turned it off on the body: in a
    // tick without them the car keeps its velocity and does not fall.
    actor->AddTorqueImpulse(T3(angular));
    actor->AddImpulse(T3(linear));
    lastLinearImpulse[0] = linear.x;
    lastLinearImpulse[1] = linear.y;
    lastLinearImpulse[2] = linear.z;
    lastAngularImpulse[0] = angular.x;
    lastAngularImpulse[1] = angular.y;
    lastAngularImpulse[2] = angular.z;
}

u32 VdVehicle::TransferState(float tickLength, WheelTraceRequest* out) {
    PxRigidDynamic* body = Body(actor);
    // Returns how many requests were written. out needs room for four, one for each wheel.
    if (!car || !body) return 0;
    CarBodyState state{};
    state.mass = body->getMass();
    const PxVec3 diagonal = body->getMassSpaceInertiaTensor();
    // The inertia has six entries, with the diagonal at 0, 3 and 5; the others stay zero because
    // PhysX gives only the diagonal.
    state.inertia[0] = diagonal.x;
    state.inertia[3] = diagonal.y;
    state.inertia[5] = diagonal.z;
    state.transform = VdFromMat4(actor->GetTransform());
    state.centerOfMassLocal = Vd(body->getCMassLocalPose().p);
    state.linearVelocity = Vd(body->getLinearVelocity());
    state.angularVelocity = Vd(body->getAngularVelocity());
    car->SetBodyState(&state);
    // Starts empty for this tick; ResolveContact sets the bits of the wheels that touch.
    contactMask = 0;

    u32 count = 0;
    for (u32 i = 0; i < 4; ++i) {
        IVdWheel* w = car->GetWheel(s32(i));
        VdVec3 start, end;
        const bool ray = w->GetSuspensionRay(&start, &end);
        VdMat4 m;
        w->GetDisplayMatrix(&m);
        // The body's velocity at the wheel's centre, including the part from its rotation. It is
        // handed to the wheel before the ray test, so a wheel without a ray has a current value
        // too.
        const VdVec3 v = Vd(PxRigidBodyExt::getVelocityAtPos(*body, Px(m.Translation())));
        w->SetMeasuredContactVelocity(v);
        if (!ray) continue;
        // Requests are packed: if wheel 1 has no ray, out[1] belongs to wheel 2. The answer must
        // therefore be matched by r.wheel, not by its place in out.
        WheelTraceRequest& r = out[count++];
        r = WheelTraceRequest();
        r.start[0] = start.x, r.start[1] = start.y, r.start[2] = start.z;
        r.end[0] = end.x, r.end[1] = end.y, r.end[2] = end.z;
        // How far the wheel moves in one tick: at 30 m/s and 1/60 s, 0.5 m.
        r.sweep[0] = v.x * tickLength, r.sweep[1] = v.y * tickLength, r.sweep[2] = v.z * tickLength;
        r.vehicle = this;
        r.chassis = actor;
        r.wheel = i;
        const AxleConfig& a = config.axles[i / 2];
        r.magLevDistance[0] = a.tyreRadius + 0.5f;
        // Reaches as far as the pull can act: in ResolveContact it ends at range + 2 * fade. With
        // radius 0.3, range 0.2 and fade 0.1 the distance grows from 0.8 to 1.2. A gliding car
        // skips the addition.
        if (!glider && a.magLevForce != 0.0f) r.magLevDistance[0] += a.magLevRange + 2.0f * a.magLevFade;
        r.probeDistance = glider ? 10.0f : 0.0f;
    }
    // Runs before the new rays are answered: ResolveContact gets fresh skid values, while the
    // feedback made here still reads the contacts of the previous answers.
    UpdateReadout();
    return count;
}

void VdVehicle::ResolveContact(WheelTraceRequest& r) {
    if (!car || r.wheel >= 4) return;
    IVdWheel* w = car->GetWheel(s32(r.wheel));
    const AxleConfig& axle = config.axles[r.wheel / 2];
    const float R = axle.tyreRadius;
    // Radius of the rim: a tyre of 0.3 with a profile of 0.4 has a rim of 0.18.
    const float rim = (1.0f - axle.tyreProfile) * R;
    const VdVec3 start = Vd(r.start);
    const VdVec3 axis = NormalizeOrKeep(start - Vd(r.end));

    VdVec3 n = Vd(r.hitNormal);
    // axis points from the end of the ray back to its start, so ground under the wheel has a
    // normal along it. A normal that is zero or faces the other way cancels the contact, and the
    // turned one is written back for later readers of the request.
    if (Dot(n, axis) <= 0.0f) {
        n = -n;
        r.contact = false;
        r.hitNormal[0] = n.x, r.hitNormal[1] = n.y, r.hitNormal[2] = n.z;
    }
    const VdVec3 hit = Vd(r.hitPosition);
    const float d = Length(hit - start);
    const bool rimTouches = d < R + 0.1f;
    float g = 1.0f, s = 1.0f, k = 0.0f;
    if (r.contact) {
        if (!tractionControlOn) {
            // An unset (zero) multiplier leaves the tyre its grip: the
            // built-in car has traction control off and none set.
            float forwards = 0.0f, sideways = 0.0f;
            w->GetNoTCFrictionMultipliers(&forwards, &sideways);
            if (Positive(forwards)) g = forwards;
            if (Positive(sideways)) s = sideways;
        }
        const float e = w->GetRadius() - w->GetSidewall();
        // The profile is refused at 0, so R > r.
        k = (w->GetLoadedRadius() - rim) / (R - rim);
        // A squashed tyre loses grip in proportion to squashSlip: with g = 1 and k = 0.75, a
        // squashSlip of 0.5 gives 0.5 + 0.5 * 0.75 = 0.875, and 0 leaves g alone.
        g = (1.0f - axle.squashSlip) * g + axle.squashSlip * VdClamp01(g - (1.0f - k));
        if (rimTouches) {
            // A second loss close to the rim, from none at d = rim to the full amount at d = e.
            // Equal radii would divide by zero and count as no loss.
            const float rimRatio = rim != e ? VdClamp01((d - e) / (rim - e)) : 1.0f;
            g = (1.0f - axle.superSquashSlip) * g + axle.superSquashSlip * VdClamp01(g - (1.0f - rimRatio));
        }
        w->SetForceScales(g, s, 1.0f);
    } else {
        // Without this a wheel in the air would keep the scales of its last contact.
        w->SetForceScales(1.0f, 1.0f, 1.0f);
    }

    // Ends up non-null in every case, so a hit without a material of its own drives on the default
    // surface.
    r.surfaceMaterial = r.hitMaterial ? r.hitMaterial->SurfaceMaterial() : nullptr;
    if (!r.surfaceMaterial) r.surfaceMaterial = &DefaultSurfaceMaterial();
    WheelRayHit rayHit;
    rayHit.point = hit;
    rayHit.normal = n;
    rayHit.surface = r.surfaceMaterial;
    w->SetRayHit(!r.contact, r.contact ? &rayHit : nullptr);

    WheelContact& c = wheelContacts[r.wheel];
    if (r.contact) {
        VdVec3 left, right, bottom, normal;
        // A contact enters the record and the mask only when the wheel also yields a skid line.
        // Wheel 2 sets the mask's bit with value 4.
        if (w->GetSkidLine(&left, &right, &bottom, &normal)) {
            c.actor = r.hitActor;
            c.material = r.hitMaterial;
            c.skidLong = wheelSkid[r.wheel][0];
            c.skidLat = wheelSkid[r.wheel][1];
            contactMask |= 1u << r.wheel;
        }
    } else {
        // UpdateFeedback counts a front wheel without a material as off the ground.
        c.material = nullptr;
        c.skidLong = c.skidLat = 0.0f;
    }
    const PhysicsMaterialDesc::EffectType effect =
        r.hitMaterial ? r.hitMaterial->Desc().effect : PhysicsMaterialDesc::Default;
    c.effect = effect;
    c.squash = VdClamp01(1.0f - k);
    c.grip = g;
    // A ground distance of 0 is taken as no measurement and reads as endless clearance. Otherwise
    // 1.0 with a radius of 0.3 gives 0.4.
    c.clearance = r.groundDistance != 0.0f ? r.groundDistance - 2.0f * R : INFINITY;
    c.probe = r.probeDistance;

    PxRigidDynamic* body = Body(actor);
    // Acts only once the load has pressed the tyre past its rim: k = -0.25 with a stiffness of
    // 40000 starts from an upward force of 10000 at the rim's lowest point.
    if (r.contact && k < 0.0f && rimTouches && axle.rimStiffness != 0.0f && body) {
        const Mat4 chassis = actor->GetTransform();
        const VdVec3 up = VdRow(chassis, 1);
        VdMat4 m;
        w->GetDisplayMatrix(&m);
        const VdVec3 at = m.Translation() - up * rim;
        VdVec3 f = up * (VdClamp01(-k) * axle.rimStiffness);
        // The rim pushes the chassis up, never along its motion.
        for (const VdVec3& v : {Vd(PxRigidBodyExt::getVelocityAtPos(*body, Px(at))), Vd(body->getLinearVelocity())}) {
            const float speedAlong = Length(v);
            if (speedAlong <= 0.0f) continue;
            const VdVec3 u = v * (1.0f / speedAlong);
            f -= u * VdClamp01(Dot(f, u));
        }
        actor->AddForceAtPosition(T3(f), T3(at));
    }

    float levitation = 0.0f;
    const float m = Length(Vd(r.magLevDistance));
    // Distance at which the wheel counts as touching; the pull starts beyond it. With R 0.3 and
    // rim 0.18, a touch multiplier of 0 gives 0.6 and one of 1 gives 0.48.
    const float t = R + (1.0f - axle.magLevTouchMultiplier) * R + axle.magLevTouchMultiplier * rim;
    const bool magnetic = effect == PhysicsMaterialDesc::Road || effect == PhysicsMaterialDesc::WetRoad ||
                          effect == PhysicsMaterialDesc::Metal || effect == PhysicsMaterialDesc::RumbleStrip;
    if (m - t > 0.0f && magnetic) {
        const float x = m - t, fade = axle.magLevFade, range = axle.magLevRange;
        // Rises over the first fade, holds, and falls to 0 at range + 2 * fade: with fade 0.1 and
        // range 0.2, x = 0.05 and x = 0.35 both give 0.5. Without a fade it is full up to range
        // and gone one unit later, which also avoids dividing by zero.
        const float factor = fade != 0.0f ? (1.0f - VdClamp01((x - (range + fade)) / fade)) * VdClamp01(x / fade)
                                          : 1.0f - VdClamp01(x - range);
        levitation = factor * axle.magLevForce;
    }
    // A positive force pulls the wheel, and with it the car, onto the road.
    w->SetExtraDownForce(std::isfinite(levitation) ? levitation : 0.0f);
}

void VdVehicle::UpdateWheelTransforms(double time) {
    // Called before the car test, so a vehicle without a car has its transforms marked for this
    // time too.
    wheelTransforms.ClearDirty(time);
    if (!car) return;
    const Mat4 chassis = actor ? actor->GetTransform() : Mat4Identity();
    const VdVec3 up = VdRow(chassis, 1), right = VdRow(chassis, 0);
    for (u32 i = 0; i < 4; ++i) {
        IVdWheel* w = car->GetWheel(s32(i));
        VdMat4 vm;
        w->GetDisplayMatrix(&vm);
        const Mat4 m = Mat4FromVd(vm);
        // Frozen transforms keep their stored poses, yet the contact points below still follow the
        // car.
        if (!wheelTransforms.m_frozen) {
            if (resetWheelTransforms)
                wheelTransforms.ResetTransform(i, m);
            else
                wheelTransforms.SetTransform(i, m);
        }
        WheelContact& c = wheelContacts[i];
        c.wheelIdx = i;
        c.up = V4(up, chassis.rows[1].w);
        // Lies 0.05 above the tyre's lowest point: a radius of 0.3 puts it 0.25 below the wheel's
        // centre.
        const VdVec3 bottom = vm.Translation() - up * (w->GetRadius() - 0.05f);
        // The w parts go through the same sums as x, y and z, so the points match whole matrix
        // rows, w included.
        const float bottomW = m.rows[3].w - (w->GetRadius() - 0.05f) * chassis.rows[1].w;
        c.bottom = V4(bottom, bottomW);
        // The two edges stand 0.347 to each side along the chassis' right axis, so a trail is
        // 0.694 wide whatever the tyre's width.
        c.trailEdgeA = V4(bottom + right * 0.347f, bottomW + 0.347f * chassis.rows[0].w);
        c.trailEdgeB = V4(bottom - right * 0.347f, bottomW - 0.347f * chassis.rows[0].w);
        VdVec3 start, end;
        w->GetSuspensionRay(&start, &end);
        c.rayStart = T3(start);
        c.bottomPoint = T3(bottom);
    }
    // Cleared after the loop, so that all four wheels see the same reset.
    resetWheelTransforms = false;
}

void VdVehicle::InterpolateWheels(float weight) { wheelTransforms.Interpolate(weight); }

// ---------------------------------------------------------------------------
// Read-out and feedback

void VdVehicle::UpdateReadout() {
    if (!car) return;
    speed = FiniteOr0(car->GetSpeedKmh());
    rpm = FiniteOr0(car->GetEngineRpm());
    revLimiterRPM = FiniteOr0(car->GetRevLimiterRpm());
    gear = car->GetGear();
    engineValue = FiniteOr0(car->GetEngineTorque());
    // Reads as zero during a gear change, which also silences the vibration UpdateFeedback derives
    // from it.
    engineLoad = car->IsShifting() ? 0.0f : FiniteOr0(car->GetEngineLoad());
    // ResolveContact reads this copy to decide whether the friction multipliers for driving
    // without traction control apply.
    tractionControlOn = car->GetTractionControl() != 0;
    limiterThrottle = FiniteOr0(car->GetFuelFactor());
    absActiveWheels = FiniteOr0(car->GetAbsActiveWheels());
    float sumLong = 0.0f, sumLat = 0.0f;
    for (u32 i = 0; i < 4; ++i) {
        IVdWheel* w = car->GetWheel(s32(i));
        VdVec3 longForce, latForce;
        w->GetLongitudinalForceSum(&longForce);
        w->GetLateralForceSum(&latForce);
        // Skid weighted by the force behind it, so a wheel that slips with hardly any load counts
        // for little: a skid of 0.2 under a force of 5000 gives 0.1.
        wheelSkid[i][0] = FiniteOr0(w->GetLongitudinalSkid() * Length(longForce) * 0.0001f);
        wheelSkid[i][1] = FiniteOr0(w->GetLateralSkid() * Length(latForce) * 0.0001f);
        sumLong += wheelSkid[i][0];
        sumLat += wheelSkid[i][1];
    }
    if (skipMeanSkid) {
        // The flag holds for one update: the old means stay for that tick, then averaging goes on.
        skipMeanSkid = false;
    } else {
        meanSkidLong = sumLong * 0.25f;
        meanSkidLat = sumLat * 0.25f;
    }
    UpdateFeedback();
}

void VdVehicle::UpdateFeedback() {
    if (!car) return;
    const float v = FiniteOr0(car->GetSpeedKmh());
    const float maxSteer = DegToRad(config.maxSteering);
    const VehicleConfig& c = config;

    float airborne = 0.0f, dirt = 0.0f, sand = 0.0f, rumble = 0.0f;
    // Only the front wheels, 0 and 1, feed this sum; the surfaces of all four add to it below.
    float slip = 2.0f * (wheelSkid[0][0] + wheelSkid[0][1] + wheelSkid[1][0] + wheelSkid[1][1]);
    for (u32 i = 0; i < 4; ++i) {
        const WheelContact& w = wheelContacts[i];
        // Half for each front wheel, so both off the ground give 1. The rear wheels do not count.
        if (i < 2 && !w.material) airborne += 0.5f;
        // The parts add up over the wheels and are clamped at the end: two wheels on sand give
        // dirt 0.8 and sand 1, and four on a wet road bring slip to its limit.
        switch (w.effect) {
            case PhysicsMaterialDesc::WetRoad:
                slip += 0.25f;
                break;
            case PhysicsMaterialDesc::Grass:
                dirt += 0.1f;
                slip += 0.25f;
                break;
            case PhysicsMaterialDesc::Dirt:
                dirt += 0.2f;
                break;
            case PhysicsMaterialDesc::Sand:
                dirt += 0.4f;
                sand += 0.5f;
                break;
            case PhysicsMaterialDesc::Gravel:
                dirt += 0.05f;
                break;
            case PhysicsMaterialDesc::Snow:
                sand += 0.5f;
                break;
            case PhysicsMaterialDesc::Ice:
                slip += 0.5f;
                break;
            case PhysicsMaterialDesc::Metal:
                slip += 0.1f;
                break;
            case PhysicsMaterialDesc::RumbleStrip:
                rumble += 0.25f;
                break;
            default:
                break;
        }
    }

    // The feedback torques: the front axle's aligning torque and its
    // steering load.
    float steeringLoad = 0.0f;
    for (s32 i = 0; i < 2; ++i) steeringLoad += car->GetWheel(i)->GetSteeringLoadSum();

    VehicleFeedbackEffects& f = feedback;
    f.active = 1;
    f.steeringTorque = FiniteOr0(car->GetFrontAligningTorque() * c.forceFeedbackScale);
    // The steering load keeps a tenth of its strength at a standstill and reaches all of it at
    // forceFeedbackSpeed; at half that speed the factor is 0.55.
    f.steeringForce =
        FiniteOr0(steeringLoad * (0.1f + 0.9f * SpeedRatio(v, c.forceFeedbackSpeed)) * c.forceFeedbackScale);
    f.centering = 0.0f;
    // A quarter for each wheel the ABS is working on, faded in up to 20 km/h: two wheels at 20
    // km/h or more give 0.5.
    f.abs = FiniteOr0(car->GetAbsActiveWheels() * VdClamp01(v * 0.05f) * 0.25f);
    f.skid = FiniteOr0(VdClamp01((meanSkidLong + meanSkidLat) * 0.5f));
    f.vibration = FiniteOr0(engineLoad * SpeedRatio(v, c.vibrationSpeed));
    f.rumbleStrip = VdClamp01(rumble);
    // From km/h to m/s: 72 becomes 20. displaySpeed keeps km/h.
    f.speed = v * 0.2777778f;
    f.rpm = FiniteOr0(car->GetEngineRpm());
    f.rpmFirstLed = FiniteOr0(car->GetEngineCutRpm());
    f.rpmRedLine = FiniteOr0(car->GetRevLimiterRpm());
    f.displaySpeed = v;
    f.wet = g_vehicleWetFlag != 0 ? 1.0f : 0.0f;
    f.slip = FiniteOr0(VdClamp01(slip));
    f.airborne = VdClamp01(airborne);
    f.dirt = VdClamp01(dirt);
    f.sand = VdClamp01(sand);
    f.maxWheelAngle = FiniteOr0(c.physicalWheelRange);
    // A car without steering reads as centred.
    f.wheelPosition = maxSteer != 0.0f ? FiniteOr0(steerRaw / maxSteer) : 0.0f;
    f.wheelTarget = maxSteer != 0.0f ? FiniteOr0(steerAngle / maxSteer) : 0.0f;
}

// ---------------------------------------------------------------------------
// Driver inputs

void VdVehicle::Internal_SetInputs(const VehicleInputCall& in) {
    if (!car) return;
    const VehicleConfig& c = config;
    // Inputs come from devices, the network and replays.
    const float dt = Input(in.dt, 0.0f, 0.1f);
    const float steer = Input(in.steer, -1.0f, 1.0f);
    float accel = Input(in.accel, 0.0f, 1.0f);
    float brakeIn = Input(in.brake, 0.0f, 1.0f);
    float handBrake = Input(in.handBrake, 0.0f, 1.0f);
    float clutchIn = Input(in.clutch, 0.0f, 1.0f);
    const float assistWeight = FiniteOr0(in.assistWeight);
    const float assistRate = FiniteOr0(in.assistRate);
    const bool downforce = in.downforce != 0;

    car->SetDrone(c.drone, droneTilt);
    // A drone stands with brakes on and clutch out, whatever the pedals say.
    if (c.drone) brakeIn = handBrake = clutchIn = 1.0f;
    // Stored before the automatic reverse can swap the pedals, so the field tells which pedal was
    // pressed and not what it does.
    brake = brakeIn;
    clutch = clutchIn;
    glider = in.glider != 0;
    car->SetAbs(c.abs && brakeIn > c.absThreshold);
    // Shifts by itself only when both the configuration and the driver ask for it.
    car->SetManualShifting(c.automaticShifting && in.automatic ? 0 : 1);
    // Written as a negation so that a NaN engine speed is replaced as well.
    if (!(car->GetEngineRpm() >= 500.0f)) car->SetEngineRpm(500.0f);
    const float v = car->GetSpeedKmh();

    if (in.autoReverse) {
        // kReverse remembers the direction and kLatch marks a change just made; the following call
        // only clears the latch and leaves gear and pedals as they are.
        constexpr u32 kLatch = 0x80000000u, kReverse = 1u;
        if (autoReverseState & kLatch) {
            autoReverseState &= ~kLatch;
        } else {
            const s32 g = car->GetGear();
            const float r = car->GetEngineRpm();
            // The direction may change only with the engine near idle and the car slow, or when it
            // rolls forward faster than 10 km/h out of a forward gear. At 5 km/h in first with
            // brake 0.8 and no throttle it goes to reverse.
            if (std::fabs(r) <= c.engineIdleRPM + 1.0f && (std::fabs(v) <= 10.0f || (g < 1 && v > 10.0f))) {
                if (g >= 1 && brakeIn > accel)
                    autoReverseState = kLatch | kReverse;
                else if (g < 1 && accel > brakeIn)
                    autoReverseState = kLatch;
            }
            if (autoReverseState & kReverse) {
                car->SetGear(-1);
                // In reverse the brake pedal drives and the throttle brakes. Everything below
                // works with the swapped values.
                std::swap(accel, brakeIn);
            } else if (g < 1) {
                car->SetGear(1);
            }
        }
    }
    // Braking below 50 km/h opens the clutch so the engine does not work against the brakes:
    // nothing up to a brake of 0.25, 0.75 at 0.5, and fully out from about 0.58. The pedal is
    // added on top.
    if (c.automaticClutch != 0.0f && v < 50.0f) clutchIn = VdClamp01(VdClamp01((brakeIn - 0.25f) * 3.0f) + clutchIn);
    // The engine's idle throttle would push a slow car the driver gives no
    // throttle, as an automatic creeps: the automatic clutch keeps out until
    // the driver asks for drive, so a car left alone stays where it stands.
    if (c.automaticClutch != 0.0f && !(accel > 0.0f) && std::fabs(v) < kRestClutchKmh) clutchIn = 1.0f;

    tqVerifyMsg(!std::isnan(steer), "!isnan(steer)");
    auto* controller = static_cast<CarController*>(Manager()->GetController());
    {
        const float maxAngle = DegToRad(c.maxSteering);
        // One controller serves both steering channels, so each binds it anew with its own limit
        // and current angle before use.
        controller->SetCar(car, maxAngle, steerAngle);
        controller->SetDigitalInput(downforce);
        controller->SetDirect(steer);
        controller->Update(steer, dt * 1000.0f);
        const float assisted = controller->GetAngle();
        // Asks the same controller again without an Update, for the angle the input alone gives.
        // The assisted angle must be saved before this.
        controller->SetDirect(steer);
        const float rawAngle = controller->GetAngle();
        tqVerifyMsg(!std::isnan(rawAngle), "!isnan(rawAngle)");
        steerFiltered = DampTowards(steerFiltered, assisted, dt * assistRate * c.steerSpeed);
        steerRaw = rawAngle;
        const float w = assistWeight * c.steerAssist;
        // w blends the two: 0 follows the raw angle, 1 the filtered one. SteerTowards then limits
        // how fast the wheels get there.
        steerAngle = SteerTowards(steerAngle, (1.0f - w) * rawAngle + w * steerFiltered, assistRate * c.steerSpeed, dt);
    }
    {
        // The auxiliary channel's rule: a NaN input is full left.
        const float aux = std::isnan(in.auxSteer) ? -1.0f : std::clamp(in.auxSteer, -1.0f, 1.0f);
        const float maxAngle = DegToRad(c.maxAuxSteering);
        // Same steps as above with the auxiliary limits and state. An infinite input ends at full
        // lock here, whereas Input turns it into 0 for the main channel.
        controller->SetCar(car, maxAngle, auxSteerAngle);
        controller->SetDigitalInput(0);
        controller->SetDirect(aux);
        controller->Update(aux, dt * 1000.0f);
        const float assisted = controller->GetAngle();
        controller->SetDirect(aux);
        const float rawAngle = controller->GetAngle();
        auxSteerFiltered = DampTowards(auxSteerFiltered, assisted, dt * assistRate * c.auxSteerSpeed);
        const float w = assistWeight * c.auxSteerAssist;
        auxSteerAngle =
            SteerTowards(auxSteerAngle, (1.0f - w) * rawAngle + w * auxSteerFiltered, assistRate * c.auxSteerSpeed, dt);
    }

    car->SetSteering(steerAngle, 0.0f, 0.0f);
    // The automatic clutch's disengagement as the model left it (at least 1
    // right after a gear change), read before the pedal replaces it.
    const float autoClutch = car->GetClutch();
    car->SetClutch(clutchIn);
    // Throttle falls as the clutch opens, so the engine does not race: an automatic clutch of 0.5
    // with a pedal of 0.2 leaves 1 - 0.45 = 0.55 of it, and a pedal of 1 leaves none.
    if (c.automaticClutch != 0.0f) accel *= 1.0f - std::max(autoClutch * 0.9f, clutchIn);
    car->SetBrake(brakeIn);
    car->SetHandbrake(handBrake);
    car->SetThrottle(accel);

    const u32 wheels = u32(std::min<u64>(2 * u64(c.numAxles), VehicleConfig::MAX_WHEELS));
    for (u32 i = 0; i < wheels; ++i) {
        IVdWheel* w = car->GetWheel(s32(i));
        const AxleConfig& a = c.axles[i / 2];
        const float side = (i & 1) ? 1.0f : -1.0f;
        // Non-zero on one side only: steer 1 gives 1 for odd wheels and 0 for even ones.
        const float u = VdClamp01(side * steer);
        // Shortens the spring by up to a tenth on the side steered to: 0.5 with frictionSteering 1
        // becomes 0.45 at full lock, while the other side keeps 0.5.
        const float spring = a.frictionSteering != 0.0f
                                 ? a.maxSpringLength * ((1.0f - 0.1f * a.frictionSteering) * u + (1.0f - u))
                                 : a.maxSpringLength;
        w->SetMaxSpringLength(spring);
        // The angles are summed in radians and converted once, replacing the rest angle ApplySpeed
        // set.
        w->SetSteerAngleAdd(
            (a.addSteeringAngle * steerAngle + a.steerAngleAdd + a.addAuxSteeringAngle * auxSteerAngle) * kRadToDeg);
        w->SetCamber(a.camber + side * steerAngle * a.engineSteering);
    }

    // Each input switches off the car's own drag and downforce, overriding what ConfigureCarModel
    // set, so the configured values do not act on a driven car.
    car->SetAeroSx(0.0f);
    car->SetAeroCx(0.0f);
    car->SetDownforceSpeedLimit(5000.0f);
    car->SetFrontDownforce(0.0f);
    car->SetRearDownforce(0.0f);
    car->SetTractionControl(c.tractionControl && !downforce);
    for (u32 i = 0; i < wheels; ++i) {
        const AxleConfig& a = c.axles[i / 2];
        // The downforce input takes away the stability control's bleed, as it does traction
        // control above; the next input without it puts the configured values back.
        car->GetWheel(s32(i))->SetEsp(a.espSlipRatio, downforce ? 0.0f : a.espBleedFraction, a.espMaxForce);
    }
}

}  // namespace tavik
