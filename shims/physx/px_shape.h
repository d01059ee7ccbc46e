#pragma once
// Shapes: one geometry at a local pose of its actor, with its materials,
// filter data and flags. A shape is made by its actor and lives until it or
// its actor is released.
#include "physx/px_geometry.h"

class btCollisionShape;

namespace physx {

class PxMaterial;
class PxRigidActor;

struct PxShapeFlag {
    enum Enum {
        eSIMULATION_SHAPE = 1 << 0,
        eSCENE_QUERY_SHAPE = 1 << 1,
        eTRIGGER_SHAPE = 1 << 2,
        eVISUALIZATION = 1 << 3,
        ePARTICLE_DRAIN = 1 << 4,
        eUSE_SWEPT_BOUNDS = 1 << 6  // continuous collision detection
    };
};
using PxShapeFlags = PxFlags<PxShapeFlag::Enum, PxU8>;
PX_FLAGS_OPERATORS(PxShapeFlag::Enum, PxU8)

// Made by PxRigidActor::createShape only.
class PxShape {
public:
    void release();
    PxGeometryType::Enum getGeometryType() const { return m_geometryType; }
    // False when the shape has another geometry.
    bool getBoxGeometry(PxBoxGeometry& geometry) const;
    bool getSphereGeometry(PxSphereGeometry& geometry) const;
    bool getPlaneGeometry(PxPlaneGeometry& geometry) const;
    bool getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const;

    PxRigidActor& getActor() const { return *m_actor; }
    void setLocalPose(const PxTransform& pose);
    PxTransform getLocalPose() const { return m_localPose; }

    void setSimulationFilterData(const PxFilterData& data) { m_simulationFilterData = data; }
    PxFilterData getSimulationFilterData() const { return m_simulationFilterData; }
    void setQueryFilterData(const PxFilterData& data) { m_queryFilterData = data; }
    PxFilterData getQueryFilterData() const { return m_queryFilterData; }

    // Refused with a report: a trigger plane or mesh, and simulation and
    // trigger together.
    void setFlag(PxShapeFlag::Enum flag, bool value);
    void setFlags(PxShapeFlags flags);
    PxShapeFlags getFlags() const { return m_flags; }

    PxU32 getNbMaterials() const { return m_numMaterials; }
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize) const;
    // The material of a mesh triangle (its material index picks among the
    // shape's materials); the first material for other geometries.
    PxMaterial* getMaterialFromInternalFaceIndex(PxU32 faceIndex) const;

    void setName(const char* name) { m_name = name; }
    const char* getName() const { return m_name; }

    void* userData = nullptr;

    // Stand-in state.
    static constexpr PxU32 kMaxMaterials = 16;
    PxRigidActor* m_actor = nullptr;
    PxGeometryType::Enum m_geometryType = PxGeometryType::eINVALID;
    PxVec3 m_halfExtents;  // box
    PxReal m_radius = 0;   // sphere
    PxTriangleMesh* m_mesh = nullptr;
    PxMeshGeometryFlags m_meshFlags;
    PxTransform m_localPose;
    PxFilterData m_simulationFilterData, m_queryFilterData;
    PxShapeFlags m_flags =
        PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE | PxShapeFlag::eVISUALIZATION;
    PxMaterial* m_materials[kMaxMaterials] = {};
    PxU32 m_numMaterials = 0;
    const char* m_name = nullptr;
    btCollisionShape* m_btShape = nullptr;  // owned, except a mesh's (the mesh owns it)
};

}  // namespace physx
