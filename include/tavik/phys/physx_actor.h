#pragma once
// The scene's objects over the PhysX kit. Actors are made disabled; their
// creator enables them. An actor whose slot pool is full is not made: it has
// no kit actor (IsValid() is false), takes no slot and enabling it does
// nothing.
#include "physx/px_actor.h"
#include "physx/px_shape.h"
#include "tavik/core/assert.h"
#include "tavik/phys/physx_scene.h"

namespace tavik {

namespace internal {
// Unordered removal of an entry the scene listed; a missing one is reported
// and skipped.
template <class T>
void EraseListed(rde::vector<T*>& list, const T* item) {
    for (T*& entry : list) {
        if (entry == item) {
            entry = list.back();
            list.pop_back();
            return;
        }
    }
    tqAssertMsg(false, "it != end()");
}
}  // namespace internal

class PhysXActor : public PhysicsActor {
public:
    // A static actor at pose; group null: word0 2, word1 0xFFFFFFFC.
    PhysXActor(PhysXScene& scene, const BasePhysXShape& shape, const PhysicsMaterial& material, const Mat4& pose,
               const CollisionGroup* group);
    ~PhysXActor() = default;

    // Makes the descriptor's shapes on actor; *outShapes (in scope) lists
    // them. Returns the count; a descriptor that cannot be made adds none.
    static u32 AddShape(physx::PxRigidActor& actor, physx::PxShape*** outShapes, Scope& scope,
                        const BasePhysXShape& shape, const PhysicsMaterial& material, bool trigger);
};

class PhysXDynamicActor : public PhysicsDynamicActor {
public:
    // group null: word0 4, word1 all ones.
    PhysXDynamicActor(PhysXScene& scene, const BasePhysXShape& shape, const PhysicsMaterial& material, const Mat4& pose,
                      float mass, const CollisionGroup* group, void* userData, ActorCallback onContact,
                      ActorCallback onTrigger);
    ~PhysXDynamicActor() = default;
};

// Takes a slot of the trigger pool (transform slot 640 + index). The caller
// made the kit static actor and adds its shapes; the trigger owns it.
class PhysXTrigger : public PhysicsStaticTrigger {
public:
    PhysXTrigger(PhysXScene& scene, physx::PxRigidStatic* actor, bool fake);
    ~PhysXTrigger() = default;

    void OnTouchBegin(PhysicsActor* actor);
    void OnTouchEnd(PhysicsActor* actor);
    void OnFakeTouch(PhysicsActor* actor);
    void ClearFakeTouch();
};

// Cooks a triangle mesh (and its flipped copy when double-sided). The data
// comes from packs: it is checked first, and a mesh that fails the check or
// the cooking stays null.
class PhysXTriMesh : public PhysicsTriMesh {
public:
    PhysXTriMesh(Scope& temp, PhysicsApi& api, u32 vertexCount, u32 vertexStride, const void* vertices,
                 u32 triangleCount, u32 bytesPerIndex, const void* indices, bool doubleSided);
    ~PhysXTriMesh();
    PhysXTriMesh(const PhysXTriMesh&) = delete;
    PhysXTriMesh& operator=(const PhysXTriMesh&) = delete;
};

class PhysXCollisionGroup : public CollisionGroup {
public:
    // Own types take the lowest bit of 3-31 no group of the scene holds.
    PhysXCollisionGroup(PhysXScene& scene, CollisionGroupType type);
    ~PhysXCollisionGroup();

private:
    PhysXScene* m_scene;
};

}  // namespace tavik
