#pragma once
// What lives in a physics scene: static and dynamic actors, triggers (kit
// trigger shapes) and fake triggers (triangle meshes whose contacts are
// reported, not resolved), the shape descriptors actors are built from,
// collision groups and physics materials. Every object is made in its
// creator's scope and destroyed by the scope; the implementations are in
// physx_actor.h.
//
// Creation, destruction, enabling and transforms must not run during a step
// of the scene (nor inside its contact and trigger callbacks).
#include "tavik/core/interface.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/owner.h"
#include "tavik/phys/vehicle_system.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace physx {
class PxMaterial;
class PxRigidActor;
class PxTriangleMesh;
}  // namespace physx

namespace tavik {

class DebugDrawContext;
class PhysicsApi;
class PhysXScene;
class PhysicsActor;
class PhysicsDynamicActor;

enum class PhysicsActorType : u32 { Static = 0, Dynamic = 1, Trigger = 2, FakeTrigger = 3 };

// Filter word0 bits of the three kinds of shape; bits 3-31 belong to the
// scene's own collision groups.
inline constexpr u32 kTriggerGroupBit = 1;
inline constexpr u32 kStaticGroupBit = 2;
inline constexpr u32 kDynamicGroupBit = 4;
// Filter word2 bits.
inline constexpr u32 kReportFakeTriggerMesh = 1;
inline constexpr u32 kReportContactCallback = 2;
inline constexpr u32 kReportFirstShape = 4;

// Every actor takes a transform slot of its scene for its whole life.
class PhysicsActor : public Interface<PhysicsActor> {
public:
    // Adds the actor to its kit scene or removes it; nothing when unchanged.
    void SetEnabled(bool on);
    bool IsEnabled() const { return m_enabled; }
    // A jump: the display transform is not interpolated across it.
    void SetTransform(const Mat4& transform);
    void SetTransformAndVelocity(const Mat4& transform, const TVec3<float>& linear, const TVec3<float>& angular,
                                 bool teleport);
    Mat4 GetTransform() const;
    void GetTransform(Mat4& out) const { out = GetTransform(); }
    // In actor space, w = 0.
    TVec4<float> GetCenterOfMass() const;
    // The scene pool's display transform of the actor's slot.
    Mat4 GetInterpolatedTransform() const;

    PhysicsActorType Type() const { return m_type; }
    u32 TransformSlot() const { return m_transformSlot; }
    physx::PxRigidActor* KitActor() const { return m_actor; }
    void* UserData() const { return m_userData; }
    // False when the scene's slot pool was full (or the kit refused): such
    // an actor never joins the scene.
    bool IsValid() const { return m_actor != nullptr && m_transformSlot != kNoSlot; }

    static constexpr u32 kNoSlot = 0xFFFFFFFF;

protected:
    PhysicsActor(PhysXScene& scene, PhysicsActorType type) : m_scene(&scene), m_type(type) {}
    ~PhysicsActor();

    physx::PxRigidActor* m_actor = nullptr;  // its user data points back here
    void* m_userData = nullptr;
    PhysXScene* m_scene;
    u32 m_transformSlot = kNoSlot;
    PhysicsActorType m_type;
    bool m_enabled = false;
};

using PhysicsStaticActor = PhysicsActor;

using ActorCallback = void (*)(PhysicsDynamicActor* self, PhysicsActor* other);

class PhysicsDynamicActor : public PhysicsActor {
public:
    // Each refuses a vector with a NaN component (reported, not applied).
    void AddForce(const TVec3<float>& force);
    void AddImpulse(const TVec3<float>& force);
    void AddForceAtPosition(const TVec3<float>& force, const TVec3<float>& pos);
    void AddImpulseAtPosition(const TVec3<float>& force, const TVec3<float>& pos);
    void AddLocalForce(const TVec3<float>& force);
    void AddLocalForceAtLocalPosition(const TVec3<float>& force, const TVec3<float>& pos);
    void AddLocalImpulse(const TVec3<float>& force);
    void AddLocalImpulseAtLocalPosition(const TVec3<float>& force, const TVec3<float>& pos);
    void AddTorque(const TVec3<float>& torque);
    void AddTorqueImpulse(const TVec3<float>& torque);

    // A kinematic body is moved by its targets, not by forces, and pushes
    // the bodies it meets.
    void SetKinematic(bool on);
    bool IsKinematic() const;
    // The pose a kinematic body reaches at the next step; the display slot
    // takes it at once. The kit refuses it outside a scene and on a body
    // that is not kinematic.
    void SetKinematicTarget(const Mat4& pose);

    // Each shape at the actor's display transform, in its own colour.
    void DrawDebug(DebugDrawContext& context) const;

    ActorCallback OnContactCallback() const { return m_onContact; }
    ActorCallback OnTriggerCallback() const { return m_onTrigger; }

protected:
    using PhysicsActor::PhysicsActor;
    ActorCallback m_onContact = nullptr;
    ActorCallback m_onTrigger = nullptr;
};

class PhysicsStaticTrigger : public PhysicsActor {
public:
    // The actors touching it: for a trigger since they entered, for a fake
    // trigger during the last step (once per contact pair).
    const rde::vector<PhysicsActor*>& Touching() const { return m_touching; }

protected:
    using PhysicsActor::PhysicsActor;
    rde::vector<PhysicsActor*> m_touching;
};

// Shape descriptors. Vectors are float triples, quaternions (x, y, z, w).
enum class PhysicsShapeType : u32 { Plane = 0, Box = 1, Sphere = 2, MultiSphereHull = 3, TriMesh = 4, ShapeGroup = 5 };

struct BasePhysXShape {
    explicit BasePhysXShape(PhysicsShapeType t) : type(t) {}
    PhysicsShapeType type;
};

struct PhysicsPose {
    float rotation[4] = {0, 0, 0, 1};
    float position[3] = {0, 0, 0};
};

struct PhysicsPlane : BasePhysXShape {
    PhysicsPlane() : BasePhysXShape(PhysicsShapeType::Plane) {}
    float plane[4] = {0, 1, 0, 0};  // normal, distance
};

struct PhysicsBox : BasePhysXShape {
    PhysicsBox() : BasePhysXShape(PhysicsShapeType::Box) {}
    float halfExtents[3] = {0.5f, 0.5f, 0.5f};
    PhysicsPose localPose;
};

struct PhysicsSphere : BasePhysXShape {
    PhysicsSphere() : BasePhysXShape(PhysicsShapeType::Sphere) {}
    float radius = 0.5f;
    PhysicsPose localPose;
};

// Spheres (centre, radius) inside the box that bounds their centres.
struct PhysicsMultiSphereHull : BasePhysXShape {
    // Copies the spheres to the heap.
    PhysicsMultiSphereHull(const float (*spheres)[4], u32 count);
    ~PhysicsMultiSphereHull();
    PhysicsMultiSphereHull(const PhysicsMultiSphereHull&) = delete;
    PhysicsMultiSphereHull& operator=(const PhysicsMultiSphereHull&) = delete;
    float (*spheres)[4] = nullptr;
    u32 numSpheres = 0;
    float rotation[4] = {0, 0, 0, 1};
    float offset[3] = {0, 0, 0};
};

// A front mesh and, when double-sided, its flipped copy; either may be null
// when cooking failed.
struct PhysicsTriMesh : BasePhysXShape {
    PhysicsTriMesh() : BasePhysXShape(PhysicsShapeType::TriMesh) {}
    physx::PxTriangleMesh* frontMesh = nullptr;
    physx::PxTriangleMesh* backMesh = nullptr;
};

struct MovablePhysicsShapeGroup : BasePhysXShape {
    MovablePhysicsShapeGroup() : BasePhysXShape(PhysicsShapeType::ShapeGroup) {}
    rde::vector<const BasePhysXShape*> shapes;
};

enum class CollisionGroupType : u32 {
    StaticGroup = 0,
    DynamicGroup = 1,
    TriggerGroup = 2,
    OwnGroup = 3,
    OwnStaticGroup = 4,
    OwnDynamicGroup = 5,
    OwnTriggerGroup = 6,
};

class CollisionGroup : public Interface<CollisionGroup> {
public:
    u32 Bits() const { return m_bits; }
    u32 CollidesWith() const { return m_collidesWith; }
    void SetCollidesWith(u32 mask) { m_collidesWith = mask; }

protected:
    CollisionGroup() = default;
    ~CollisionGroup() = default;
    u32 m_bits = 0;
    u32 m_collidesWith = 0xFFFFFFFF;
};

// A kit material paired with the vehicle model's surface material.
class PhysicsMaterial : public Interface<PhysicsMaterial> {
public:
    PhysicsMaterial(PhysicsApi& api, const PhysicsMaterialDesc& desc);
    ~PhysicsMaterial();

    const PhysicsMaterialDesc& Desc() const { return m_desc; }
    const char* Name() const { return m_name.c_str(); }
    physx::PxMaterial* KitMaterial() const { return m_material.Get(); }
    VehicleSystemMaterial* SurfaceMaterial() const { return m_vehicleMaterial.Get(); }

private:
    Owner<physx::PxMaterial> m_material;
    Owner<VehicleSystemMaterial> m_vehicleMaterial;
    PhysicsMaterialDesc m_desc;
    rde::basic_string<char> m_name;
    const VehicleModelHooks* m_hooks = nullptr;
};

}  // namespace tavik
