#pragma once
// Foundation: the user's allocator and error callback, the version check, the
// profile-zone manager, the CUDA context manager (never available here) and
// the CPU dispatcher interface. Every block the stand-in or Bullet allocates
// comes from the user's allocator and must be 16-byte aligned.
#include <atomic>

#include "physx/px_math.h"

// PhysX 3.2.1: the only version word the creation calls accept.
#define PX_PHYSICS_VERSION 0x03020100u

namespace physx {

using PxClientID = PxU8;
inline constexpr PxClientID PX_DEFAULT_CLIENT = 0;
inline constexpr PxU32 PX_MAX_CLIENTS = 128;

struct PxErrorCode {
    enum Enum {
        eNO_ERROR = 0,
        eDEBUG_INFO = 1,
        eDEBUG_WARNING = 2,
        eINVALID_PARAMETER = 4,
        eINVALID_OPERATION = 8,
        eOUT_OF_MEMORY = 16,
        eINTERNAL_ERROR = 32,
        eABORT = 64,
        ePERF_WARNING = 128,
        eMASK_ALL = -1
    };
};

class PxErrorCallback {
public:
    virtual ~PxErrorCallback() = default;
    virtual void reportError(PxErrorCode::Enum code, const char* message, const char* file, int line) = 0;
};

class PxAllocatorCallback {
public:
    virtual ~PxAllocatorCallback() = default;
    // Must return 16-byte aligned memory.
    virtual void* allocate(size_t size, const char* typeName, const char* filename, int line) = 0;
    virtual void deallocate(void* ptr) = 0;
};

class PxFoundation {
public:
    // Reports every object still alive (physics, cooking, profile-zone
    // managers, the extensions' reference) through the error callback,
    // releases them, then the foundation.
    void release();
    PxErrorCallback& getErrorCallback() const;
    PxAllocatorCallback& getAllocatorCallback() const;
    void setErrorLevel(PxErrorCode::Enum mask = PxErrorCode::eMASK_ALL);
    PxErrorCode::Enum getErrorLevel() const;
    void setReportAllocationNames(bool value);
    bool getReportAllocationNames() const;

private:
    friend PxFoundation* PxCreateFoundation(PxU32, PxAllocatorCallback&, PxErrorCallback&);
    PxFoundation() = default;
    ~PxFoundation() = default;
    PxAllocatorCallback* m_allocator = nullptr;
    PxErrorCallback* m_errorCallback = nullptr;
    PxErrorCode::Enum m_errorLevel = PxErrorCode::eMASK_ALL;
    bool m_reportAllocationNames = true;
};

// Null with an invalid-parameter report for a version other than
// PX_PHYSICS_VERSION, an invalid-operation report while a foundation exists,
// and an out-of-memory report when the allocator's first block is null or not
// 16-byte aligned.
PxFoundation* PxCreateFoundation(PxU32 version, PxAllocatorCallback& allocator, PxErrorCallback& errorCallback);
// The foundation; only valid while one exists.
PxFoundation& PxGetFoundation();

class PxProfileZoneManager {
public:
    static PxProfileZoneManager& createProfileZoneManager(PxFoundation* foundation);
    void release();

private:
    PxProfileZoneManager() = default;
    ~PxProfileZoneManager() = default;
};

struct PxCudaInteropMode {
    enum Enum { NO_INTEROP = 0, D3D10_INTEROP, D3D11_INTEROP, OGL_INTEROP, COUNT };
};

struct PxCudaBufferMemorySpace {
    enum Enum { T_GPU, T_PINNED_HOST, T_WRITE_COMBINED, T_HOST, COUNT };
};

struct PxCudaContextManagerDesc {
    void* ctx = nullptr;
    void* graphicsDevice = nullptr;
    const char* appGUID = nullptr;
    PxCudaInteropMode::Enum interopMode = PxCudaInteropMode::NO_INTEROP;
    PxU32 memoryBaseSize[PxCudaBufferMemorySpace::COUNT] = {};
    PxU32 memoryPageSize[PxCudaBufferMemorySpace::COUNT] = {2 * 1024 * 1024, 2 * 1024 * 1024, 2 * 1024 * 1024,
                                                            2 * 1024 * 1024};
    PxU32 maxMemorySize[PxCudaBufferMemorySpace::COUNT] = {};
};

class PxCudaContextManager {
public:
    void release();
    bool contextIsValid() const { return false; }

private:
    PxCudaContextManager() = default;
};

class PxGpuDispatcher;

// There is no CUDA here: always null (the caller runs on the CPU).
PxCudaContextManager* PxCreateCudaContextManager(PxFoundation& foundation, const PxCudaContextManagerDesc& desc,
                                                 PxProfileZoneManager* profileZoneManager);

// One unit of the kit's internal work.
class PxBaseTask {
public:
    virtual ~PxBaseTask() = default;
    virtual void run() = 0;
    virtual const char* getName() const = 0;
    // Called once after run, by whoever ran it.
    virtual void release() = 0;
};

// Runs the kit's tasks: at once, or later on other threads. Each submitted
// task is run once and then released once, by whoever runs it; a dispatcher
// may hold tasks back until its owner flushes them.
class PxCpuDispatcher {
public:
    virtual void submitTask(PxBaseTask& task) = 0;
    virtual PxU32 getWorkerCount() const = 0;
    virtual ~PxCpuDispatcher() = default;
};

// A task that waits for references: it is submitted to its dispatcher when
// the last is removed. A continuation set on it holds one reference more
// until this task is released.
class PxLightCpuTask : public PxBaseTask {
public:
    // Where this task goes once free; continuation, when given, waits for it.
    void setContinuation(PxCpuDispatcher& dispatcher, PxLightCpuTask* continuation);
    void addReference();
    // The last reference gone: the task is submitted.
    void removeReference();
    PxI32 getReference() const;
    // Frees the continuation's reference.
    void release() override;

protected:
    PxCpuDispatcher* m_dispatcher = nullptr;
    PxLightCpuTask* m_continuation = nullptr;
    std::atomic<PxI32> m_references{0};
};

}  // namespace physx
