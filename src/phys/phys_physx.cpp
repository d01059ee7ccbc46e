/*
 * Connects PhysX to the engine's log, heap and job pool, and owns the life of the kit's global
 * objects. Tasks the kit submits are gathered in an open batch, which goes to the pool as one job
 * when it is full or flushed; with no pool or a single worker they run at once on the submitting
 * thread. A finished batch gives its list back for reuse, releases its tasks and then lowers the
 * in-flight count that teardown waits on. The PhysicsApi accessors at the end reach the members
 * through a downcast.
 */
#include <cstdio>
#include <new>

#include "physx/physx.h"
#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/core/thread/busy_wait.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/core/thread/thread.h"
#include "tavik/phys/physx_api.h"

namespace tavik {

using namespace physx;

namespace {
// The kit's debug-info lines are off unless someone is debugging it.
constexpr bool kVerbosePhysXLogging = false;
}  // namespace

// Each code picks a level and a prefix for one log line. Codes without a case of their own, and
// eNO_ERROR after its assert, are dropped unless verbose logging is on.
void PhysErrorCallback::reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) {
    const char* level = "INFO";
    const char* prefix = "";
    switch (int(code)) {
        case PxErrorCode::eDEBUG_WARNING:
            level = "WARN";
            break;
        case PxErrorCode::eINVALID_PARAMETER:
            level = "ERROR", prefix = "Invalid parameter: ";
            break;
        case PxErrorCode::eINVALID_OPERATION:
            level = "ERROR", prefix = "Invalid operation: ";
            break;
        case PxErrorCode::eOUT_OF_MEMORY:
            level = "ERROR", prefix = "Out of memory: ";
            break;
        case PxErrorCode::eINTERNAL_ERROR:
            level = "ERROR", prefix = "Internal error: ";
            break;
        case PxErrorCode::eABORT:
            level = "ERROR", prefix = "PhysX ABORT!! ";
            if (m_aborted) *m_aborted = true;
            break;
        case PxErrorCode::ePERF_WARNING:
            level = "WARN", prefix = "Performance: ";
            break;
        case 256:
            level = "ERROR", prefix = "Failed to start PhysX: ";
            break;
        case PxErrorCode::eNO_ERROR:
            tqAssertMsg(false, "false");
            [[fallthrough]];
        default:
            if (!kVerbosePhysXLogging) return;
    }
    tqLOG(level, "Phys", "%s(%d) : %s%s", file ? file : "?", line, prefix, message ? message : "");
}

void* PhysAllocator::allocate(size_t size, const char* typeName, const char* filename, int line) {
    // PhysX requires 16-byte alignment from its allocator callback.
    void* result = AlignedMalloc(size, 16, memory_tags::kPhysics);
    if (!result) {
        printf("PhysX allocation failed for size=%d, type=%s, file=%s line=%d\n", int(u32(size)),
               typeName ? typeName : "?", filename ? filename : "?", line);
        tqAssertMsg(result, "result");
    }
    return result;
}

void PhysAllocator::deallocate(void* ptr) {
    if (ptr) AlignedFree(ptr);
}

// One engine job whose items are the batched tasks. Finished lists go back
// to their dispatcher for the next batch.
struct PhysCpuDispatcher::PhysJobList {
    PhysCpuDispatcher* owner;
    PhysJobList* nextFree;
    u32 count;
    PxBaseTask* tasks[kMaxTasks];

    // Runs one task by its index. Its release is left to Done, since a release can let the kit
    // submit follow-up tasks.
    static void Run(void* data, u32 index, internal::ThreadId*) {
        auto* list = static_cast<PhysJobList*>(data);
        if (tqVerify(index < list->count)) list->tasks[index]->run();
    }
    static void Done(void* data, internal::ThreadId*) {
        auto* list = static_cast<PhysJobList*>(data);
        // The list goes back before the tasks are released, so that the
        // released tasks can be submitted again into it.
        PxBaseTask* finished[kMaxTasks];
        const u32 count = list->count < kMaxTasks ? list->count : kMaxTasks;
        for (u32 i = 0; i < count; ++i) finished[i] = list->tasks[i];
        PhysCpuDispatcher* owner = list->owner;
        // From here another thread may take and refill the list, so owner, count and tasks were
        // copied out first.
        owner->GiveBack(list);
        for (u32 i = 0; i < count; ++i) finished[i]->release();
        // The last touch: the runtime waits for it before it tears the kit
        // (and the tasks of released scenes) down.
        --owner->m_listsInFlight;
    }
};

// Reuses a returned list before allocating a new one. The result is null when the heap has no
// memory, and m_jobList then stays empty.
PhysCpuDispatcher::PhysJobList* PhysCpuDispatcher::NewList() {
    {
        FutexLock lock(m_freeLock);
        if (PhysJobList* list = m_freeLists) {
            m_freeLists = list->nextFree;
            list->nextFree = nullptr;
            list->count = 0;
            return list;
        }
    }
    void* p = AlignedMalloc(sizeof(PhysJobList), 8, memory_tags::kPhysics);
    return p ? new (p) PhysJobList{this, nullptr, 0, {}} : nullptr;
}

void PhysCpuDispatcher::GiveBack(PhysJobList* list) {
    FutexLock lock(m_freeLock);
    list->nextFree = m_freeLists;
    m_freeLists = list;
}

// Waits for pushed lists only; tasks still in the open batch are not counted.
void PhysCpuDispatcher::WaitForJobs() { BusyWaitUntilZero(m_listsInFlight, 0, true, false); }

PhysCpuDispatcher::PhysCpuDispatcher(JobPool* pool, u32 workerCount) : m_workerCount(workerCount), m_pool(pool) {
    if (m_pool) m_jobList = NewList();
}

PhysCpuDispatcher::~PhysCpuDispatcher() {
    tqAssertMsg(!m_lock.dbg_IsLocked(), "!m_lock.dbg_IsLocked()");
    // Done gives its list back before lowering the count, so at zero each pushed list is on the
    // free list and can be freed below.
    WaitForJobs();
    // A pending batch never started: its tasks are dropped unrun.
    if (PhysJobList* list = m_jobList.Get()) {
        m_jobList = nullptr;
        AlignedFree(list);
    }
    FutexLock lock(m_freeLock);
    while (PhysJobList* list = m_freeLists) {
        m_freeLists = list->nextFree;
        AlignedFree(list);
    }
}

// Takes a task from the kit. A full batch pushes itself; a partial one waits for Flush, so a
// caller that needs the results must flush first.
void PhysCpuDispatcher::submitTask(PxBaseTask& task) {
    if (!m_pool || m_workerCount <= 1) {
        task.run();
        task.release();
        return;
    }
    FutexLock lock(m_lock, true);
    PhysJobList* list = m_jobList.Get();
    if (!list) {
        // No memory for a batch earlier: run it here rather than lose it.
        task.run();
        task.release();
        return;
    }
    list->tasks[list->count++] = &task;
    if (list->count == kMaxTasks) PushLocked(GetCurrentThreadInfo());
}

// Sends a partly filled batch. An empty one stays open, so no job without items reaches the pool.
void PhysCpuDispatcher::Flush(internal::ThreadId* thread) {
    if (!m_pool) return;
    FutexLock lock(m_lock, true);
    if (m_jobList && m_jobList->count) PushLocked(thread);
}

// Counts the open batch alone; tasks already pushed to the pool do not show here.
u32 PhysCpuDispatcher::PendingTasks() {
    FutexLock lock(m_lock, true);
    return m_jobList ? m_jobList->count : 0;
}

// Needs m_lock held and an open batch. The list belongs to the job once pushed and may already be
// recycled when PushJob returns, so it is not touched afterwards.
void PhysCpuDispatcher::PushLocked(internal::ThreadId* thread) {
    PhysJobList* list = m_jobList.Get();
    m_jobList = nullptr;
    // Raised before the push, because Done may run on a worker and lower it before PushJob
    // returns.
    ++m_listsInFlight;
    m_pool->PushJob(JobPool::JobList{&PhysJobList::Run, &PhysJobList::Done, list, s32(list->count)}, thread);
    // A null here sends later submits down the inline path.
    m_jobList = NewList();
}

namespace {

// The pool is that of the thread constructing the api; null makes submitTask run tasks inline.
JobPool* CreatorPool(bool threaded) {
    internal::ThreadId* thread = GetCurrentThreadInfo();
    return threaded && thread ? thread->pool : nullptr;
}

// Falls back to 1 whenever CreatorPool would give null, so both values select inline running
// together.
u32 CreatorWorkers(bool threaded) {
    internal::ThreadId* thread = GetCurrentThreadInfo();
    if (!threaded || !thread || !thread->pool) return 1;
    tqAssertMsg(thread->poolSize, "poolSize");
    return thread->poolSize > 0 ? u32(thread->poolSize) : 1;
}

}  // namespace

// Builds bottom up, as later objects take earlier ones as arguments. A failed foundation, profile
// zone manager or physics object ends construction early, and the destructor's checks allow for
// the members not reached.
PhysXApi::PhysXApi(gx::GpuDevice* device, bool threaded)
    : m_dispatcher(CreatorPool(threaded), CreatorWorkers(threaded)) {
    m_foundation = PxCreateFoundation(PX_PHYSICS_VERSION, m_allocator, m_errorCallback);
    if (!tqVerifyMsg(m_foundation, "m_foundation")) return;
    m_profileZoneManager = &PxProfileZoneManager::createProfileZoneManager(m_foundation.Get());
    if (!tqVerifyMsg(m_profileZoneManager, "m_profileZoneManager")) return;

    PxTolerancesScale scale;
    // PhysX derives default thresholds from these typical magnitudes, so a change reaches far
    // beyond this object.
    scale.length = 1;
    scale.mass = 1000;
    scale.speed = 10;
    m_physics = PxCreatePhysics(PX_PHYSICS_VERSION, *m_foundation.Get(), scale, true, m_profileZoneManager.Get());
    if (m_physics) {
        PxRegisterArticulations(*m_physics.Get());
        PxRegisterHeightFields(*m_physics.Get());
    }
    if (!tqVerifyMsg(m_physics, "m_physics")) return;

    m_extensions = PxInitExtensions(*m_physics.Get());
    if (!m_extensions) tqFatalError("PxInitExtensions failed!");

    PxCookingParams params;
    params.targetPlatform = PxPlatform::ePC;
    params.skinWidth = 0.025f;
    params.suppressTriangleMeshRemapTable = false;
    params.buildTriangleAdjacencies = false;
    m_cooking = PxCreateCooking(PX_PHYSICS_VERSION, *m_foundation.Get(), params);
    if (!m_cooking) tqFatalError("PxCreateCooking failed!");

    if (device) {
        PxCudaContextManagerDesc desc;
        desc.graphicsDevice = device;
        desc.interopMode = PxCudaInteropMode::D3D11_INTEROP;
        for (int i = 0; i < PxCudaBufferMemorySpace::COUNT; ++i) {
            desc.memoryBaseSize[i] = 0;
            desc.memoryPageSize[i] = 2 * 1024 * 1024;
            desc.maxMemorySize[i] = 0;
        }
        m_cudaContextManager = PxCreateCudaContextManager(*m_foundation.Get(), desc, m_profileZoneManager.Get());
    }
}

// Releases dependents before what they were made from: extensions before physics, and the
// foundation last, since PhysX needs it until the rest is gone. Each pointer is cleared before its
// object is released.
PhysXApi::~PhysXApi() {
    // A step's results come when its last task has run, before the pool has
    // released the tasks of its batch: those tasks are the kit's.
    m_dispatcher.WaitForJobs();
    if (m_extensions) PxCloseExtensions();
    m_extensions = false;
    if (PxCudaContextManager* p = m_cudaContextManager.Get()) {
        m_cudaContextManager = nullptr;
        p->release();
    }
    if (PxCooking* p = m_cooking.Get()) {
        m_cooking = nullptr;
        p->release();
    }
    if (PxPhysics* p = m_physics.Get()) {
        m_physics = nullptr;
        p->release();
    }
    if (PxProfileZoneManager* p = m_profileZoneManager.Get()) {
        m_profileZoneManager = nullptr;
        p->release();
    }
    if (PxFoundation* p = m_foundation.Get()) {
        m_foundation = nullptr;
        p->release();
    }
}

namespace {
// An unchecked downcast: the PhysicsApi passed in must be the base of a PhysXApi.
PhysXApi& Impl(PhysicsApi* api) { return *static_cast<PhysXApi*>(api); }
const PhysXApi& Impl(const PhysicsApi* api) { return *static_cast<const PhysXApi*>(api); }
}  // namespace

// This and the next two return null when construction stopped before the object was made;
// ownership stays with the api.
PxFoundation* PhysicsApi::GetFoundation() const { return Impl(this).m_foundation.Get(); }
PxPhysics* PhysicsApi::GetPhysics() const { return Impl(this).m_physics.Get(); }
PxCooking* PhysicsApi::GetCooking() const { return Impl(this).m_cooking.Get(); }
PxCpuDispatcher& PhysicsApi::GetDispatcher() { return Impl(this).m_dispatcher; }
bool PhysicsApi::IsAborted() const { return Impl(this).m_aborted; }
// Stores the pointer only, so the hooks must outlive their use through this api.
void PhysicsApi::SetVehicleModel(const VehicleModelHooks* hooks) { Impl(this).m_vehicleModel = hooks; }
const VehicleModelHooks* PhysicsApi::GetVehicleModel() const { return Impl(this).m_vehicleModel; }

}  // namespace tavik
