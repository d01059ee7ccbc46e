#include "tavik/phys/vehicle_system.h"

#include <cmath>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/core/thread/thread.h"
#include "tavik/phys/physics_scene.h"

namespace tavik {

VehicleSystemData::VehicleSystemData(Scope& scope)
    : inputCalls(scope, kMaxInputCalls), lazyCalls(scope, kMaxLazyCalls) {}

VehicleSystemData::~VehicleSystemData() {
    tqVerifyMsg(!queueLock.dbg_IsLocked() && !vehicleLock.dbg_IsLocked(), "locks free");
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

// Until no model job runs, helping the caller's pool meanwhile.
void WaitForModelJob(VehicleSystemData& system) {
    tqPROFILE_ZONE("Wait");
    BusyWait<0> wait(GetCurrentThreadInfo());
    while (system.jobsRunning != 0) wait.Wait();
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

float Length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

}  // namespace

VehicleSystemData* VehicleSystemCreate(Scope& scope, const float (&gravity)[3], s32 substeps) {
    VehicleSystemData* system = scope.New<VehicleSystemData>(scope);
    for (int i = 0; i < 3; ++i) system->gravity[i] = gravity[i];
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
    bool inlineJob = true;
    {
        FutexLock lock(system.vehicleLock);
        // At most 4 requests per vehicle; resolved in batches, in order.
        constexpr u32 kBatch = 64;
        WheelTraceRequest requests[kBatch];
        u32 count = 0;
        auto flush = [&] {
            tqPROFILE_ZONE("RayTracing");
            for (u32 i = 0; i < count; ++i) VehicleSystemTraceWheel(scene, system.wheelRayIgnoreGroups, requests[i]);
            for (u32 i = 0; i < count; ++i)
                if (requests[i].vehicle) requests[i].vehicle->ResolveContact(requests[i]);
            count = 0;
        };
        {
            tqPROFILE_ZONE("DataTransfers");
            ForEachVehicle(vehicles, [&](PhysicsVehicle& v) {
                if (!v.IsCarEnabled()) return;
                if (count + 4 > kBatch) flush();
                count += v.TransferState(tickLength, requests + count);
            });
        }
        flush();
        system.jobDeltaTime = tickLength;
        system.jobVehicles = &vehicles;
        system.jobTime = time;
        ++system.jobsRunning;
        if (system.pool && GetCurrentThreadInfo()) {
            system.pool->PushJob(JobPool::Job{&RunModelJob, &system});
            inlineJob = false;
        }
    }
    // Never inline with vehicleLock held: the job takes it itself.
    if (inlineJob) VehicleSystemModelJob(system);
}

void VehicleSystemModelJob(VehicleSystemData& system) {
    {
        FutexLock lock(system.vehicleLock);
        {
            tqPROFILE_ZONE("VehicleDynamics");
            if (system.model.step) system.model.step(system.model.model, system.jobDeltaTime);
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

void VehicleSystemTraceWheel(const PhysicsScene& scene, u32 ignoreGroups, WheelTraceRequest& r) {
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
}  // namespace tavik
