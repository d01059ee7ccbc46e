#pragma once
// The scene's vehicle system as the physics step sees it: created with the
// scene, drained when a frame runs no tick, and run before and after every
// tick. Producers queue inputs and changes under queueLock; vehicleLock
// guards the model and every vehicle and is always taken first.
//
// The vehicle model (the game's) makes the surface materials; the physics
// layer reaches it only through VehicleModelHooks, which the game hands to
// the api. Without them a physics material has no surface material.
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include "tavik/core/bind.h"

#include "tavik/core/array.h"
#include "tavik/core/interface.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/futex.h"
#include "tavik/core/thread/index_batch.h"
#include "tavik/core/types.h"

namespace physx {
struct PxShimRayRegion;
}

namespace tavik {

class Scope;
class PhysicsScene;
class PhysicsVehicle;
class IVdMaterial;
class JobPool;

// The vehicle model's surface material.
using VehicleSystemMaterial = IVdMaterial;

struct PhysicsMaterialDesc {
    enum EffectType : s32 {
        Default,
        Road,
        WetRoad,
        Grass,
        Dirt,
        Sand,
        Gravel,
        Snow,
        Ice,
        Metal,
        RumbleStrip,
    };
    const char* name = nullptr;   // may be null; a material copies it
    float staticFriction = 0;     // = 0
    float dynamicFriction = 0;    // = 0
    float rollingFriction = 0;    // = 0
    float restitution = 0;        // = 0
    float bumpMin = 0;            // = 0 // lowest bump offset added to the ground
    float bumpMax = 0;            // = 0 // highest bump offset
    float bumpScale = 0;          // = 0 // the surface takes at least 1
    float diggable = 0;           // = 0 // how far tyres dig in
    EffectType effect = Default;  // = Default // kind of surface for effects
};

struct VehicleSystemData;

// How the physics layer asks the game's vehicle model for surface materials
// and for the model a scene's vehicle system steps.
struct VehicleModelHooks {
    // A new surface material, configured from desc; null when none was made.
    VehicleSystemMaterial* (*createMaterial)(const PhysicsMaterialDesc& desc);
    void (*destroyMaterial)(VehicleSystemMaterial* material);
    // Makes the system's model in scope (gravity, axes, default surface) and
    // sets system.model; may be null.
    void (*createModel)(Scope& scope, VehicleSystemData& system);
};

// Sets, in this order, static friction, dynamic friction, restitution,
// rolling friction, bump min, bump max, max(bump scale, 1) and diggable.
// Defined beside the vehicle model.
void ConfigureVehicleSystemMaterial(VehicleSystemMaterial* material, const PhysicsMaterialDesc& desc);

// The scene's vehicle slots: one per physics vehicle, null when free.
struct VehicleSlots {
    PhysicsVehicle** slots = nullptr;
    u32 capacity = 0;

    // The lowest free slot, now holding v; null when every slot is taken.
    PhysicsVehicle** Add(PhysicsVehicle* v);
};

class PhysicsActor;
class PhysicsMaterial;

// One queued driver input update; its meaning is the vehicle's input step.
struct VehicleInputCall {
    PhysicsVehicle* vehicle = nullptr;
    float dt = 0;
    float steer = 0, auxSteer = 0, accel = 0, brake = 0, handBrake = 0, clutch = 0, assistWeight = 0, assistRate = 0;
    u8 downforce = 0, glider = 0, autoReverse = 0, automatic = 0;
};

// One wheel ray of one tick: filled by the vehicle's state transfer, answered
// by the ray job, read back by the vehicle's contact resolution.
struct WheelTraceRequest {
    float start[4] = {};  // top of the suspension, world
    float end[4] = {};    // lowest reach of the wheel, world
    float sweep[4] = {};  // chassis velocity at the wheel times the tick length
    PhysicsVehicle* vehicle = nullptr;
    PhysicsActor* chassis = nullptr;  // the ray ignores it
    u32 wheel = 0;
    float magLevDistance[3] = {};  // in: [0] the probe length; out: start to its hit, or zero
    float probeDistance = 0;       // in: probe length, 0 for none; out: hit distance or -1
    PhysicsActor* hitActor = nullptr;
    PhysicsMaterial* hitMaterial = nullptr;
    float hitPosition[3] = {};
    float hitNormal[3] = {};
    VehicleSystemMaterial* surfaceMaterial = nullptr;
    float groundDistance = 0;  // 0 when nothing was hit
    bool contact = false;
};

// What the system asks of a vehicle; the game's VdVehicle implements it. All
// calls but the input and deferred ones run with vehicleLock held. Destroyed
// only through Interface<PhysicsVehicle>::Instance_Destruct.
class PhysicsVehicle : public Interface<PhysicsVehicle> {
public:
    virtual void Internal_SetInputs(const VehicleInputCall& call) = 0;
    virtual void ApplyModelImpulses() = 0;
    virtual bool IsCarEnabled() const = 0;
    // Hands the chassis state to the car; appends at most 4 requests and
    // returns how many.
    virtual u32 TransferState(float tickLength, WheelTraceRequest* out) = 0;
    virtual void ResolveContact(WheelTraceRequest& request) = 0;
    virtual void UpdateWheelTransforms(double time) = 0;
    virtual void InterpolateWheels(float weight) = 0;
    // The physics layer is about to free actor: drop every pointer to it.
    virtual void OnActorReleased(const PhysicsActor* actor) = 0;
    // Lets go of the model's car; both locks held, the pool slot already free.
    virtual void ReleaseCar_Locked() = 0;

    VehicleSystemData* System() const { return m_system; }
    // Null when the pool was full: such a vehicle is never stepped.
    PhysicsVehicle** PoolSlot() const { return m_poolSlot; }

    // Set while the scene re-simulates a network state.
    bool m_repredicting = false;

protected:
    friend class Scope;  // Instance_Destruct destroys through it
    PhysicsVehicle() = default;
    virtual ~PhysicsVehicle() = default;

    VehicleSystemData* m_system = nullptr;
    PhysicsVehicle** m_poolSlot = nullptr;
};

// Waits for a running model job, applies every queued input and change,
// frees the pool slot and the car, then destroys the vehicle.
template <>
void Interface<PhysicsVehicle>::Instance_Destruct(void* p);

// A deferred vehicle change: a small callable kept in place, so queueing
// allocates nothing.
class LazyCall {
public:
    static constexpr u32 kStorage = 48;
    LazyCall() = default;
    template <class F>
    explicit LazyCall(F&& f) {
        using Fn = std::decay_t<F>;
        static_assert(sizeof(Fn) <= kStorage && alignof(Fn) <= alignof(std::max_align_t), "too large a change");
        new (m_storage) Fn(std::forward<F>(f));
        m_call = [](void* p) { (*static_cast<Fn*>(p))(); };
        m_destroy = [](void* p) { static_cast<Fn*>(p)->~Fn(); };
    }
    LazyCall(const LazyCall&) = delete;
    LazyCall& operator=(const LazyCall&) = delete;
    ~LazyCall() {
        if (m_destroy) m_destroy(m_storage);
    }
    explicit operator bool() const { return m_call != nullptr; }
    void operator()() { m_call(m_storage); }

private:
    alignas(std::max_align_t) u8 m_storage[kStorage];
    void (*m_call)(void*) = nullptr;
    void (*m_destroy)(void*) = nullptr;
};

// The model side of a scene's vehicle system, set by the game when it makes
// the scene's car manager.
// Runs body(data, i) once for every i below count, on the calling worker
// and on the pool's other workers at once, and returns when all have
// returned. The bodies must not take vehicleLock (the caller holds it).
struct VehicleParallelFor {
    void* context = nullptr;
    void (*run)(void* context, u32 count, void (*body)(void* data, u32 index), void* data) = nullptr;
};

struct VehicleModelStep {
    void* model = nullptr;
    void (*step)(void* model, float dt) = nullptr;
    // Preferred to step when set: the same step, with the cars that read
    // and write only themselves handed to parallel.
    void (*stepParallel)(void* model, float dt, const VehicleParallelFor& parallel) = nullptr;
};

// The wheel rays of one tick; the index of a vehicle's first request takes
// all of that vehicle's.
struct WheelRayBatch {
    WheelTraceRequest* requests = nullptr;
    u32 count = 0;
    const PhysicsScene* scene = nullptr;
    u32 ignoreGroups = 0;
};

// The collision-group bits every wheel ray of every scene skips: the game
// sets them when it puts vehicles in a group of their own, and they stay
// until another such scene sets them again.
extern constinit Atomic g_wheelRayFilterFlags;

// While not 0 (as it starts), a model step hands its independent cars to
// the pool's workers; the benchmarks clear it to time the serial step.
extern constinit Atomic g_vehicleCarHelpers;

struct VehicleSystemData {
    static constexpr u32 kMaxInputCalls = 4096;
    static constexpr u32 kMaxLazyCalls = 1024;
    static constexpr u32 kRayBatch = 1024;  // requests traced per parallel job

    VehicleSystemData(Scope& scope);
    ~VehicleSystemData();

    // Queues a deferred change for the next drain.
    template <class F>
    void lazy_function(F&& f) {
        FutexLock lock(queueLock);
        if (lazyCalls.Size() == lazyCalls.Capacity()) return ReportFullQueue("deferred change");
        LazyCall* call = lazyCalls.PushBack(std::forward<F>(f));
        tqVerifyMsg(call && *call, "!!f");
    }
    // Queues a driver input update for the next drain.
    void QueueInputs(const VehicleInputCall& call);
    void ReportFullQueue(const char* what);

    float gravity[3] = {0, 0, 0};
    s32 substeps = 10;
    Vector<VehicleInputCall> inputCalls;
    Vector<LazyCall> lazyCalls;
    Futex queueLock;
    Futex vehicleLock;
    Atomic jobsRunning{0};
    float jobDeltaTime = 0;
    const VehicleSlots* jobVehicles = nullptr;
    double jobTime = 0;
    VehicleModelStep model;
    WheelTraceRequest* rayBuffer = nullptr;  // kRayBatch requests, in the scene's scope
    WheelRayBatch rayWork;
    // The rays' and the independent cars' indices, handed to the pool.
    IndexBatch rays;
    IndexBatch cars;
};

namespace internal {
// In the scene's scope, with the scene's gravity and the configured substeps.
// hooks (may be null) make the vehicle model the system steps.
VehicleSystemData* VehicleSystemCreate(Scope& scope, const float (&gravity)[3], s32 substeps,
                                       const VehicleModelHooks* hooks = nullptr);
// A frame without a tick.
void VehicleSystemNoTickUpdate(VehicleSystemData& system);
// Before the rigid-body step of a tick.
void VehicleSystemPreTick(VehicleSystemData& system, float tickLength, const VehicleSlots& vehicles);
// After the rigid-body step of a tick.
void VehicleSystemPostUpdate(VehicleSystemData& system, float tickLength, double time, PhysicsScene& scene,
                             const VehicleSlots& vehicles);
// Steps the model and the wheel transforms of the tick the post-update set up.
void VehicleSystemModelJob(VehicleSystemData& system);
// VehicleParallelFor::run over the system's car batch (context: the system).
void VehicleSystemRunCars(void* context, u32 count, void (*body)(void* data, u32 index), void* data);
// Once per rendered frame.
void VehicleSystemInterpolate(VehicleSystemData& system, float weight, const VehicleSlots& vehicles);
// The physics layer frees actor: every vehicle forgets it, under vehicleLock.
void VehicleSystemActorReleased(VehicleSystemData& system, const VehicleSlots& vehicles, const PhysicsActor* actor);
// The four queries of one wheel: swept, main, levitation and probe; region,
// when given, holds the broadphase leaves around all of them.
void VehicleSystemTraceWheel(const PhysicsScene& scene, u32 ignoreGroups, WheelTraceRequest& request,
                             const physx::PxShimRayRegion* region = nullptr);
// Traces one vehicle's requests (those following the first with the same
// vehicle) over one broadphase walk of the box around their rays.
void VehicleSystemTraceVehicle(const PhysicsScene& scene, u32 ignoreGroups, WheelTraceRequest* requests, u32 count);
}  // namespace internal

}  // namespace tavik

// The effect kind has no record of its own: its values are listed here.
tqREFLECT(tavik::PhysicsMaterialDesc, "struct tavik::PhysicsMaterialDesc", tqFIELD(name), tqFIELD(staticFriction),
          tqFIELD(dynamicFriction), tqFIELD(rollingFriction), tqFIELD(restitution), tqFIELD(bumpMin), tqFIELD(bumpMax),
          tqFIELD(bumpScale), tqFIELD(diggable), tqFIELD(effect), tqENUMERATOR(Default), tqENUMERATOR(Road),
          tqENUMERATOR(WetRoad), tqENUMERATOR(Grass), tqENUMERATOR(Dirt), tqENUMERATOR(Sand), tqENUMERATOR(Gravel),
          tqENUMERATOR(Snow), tqENUMERATOR(Ice), tqENUMERATOR(Metal), tqENUMERATOR(RumbleStrip),
          bind::LuaExposedWithTable());
