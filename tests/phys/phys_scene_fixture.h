/*
 * Builds a fresh api, scene and ground material for each test and tears them down again with a
 * check that nothing stays alive. Everything the helpers make through New is placed in one heap
 * scope, so tests hold plain pointers that end with TearDown. The helpers enable their actors
 * before returning them, except for Square, which returns just a mesh to use as a shape. Step then
 * advances the scene by a forced count, with a second scope for scratch memory that is emptied
 * after each call.
 */
#pragma once
// An api and a scene of the engine over the stand-in, with one material and
// helpers that build actors the way the game does.
#include <gtest/gtest.h>

#include "phys/physx_fixture.h"
#include "physx/physx.h"
#include "support/harness.h"
#include "tavik/phys/physx_actor.h"
#include "thread/support.h"

namespace tavik::test {

inline Mat4 At(float x, float y, float z) { return Mat4Translation(TVec3<float>{x, y, z}); }

class PhysSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_api = m_scope.Get().New<PhysXApi>(nullptr, false);
        // The step length is 1/60 second, so tests can turn a scene time into a step number by
        // multiplying it by 60.
        m_scene = m_scope.Get().New<PhysXScene>(m_scope.Get(), *m_api, nullptr, 1.0 / 60, 0, 0.0, 1);
        PhysicsMaterialDesc desc;
        desc.name = "ground";
        desc.staticFriction = desc.dynamicFriction = 0.5f;
        m_material = m_scope.Get().New<PhysicsMaterial>(*m_api, desc);
    }
    void TearDown() override {
        // The unwind has to come first, because the check after it counts whatever still lives.
        m_scope.Get().Unwind();
        EXPECT_TRUE(NothingAlive());
    }

    // Forced steps of the scene; the per-update scratch comes from a frame
    // scope unwound afterwards.
    int Step(int steps, const PhysicsStepCallbacks& callbacks = {}) {
        // The elapsed time is zero, so the forced count alone decides how many steps run.
        const int run = UpdatePhysics(*m_scene, m_frame.Get(), 0.0f, callbacks, false, steps);
        m_frame.Get().Unwind();
        return run;
    }

    PhysXActor* Ground() {
        PhysicsPlane plane;
        auto* a = m_scope.Get().New<PhysXActor>(*m_scene, plane, *m_material, Mat4Identity(), nullptr);
        a->SetEnabled(true);
        return a;
    }
    PhysXDynamicActor* Box(const Mat4& pose, ActorCallback onContact = nullptr, ActorCallback onTrigger = nullptr,
                           const CollisionGroup* group = nullptr) {
        PhysicsBox box;
        auto* a = m_scope.Get().New<PhysXDynamicActor>(*m_scene, box, *m_material, pose, 10.0f, group, nullptr,
                                                       onContact, onTrigger);
        a->SetEnabled(true);
        return a;
    }
    // A square of two triangles in the plane y = height, facing up.
    PhysXTriMesh* Square(float height, float half, bool doubleSided) {
        m_points.push_back({-half, height, -half});
        m_points.push_back({-half, height, half});
        m_points.push_back({half, height, half});
        m_points.push_back({half, height, -half});
        const u32 base = u32(m_points.size() - 4);
        // This winding makes both normals point up: for half = 1 the first triangle has edges (0,
        // 0, 2) and (2, 0, 2), whose cross product is (0, 4, 0).
        static const u32 order[6] = {0, 1, 2, 0, 2, 3};
        u32* idx = m_scope.Get().Alloc<u32>(6);
        for (int i = 0; i < 6; ++i) idx[i] = base + order[i];
        auto* pts = m_scope.Get().Alloc<physx::PxVec3>(4);
        for (int i = 0; i < 4; ++i) pts[i] = m_points[base + i];
        return m_scope.Get().New<PhysXTriMesh>(m_scope.Get(), *m_api, 4u, 12u, pts, 2u, 4u, idx, doubleSided);
    }
    // A trigger as the track scene builds one.
    PhysXTrigger* Trigger(const BasePhysXShape& shape, bool fake) {
        physx::PxRigidStatic* kit = m_api->GetPhysics()->createRigidStatic(physx::PxTransform());
        auto* t = m_scope.Get().New<PhysXTrigger>(*m_scene, kit, fake);
        kit->setActorFlag(physx::PxActorFlag::eDISABLE_GRAVITY, true);
        physx::PxShape** shapes = nullptr;
        LocalScope<1024> local;
        const u32 n = PhysXActor::AddShape(*kit, &shapes, local, shape, *m_material, true);
        for (u32 i = 0; i < n; ++i) {
            // Read, changed and written back, so that words 2 and 3 keep what AddShape left in
            // them.
            physx::PxFilterData d = shapes[i]->getSimulationFilterData();
            d.word0 = kTriggerGroupBit;
            d.word1 = 0xFFFFFFFC;
            shapes[i]->setSimulationFilterData(d);
        }
        // Links the kit actor back to the engine's trigger, and is set before the trigger is
        // enabled.
        kit->userData = t;
        t->SetEnabled(true);
        return t;
    }

    static std::vector<physx::PxShape*> Shapes(const PhysicsActor& a) {
        // getShapes fills a buffer of the caller, so the vector gets its full size first.
        std::vector<physx::PxShape*> shapes(a.KitActor()->getNbShapes());
        a.KitActor()->getShapes(shapes.data(), u32(shapes.size()));
        return shapes;
    }

    HeapScope m_scope{32u << 20};
    HeapScope m_frame{8u << 20};
    PhysXApi* m_api = nullptr;
    PhysXScene* m_scene = nullptr;
    PhysicsMaterial* m_material = nullptr;
    std::vector<physx::PxVec3> m_points;
};

}  // namespace tavik::test
