#pragma once
// The physics runtime over the PhysX kit (our stand-in in shims/physx): the
// foundation with the engine's allocator and error log, the profile-zone
// manager, the physics object, the extensions, cooking, a CPU dispatcher that
// runs the kit's tasks on the engine job pool, and the CUDA context manager
// when a GPU device is given (the stand-in never has one).
#include "physx/px_foundation.h"
#include "tavik/core/owner.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/core/thread/futex.h"
#include "tavik/phys/physics_api.h"

namespace tavik {

class JobPool;
namespace internal {
struct ThreadId;
}
namespace gx {
class GpuDevice;
}

// The kit's reports as log lines on channel "Phys"; an abort sets *aborted.
class PhysErrorCallback : public physx::PxErrorCallback {
public:
    explicit PhysErrorCallback(bool* aborted) : m_aborted(aborted) {}
    void reportError(physx::PxErrorCode::Enum code, const char* message, const char* file, int line) override;

private:
    bool* m_aborted;
};

// 16-byte aligned blocks of the engine heap, tagged "Physics".
class PhysAllocator : public physx::PxAllocatorCallback {
public:
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};

// Batches the kit's tasks 100 to a job of the pool that created the api; runs
// them inline without a pool (or with one worker).
class PhysCpuDispatcher : public physx::PxCpuDispatcher {
public:
    static constexpr u32 kMaxTasks = 100;
    struct PhysJobList;

    PhysCpuDispatcher(JobPool* pool, u32 workerCount);
    ~PhysCpuDispatcher() override;
    PhysCpuDispatcher(const PhysCpuDispatcher&) = delete;
    PhysCpuDispatcher& operator=(const PhysCpuDispatcher&) = delete;

    void submitTask(physx::PxBaseTask& task) override;
    physx::PxU32 getWorkerCount() const override { return m_workerCount; }
    // Hands a partly filled batch to the pool (the scene calls it while it
    // waits for results).
    void Flush(internal::ThreadId* thread);
    // Tasks of the batch being filled.
    u32 PendingTasks();
    // Returns once every batch handed to the pool has ended, helping it.
    void WaitForJobs();

private:
    void PushLocked(internal::ThreadId* thread);
    PhysJobList* NewList();
    void GiveBack(PhysJobList* list);
    u32 m_workerCount;
    JobPool* m_pool;
    Owner<PhysJobList> m_jobList;
    Futex m_lock;
    // Lists whose jobs finished, kept for the next batches.
    PhysJobList* m_freeLists = nullptr;
    Futex m_freeLock;
    // Batches handed to the pool whose jobs have not ended.
    Atomic m_listsInFlight;
};

class PhysXApi : public PhysicsApi {
public:
    // device: null, or the GPU device when its extensions may be used.
    // threaded: the kit's tasks may run on the job pool of the creating
    // worker (when it is one).
    PhysXApi(gx::GpuDevice* device, bool threaded);
    ~PhysXApi();

    PhysErrorCallback m_errorCallback{&m_aborted};
    PhysAllocator m_allocator;
    Owner<physx::PxFoundation> m_foundation;
    Owner<physx::PxProfileZoneManager> m_profileZoneManager;
    Owner<physx::PxPhysics> m_physics;
    Owner<physx::PxCooking> m_cooking;
    PhysCpuDispatcher m_dispatcher;
    Owner<physx::PxCudaContextManager> m_cudaContextManager;
    bool m_aborted = false;
    bool m_extensions = false;
    const VehicleModelHooks* m_vehicleModel = nullptr;
};

}  // namespace tavik
