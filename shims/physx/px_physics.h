#pragma once
// The physics object and what it creates: materials, triangle meshes, rigid
// actors and scenes; the extensions and the optional modules' registration.
#include "physx/px_foundation.h"
#include "physx/px_geometry.h"

class btTriangleIndexVertexArray;
class btBvhTriangleMeshShape;
struct btTriangleInfoMap;

namespace physx {

class PxInputStream;
class PxRigidStatic;
class PxRigidDynamic;
class PxScene;
class PxSceneDesc;

// The scale the simulation's default tolerances are given in: a typical
// object's length, mass and speed.
class PxTolerancesScale {
public:
    PxReal length = 1;
    PxReal mass = 1000;
    PxReal speed = 10;
    bool isValid() const { return length > 0 && mass > 0 && speed > 0; }
};

struct PxCombineMode {
    enum Enum { eAVERAGE = 0, eMIN = 1, eMULTIPLY = 2, eMAX = 3, eN_VALUES = 4, ePAD_32 = 0x7fffffff };
};

// Bullet keeps one friction value per contact: the dynamic friction, combined
// by average as PhysX does. Shapes hold a reference while they use it.
class PxMaterial {
public:
    void release();
    PxU32 getReferenceCount() const { return m_refCount; }
    void setDynamicFriction(PxReal coef);
    PxReal getDynamicFriction() const { return m_dynamicFriction; }
    void setStaticFriction(PxReal coef);
    PxReal getStaticFriction() const { return m_staticFriction; }
    void setRestitution(PxReal rest);
    PxReal getRestitution() const { return m_restitution; }
    void setFrictionCombineMode(PxCombineMode::Enum mode) { m_frictionCombine = mode; }
    PxCombineMode::Enum getFrictionCombineMode() const { return m_frictionCombine; }
    void setRestitutionCombineMode(PxCombineMode::Enum mode) { m_restitutionCombine = mode; }
    PxCombineMode::Enum getRestitutionCombineMode() const { return m_restitutionCombine; }

    void* userData = nullptr;

    // Stand-in state.
    PxReal m_staticFriction = 0, m_dynamicFriction = 0, m_restitution = 0;
    PxCombineMode::Enum m_frictionCombine = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum m_restitutionCombine = PxCombineMode::eAVERAGE;
    PxU32 m_refCount = 1;  // the creator's, plus one per shape
};

// A cooked triangle mesh. Shapes hold a reference while they use it.
class PxTriangleMesh {
public:
    void release();
    PxU32 getReferenceCount() const { return m_refCount; }
    PxU32 getNbVertices() const { return m_numVertices; }
    const PxVec3* getVertices() const { return m_vertices; }
    PxU32 getNbTriangles() const { return m_numTriangles; }
    // Three 32-bit indices per triangle.
    const void* getTriangles() const { return m_indices; }
    bool has16BitTriangleIndices() const { return false; }
    // The triangle's material index; 0xFFFF when the mesh has none.
    PxU16 getTriangleMaterialIndex(PxU32 triangleIndex) const;
    PxBounds3 getLocalBounds() const { return m_bounds; }

    // Stand-in state, all from the user's allocator.
    PxU32 m_refCount = 1;
    PxU32 m_numVertices = 0, m_numTriangles = 0;
    PxVec3* m_vertices = nullptr;
    PxU32* m_indices = nullptr;
    PxU16* m_materialIndices = nullptr;  // null: one material
    PxBounds3 m_bounds;
    btTriangleIndexVertexArray* m_btArray = nullptr;
    btBvhTriangleMeshShape* m_btShape = nullptr;
    btTriangleInfoMap* m_btEdgeInfo = nullptr;  // internal edges, for smooth contacts
};

class PxPhysics {
public:
    // Reports every scene, actor, material and mesh still alive through the
    // error callback and releases them, then the physics object.
    void release();
    PxFoundation& getFoundation() { return *m_foundation; }
    const PxTolerancesScale& getTolerancesScale() const { return m_scale; }

    PxScene* createScene(const PxSceneDesc& desc);
    PxU32 getNbScenes() const;

    // Null with an invalid-parameter report unless the frictions are finite
    // and at least 0 and the restitution lies in 0..1.
    PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution);
    PxU32 getNbMaterials() const;

    // Null with an invalid-parameter report for an invalid pose.
    PxRigidStatic* createRigidStatic(const PxTransform& pose);
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose);

    // Reads bytes written by PxCooking::cookTriangleMesh. They are outside
    // data: anything malformed gives null and an invalid-parameter report.
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream);
    PxU32 getNbTriangleMeshes() const;

    // Stand-in state.
    PxFoundation* m_foundation = nullptr;
    PxTolerancesScale m_scale;
    bool m_trackOutstandingAllocations = false;
    PxProfileZoneManager* m_profileZoneManager = nullptr;
    bool m_articulationsRegistered = false;
    bool m_heightFieldsRegistered = false;
};

// Null with a report for a wrong version, a missing foundation, an invalid
// scale or a second physics object.
PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
                           bool trackOutstandingAllocations = false,
                           PxProfileZoneManager* profileZoneManager = nullptr);
// The physics object; only valid while one exists.
PxPhysics& PxGetPhysics();

// Optional modules: recorded only (the stand-in has no articulations or
// height fields to create).
void PxRegisterArticulations(PxPhysics& physics);
void PxRegisterHeightFields(PxPhysics& physics);

// The extensions hold a reference on the foundation until closed. False with
// a report when already open.
bool PxInitExtensions(PxPhysics& physics);
void PxCloseExtensions();

}  // namespace physx
