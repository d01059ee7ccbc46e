#include "tavik/phys/vehicle_system.h"

#include <algorithm>
#include <cmath>

#include "physx/physx.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/core/thread/thread.h"
#include "tavik/phys/physics_scene.h"

namespace tavik {

constinit Atomic g_wheelRayFilterFlags{0};
constinit Atomic g_vehicleCarHelpers{1};

VehicleSystemData::VehicleSystemData(Scope& scope)
    : inputCalls(scope, kMaxInputCalls), lazyCalls(scope, kMaxLazyCalls) {}

VehicleSystemData::~VehicleSystemData() {
    // A model job or a ray or car helper still queued would touch freed memory.
    BusyWait<0> wait(GetCurrentThreadInfo());
    while (jobsRunning != 0 || rays.listsInFlight != 0 || cars.listsInFlight != 0) wait.Wait();
    tqVerifyMsg(!queueLock.dbg_IsLocked() && !vehicleLock.dbg_IsLocked(), "locks free");
}

PhysicsVehicle** VehicleSlots::Add(PhysicsVehicle* v) {
    for (u32 i = 0; i < capacity; ++i) {
        if (!slots[i]) {
            slots[i] = v;
            return &slots[i];
        }
    }
    return nullptr;
}

void VehicleSystemData::QueueInputs(const VehicleInputCall& call) {
    FutexLock lock(queueLock);
    if (inputCalls.Size() == inputCalls.Capacity()) return ReportFullQueue("input update");
    inputCalls.PushBack(call);
}

void VehicleSystemData::ReportFullQueue(const char* what) {
    tqLOG("ERROR", "Phys", "vehicle queue full: %s dropped", what);
}

namespace internal {
namespace {

// Until no model job runs and no ray helper is queued, helping the caller's
// pool meanwhile (the callers hold no lock).
void WaitForModelJob(VehicleSystemData& system) {
    tqPROFILE_ZONE("Wait");
    BusyWait<0> wait(GetCurrentThreadInfo());
    while (system.jobsRunning != 0 || system.rays.listsInFlight != 0 || system.cars.listsInFlight != 0) wait.Wait();
}

// Inputs first, in order, then the deferred changes; both locks held.
void ApplyQueued(VehicleSystemData& system) {
    {
        tqPROFILE_ZONE("Deferredcalls_Input");
        for (const VehicleInputCall& call : system.inputCalls)
            if (call.vehicle) call.vehicle->Internal_SetInputs(call);
        system.inputCalls.Clear();
    }
    tqPROFILE_ZONE("Deferredcalls_Lazy");
    for (LazyCall& call : system.lazyCalls)
        if (tqVerifyMsg(bool(call), "!!*i")) call();
    system.lazyCalls.Clear();
}

template <class F>
void ForEachVehicle(const VehicleSlots& vehicles, F&& f) {
    for (u32 i = 0; i < vehicles.capacity; ++i)
        if (PhysicsVehicle* v = vehicles.slots[i]) f(*v);
}

void RunModelJob(void* data, ThreadId*) { VehicleSystemModelJob(*static_cast<VehicleSystemData*>(data)); }

// Index i traces the vehicle whose first request it is, all of its requests.
void TraceFrom(void* data, u32 i) {
    const WheelRayBatch& rays = *static_cast<const WheelRayBatch*>(data);
    const WheelTraceRequest* r = rays.requests;
    if (i != 0 && r[i - 1].vehicle == r[i].vehicle && r[i].vehicle) return;
    u32 n = 1;
    while (i + n < rays.count && r[i + n].vehicle == r[i].vehicle && r[i].vehicle) ++n;
    VehicleSystemTraceVehicle(*rays.scene, rays.ignoreGroups, rays.requests + i, n);
}

// Traces count requests in parallel. The waiting caller helps only with its
// own batch: any other job might take vehicleLock, which it holds.
void TraceParallel(VehicleSystemData& system, const PhysicsScene& scene, WheelTraceRequest* requests, u32 count) {
    WheelRayBatch& rays = system.rayWork;
    rays.requests = requests;
    rays.count = count;
    rays.scene = &scene;
    rays.ignoreGroups = u32(int(g_wheelRayFilterFlags));
    system.rays.Run(count, count, &TraceFrom, &rays);
}

float Length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

void VehicleSystemRunCars(void* context, u32 count, void (*body)(void* data, u32 index), void* data) {
    VehicleSystemData& system = *static_cast<VehicleSystemData*>(context);
    // The caller steps one car itself; it helps only with its own batch: any
    // other job might take vehicleLock, which it holds.
    const u32 helpers = int(g_vehicleCarHelpers) != 0 && count > 0 ? count - 1 : 0;
    system.cars.Run(count, helpers, body, data);
}

VehicleSystemData* VehicleSystemCreate(Scope& scope, const float (&gravity)[3], s32 substeps,
                                       const VehicleModelHooks* hooks) {
    VehicleSystemData* system = scope.New<VehicleSystemData>(scope);
    for (int i = 0; i < 3; ++i) system->gravity[i] = gravity[i];
    system->rayBuffer = scope.Alloc<WheelTraceRequest>(VehicleSystemData::kRayBatch);
    for (u32 i = 0; i < VehicleSystemData::kRayBatch; ++i) new (&system->rayBuffer[i]) WheelTraceRequest();
    if (hooks && hooks->createModel) hooks->createModel(scope, *system);
    // Unwound before the model: a job still running must not step a freed one.
    scope.OnUnwind(
        system, [](void* p) { WaitForModelJob(*static_cast<VehicleSystemData*>(p)); }, 0);
    system->substeps = substeps;
    return system;
}

void VehicleSystemNoTickUpdate(VehicleSystemData& system) {
    WaitForModelJob(system);
    FutexLock vehicles(system.vehicleLock);
    FutexLock queues(system.queueLock);
    ApplyQueued(system);
}

void VehicleSystemPreTick(VehicleSystemData& system, float, const VehicleSlots& vehicles) {
    tqPROFILE_ZONE("VehicleSystemPreTick");
    VehicleSystemNoTickUpdate(system);
    tqPROFILE_ZONE("ApplyForces");
    FutexLock lock(system.vehicleLock);
    ForEachVehicle(vehicles, [](PhysicsVehicle& v) { v.ApplyModelImpulses(); });
}

void VehicleSystemPostUpdate(VehicleSystemData& system, float tickLength, double time, PhysicsScene& scene,
                             const VehicleSlots& vehicles) {
    tqPROFILE_ZONE("VehicleSystemPostTick");
    if (!tqVerifyMsg(system.jobsRunning == 0, "data.jobsRunning == 0")) WaitForModelJob(system);
    {
        FutexLock lock(system.vehicleLock);
        // Traced and resolved a batch at a time, in array order; a vehicle's
        // up to 4 requests never straddle two batches.
        WheelTraceRequest* requests = system.rayBuffer;
        u32 count = 0;
        auto flush = [&] {
            {
                tqPROFILE_ZONE("RayTracing");
                TraceParallel(system, scene, requests, count);
            }
            for (u32 i = 0; i < count; ++i)
                if (requests[i].vehicle) requests[i].vehicle->ResolveContact(requests[i]);
            count = 0;
        };
        {
            tqPROFILE_ZONE("DataTransfers");
            ForEachVehicle(vehicles, [&](PhysicsVehicle& v) {
                if (!v.IsCarEnabled()) return;
                if (count + 4 > VehicleSystemData::kRayBatch) flush();
                count += v.TransferState(tickLength, requests + count);
            });
        }
        if (count) flush();
        system.jobDeltaTime = tickLength;
        system.jobVehicles = &vehicles;
        system.jobTime = time;
        ++system.jobsRunning;
    }
    // Pushed only once vehicleLock is free: the job takes it itself, and a
    // full queue, or a caller outside any pool, runs it right here.
    ThreadId* t = GetCurrentThreadInfo();
    if (t && t->pool)
        t->pool->PushJob(JobPool::Job{&RunModelJob, &system});
    else
        VehicleSystemModelJob(system);
}

void VehicleSystemModelJob(VehicleSystemData& system) {
    {
        FutexLock lock(system.vehicleLock);
        {
            tqPROFILE_ZONE("VehicleDynamics");
            if (system.model.stepParallel)
                system.model.stepParallel(system.model.model, system.jobDeltaTime,
                                          VehicleParallelFor{&system, &VehicleSystemRunCars});
            else if (system.model.step)
                system.model.step(system.model.model, system.jobDeltaTime);
        }
        tqPROFILE_ZONE("UpdateWheelTransforms");
        if (system.jobVehicles)
            ForEachVehicle(*system.jobVehicles, [&](PhysicsVehicle& v) {
                if (v.IsCarEnabled()) v.UpdateWheelTransforms(system.jobTime);
            });
    }
    --system.jobsRunning;
}

void VehicleSystemInterpolate(VehicleSystemData& system, float weight, const VehicleSlots& vehicles) {
    tqPROFILE_ZONE("VehicleSystemInterpolate");
    WaitForModelJob(system);
    FutexLock lock(system.vehicleLock);
    ForEachVehicle(vehicles, [&](PhysicsVehicle& v) {
        if (v.IsCarEnabled()) v.InterpolateWheels(weight);
    });
}

void VehicleSystemActorReleased(VehicleSystemData& system, const VehicleSlots& vehicles, const PhysicsActor* actor) {
    FutexLock lock(system.vehicleLock);
    ForEachVehicle(vehicles, [&](PhysicsVehicle& v) { v.OnActorReleased(actor); });
}

void VehicleSystemTraceVehicle(const PhysicsScene& scene, u32 ignoreGroups, WheelTraceRequest* requests, u32 count) {
    // Every ray of a request starts at its start (swept: start plus sweep)
    // and runs along start to end at most as far as its longest reach.
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    auto take = [&](const float* p) {
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
    };
    for (u32 k = 0; k < count; ++k) {
        const WheelTraceRequest& r = requests[k];
        float d[3], far[3], swept[2][3];
        for (int a = 0; a < 3; ++a) d[a] = r.end[a] - r.start[a];
        const float length = Length3(d);
        const float reach = std::max({length + 10.0f, r.magLevDistance[0], r.probeDistance});
        for (int a = 0; a < 3; ++a) {
            far[a] = r.start[a] + (length > 0 ? d[a] / length * reach : 0.0f);
            swept[0][a] = r.start[a] + r.sweep[a];
            swept[1][a] = r.end[a] + r.sweep[a];
        }
        take(r.start);
        take(far);
        take(swept[0]);
        take(swept[1]);
    }
    // Wide of the rays' own rounding; a leaf more only costs a box test.
    constexpr float kMargin = 0.5f;
    for (int a = 0; a < 3; ++a) lo[a] -= kMargin, hi[a] += kMargin;
    // Every ray of a request ignores its chassis: the region leaves out the
    // chassis that all of them ignore.
    const PhysicsActor* chassis = count ? requests[0].chassis : nullptr;
    for (u32 k = 1; k < count; ++k)
        if (requests[k].chassis != chassis) chassis = nullptr;
    physx::PxShimRayRegion region;
    const bool usable = scene.CollectRayRegion(lo, hi, region, chassis);
    for (u32 k = 0; k < count; ++k) VehicleSystemTraceWheel(scene, ignoreGroups, requests[k], usable ? &region : nullptr);
}

void VehicleSystemTraceWheel(const PhysicsScene& scene, u32 ignoreGroups, WheelTraceRequest& r,
                             const physx::PxShimRayRegion* region) {
    float dir[4];
    for (int i = 0; i < 4; ++i) dir[i] = r.end[i] - r.start[i];
    const float length = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2] + dir[3] * dir[3]);
    float u[4] = {};
    if (length > 0)
        for (int i = 0; i < 4; ++i) u[i] = dir[i] / length;
    auto query = [&](float reach) {
        RayTraceQuery q;
        for (int i = 0; i < 4; ++i) {
            q.start[i] = r.start[i];
            q.end[i] = r.start[i] + u[i] * reach;
        }
        q.ignoreActor = r.chassis;
        q.ignoreCollisionGroups = ignoreGroups;
        q.region = region;
        return q;
    };

    // Swept: where the wheel will be; its normal stands when it hits.
    for (float& n : r.hitNormal) n = 0;
    RayTraceQuery swept;
    for (int i = 0; i < 4; ++i) {
        swept.start[i] = r.start[i] + r.sweep[i];
        swept.end[i] = r.end[i] + r.sweep[i];
    }
    swept.ignoreActor = r.chassis;
    swept.ignoreCollisionGroups = ignoreGroups;
    swept.region = region;
    float sweptPosition[3];
    swept.outPosition = sweptPosition;
    swept.outNormal = r.hitNormal;
    swept.outActor = &r.hitActor;
    swept.outMaterial = &r.hitMaterial;
    const bool sweptHit = scene.RayTrace(swept);

    // Main: reaches 10 m past the wheel, so a ground just out of reach still
    // gives a distance.
    RayTraceQuery main = query(length + 10.0f);
    main.outPosition = r.hitPosition;
    main.outActor = &r.hitActor;
    main.outMaterial = &r.hitMaterial;
    if (!sweptHit) main.outNormal = r.hitNormal;
    r.contact = scene.RayTrace(main);
    if (r.contact) {
        float d[3];
        for (int i = 0; i < 3; ++i) d[i] = r.hitPosition[i] - r.start[i];
        r.groundDistance = Length3(d);
        if (r.groundDistance > length) r.contact = false;
    } else {
        r.groundDistance = 0;
    }

    tqVerifyMsg(r.magLevDistance[1] == 0 && r.magLevDistance[2] == 0,
                "r->magLevDistance[1] == 0 && r->magLevDistance[2] == 0");
    if (r.magLevDistance[0] != 0) {
        RayTraceQuery lev = query(r.magLevDistance[0]);
        float at[3];
        lev.outPosition = at;
        if (!r.contact) lev.outNormal = r.hitNormal;
        if (!r.hitMaterial) lev.outMaterial = &r.hitMaterial;
        if (scene.RayTrace(lev)) {
            for (int i = 0; i < 3; ++i) r.magLevDistance[i] = at[i] - r.start[i];
        } else {
            for (float& m : r.magLevDistance) m = 0;
        }
    }
    if (r.probeDistance != 0) {
        RayTraceQuery probe = query(r.probeDistance);
        float at[3];
        probe.outPosition = at;
        if (scene.RayTrace(probe)) {
            float d[3];
            for (int i = 0; i < 3; ++i) d[i] = at[i] - r.start[i];
            r.probeDistance = Length3(d);
        } else {
            r.probeDistance = -1;
        }
    }
}

}  // namespace internal

template <>
void Interface<PhysicsVehicle>::Instance_Destruct(void* p) {
    if (!tqVerifyMsg(p, "p")) return;
    auto* vehicle = static_cast<PhysicsVehicle*>(p);
    if (VehicleSystemData* system = vehicle->System()) {
        internal::WaitForModelJob(*system);
        FutexLock vehicles(system->vehicleLock);
        FutexLock queues(system->queueLock);
        // Queued inputs of this vehicle must not outlive it.
        internal::ApplyQueued(*system);
        if (PhysicsVehicle** slot = vehicle->PoolSlot()) *slot = nullptr;
        vehicle->ReleaseCar_Locked();
    }
    Scope::DestructorCallback<PhysicsVehicle>(p);
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::PhysicsMaterialDesc);
