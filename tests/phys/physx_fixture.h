#pragma once
// A foundation and physics object over a counting allocator, and helpers to
// build actors, meshes and scenes for the stand-in's tests.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "physx/physx.h"

namespace tavik::test {

// 16-byte aligned blocks from the C library, counted; `misalign` hands out
// blocks 8 bytes off, `failAfter` fails once that many blocks were given.
class CountingAllocator : public physx::PxAllocatorCallback {
public:
    void* allocate(size_t size, const char*, const char*, int) override {
        if (failAfter >= 0 && allocations.load() >= failAfter) return nullptr;
        ++allocations;
        auto* p = static_cast<char*>(std::aligned_alloc(16, (size + 16 + 15) & ~size_t(15)));
        if (misalign) {
            *reinterpret_cast<void**>(p) = p;
            return p + 8;
        }
        return p;
    }
    void deallocate(void* p) override {
        if (!p) return;
        ++frees;
        if (reinterpret_cast<uintptr_t>(p) & 15) p = static_cast<char*>(p) - 8;
        std::free(p);
    }
    long Outstanding() const { return allocations.load() - frees.load(); }

    std::atomic<long> allocations{0}, frees{0};
    bool misalign = false;
    long failAfter = -1;
};

// Immediate dispatch: what the scene descriptor asks for.
class InlineDispatcher : public physx::PxCpuDispatcher {
public:
    void submitTask(physx::PxBaseTask& task) override {
        task.run();
        task.release();
    }
    physx::PxU32 getWorkerCount() const override { return 1; }
};

// No object of the stand-in is alive.
bool NothingAlive();

physx::PxFilterFlags AllPairsShader(physx::PxFilterObjectAttributes, physx::PxFilterData,
                                    physx::PxFilterObjectAttributes, physx::PxFilterData, physx::PxPairFlags& flags,
                                    const void*, physx::PxU32);

class PhysXTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A scene with gravity g.
    physx::PxScene* MakeScene(const physx::PxVec3& g = physx::PxVec3(0, -9.8f, 0));
    // Cooks and reads back a mesh; materialIndices may be null.
    physx::PxTriangleMesh* MakeMesh(const std::vector<physx::PxVec3>& points, const std::vector<physx::PxU32>& indices,
                                    const std::vector<physx::PxU16>* materialIndices = nullptr,
                                    physx::PxMeshFlags flags = physx::PxMeshFlags());
    // A dynamic box body in the scene.
    physx::PxRigidDynamic* MakeBox(physx::PxScene& scene, const physx::PxTransform& pose, const physx::PxVec3& half,
                                   float mass);

    CountingAllocator m_allocator;
    physx::shim::RecordingErrorCallback m_errors;
    physx::PxFoundation* m_foundation = nullptr;
    physx::PxPhysics* m_physics = nullptr;
    physx::PxCooking* m_cooking = nullptr;
    physx::PxMaterial* m_material = nullptr;
    InlineDispatcher m_dispatcher;
};

}  // namespace tavik::test
