#pragma once
// Shared by the stand-in's own files: the process state (one foundation, one
// physics object), error reports, allocation through the user's allocator
// and conversions to and from Bullet.
#include <LinearMath/btTransform.h>

#include <atomic>
#include <new>
#include <utility>

#include "physx/physx.h"

namespace physx::internal {

struct State {
    std::atomic<PxFoundation*> foundation{nullptr};
    std::atomic<PxPhysics*> physics{nullptr};
    std::atomic<PxCooking*> cooking{nullptr};
    std::atomic<bool> extensions{false};
    // Live objects of each kind.
    std::atomic<int> profileZoneManagers{0}, scenes{0}, materials{0}, meshes{0}, actors{0}, shapes{0};
};
extern State g_state;

// Through the foundation's error callback; stderr without a foundation.
void Report(PxErrorCode::Enum code, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
#define PX_REPORT(code, ...) ::physx::internal::Report(::physx::PxErrorCode::code, __FILE__, __LINE__, __VA_ARGS__)

// A block from the user's allocator; null (reported) when it fails or is not
// 16-byte aligned.
void* Allocate(size_t size, const char* typeName, const char* file, int line);
void Deallocate(void* p);

template <class T, class... A>
T* New(const char* typeName, A&&... args) {
    void* p = Allocate(sizeof(T), typeName, __FILE__, __LINE__);
    return p ? new (p) T(std::forward<A>(args)...) : nullptr;
}
template <class T>
void Delete(T* p) {
    if (!p) return;
    p->~T();
    Deallocate(p);
}

// Routes Bullet's allocations to the user's allocator while a foundation exists.
void InstallBulletAllocator();
void RemoveBulletAllocator();

inline btVector3 ToBt(const PxVec3& v) { return {v.x, v.y, v.z}; }
inline PxVec3 ToPx(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion ToBt(const PxQuat& q) { return {q.x, q.y, q.z, q.w}; }
inline PxQuat ToPx(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform ToBt(const PxTransform& t) { return btTransform(ToBt(t.q), ToBt(t.p)); }
inline PxTransform ToPx(const btTransform& t) { return {ToPx(t.getOrigin()), ToPx(t.getRotation())}; }

// Actor-level helpers shared by the actor, shape and scene files.
void RebuildCollisionShape(PxRigidActor& actor);
void UpdateBodyMass(PxRigidBody& body);
void ReleaseShape(PxShape& shape, bool detach);
// The velocity changes of the pending forces, applied before a step of dt.
void ApplyPendingForces(PxRigidBody& body, PxReal dt);
void ClampAngularVelocity(PxRigidDynamic& body);
// The kit's refusals of a force call (not finite, outside a scene, on a
// kinematic body): reported and counted as rejected.
bool ForceAllowed(PxRigidBody& body, const PxVec3& v, const char* what);
// False, reported, while the actor's scene steps (simulate to fetchResults)
// or delivers its reports: the step reads the actor meanwhile.
bool WriteAllowed(const PxActor& actor, const char* what);
void Wake(PxRigidBody& body);
PxMaterial* MaterialOfFace(const PxShape& shape, PxU32 faceIndex);
// An actor whose shapes are all trigger shapes; those then stand in its
// collision shape (a mixed actor's trigger shapes get an object of their own).
bool IsTriggerActor(const PxRigidActor& actor);

}  // namespace physx::internal

#include <LinearMath/btAlignedObjectArray.h>

namespace physx::internal {

// Everything a physics object created, so its release can report and free
// what the user left behind.
struct Registry {
    btAlignedObjectArray<PxScene*> scenes;
    btAlignedObjectArray<PxActor*> actors;
    btAlignedObjectArray<PxMaterial*> materials;
    btAlignedObjectArray<PxTriangleMesh*> meshes;
    // Task blocks of released scenes that the dispatcher may still release.
    btAlignedObjectArray<PxScene::StepTasks*> detachedSteps;
};
Registry* GetRegistry();

void DestroyMaterial(PxMaterial& material);
void DestroyMesh(PxTriangleMesh& mesh);
void DestroyActor(PxActor& actor);
void DestroyScene(PxScene& scene);
// Out of its scene, without the kit's checks.
void DetachActor(PxActor& actor);
// An actor's Bullet objects into and out of a world.
void AddBodies(PxRigidActor& actor, btDiscreteDynamicsWorld& world);
void RemoveBodies(PxRigidActor& actor, btDiscreteDynamicsWorld& world);

}  // namespace physx::internal
