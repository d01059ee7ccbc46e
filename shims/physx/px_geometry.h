/*
 * Describes each shape as a small value: a type tag set by the derived constructor, plus the sizes
 * of that kind. There are no virtual functions, so code holding a PxGeometry reads getType and
 * casts to the matching class. The constructors take whatever numbers they are given; isValid is a
 * separate check for the caller to make before using them.
 */
#pragma once
// Geometries a shape can take: plane, box, sphere and triangle mesh.
#include "physx/px_math.h"

namespace physx {

class PxTriangleMesh;

struct PxGeometryType {
    enum Enum {
        eSPHERE,
        ePLANE,
        eCAPSULE,
        eBOX,
        eCONVEXMESH,
        eTRIANGLEMESH,
        eHEIGHTFIELD,
        // Comes after the last kind, so it equals their number, 7; a new kind goes before it.
        eGEOMETRY_COUNT,
        eINVALID = -1
    };
};

class PxGeometry {
public:
    PxGeometryType::Enum getType() const { return mType; }

protected:
    explicit PxGeometry(PxGeometryType::Enum type) : mType(type) {}
    PxGeometryType::Enum mType;
};

// The plane x = 0 of the shape's frame; solid on the side of -x.
class PxPlaneGeometry : public PxGeometry {
public:
    PxPlaneGeometry() : PxGeometry(PxGeometryType::ePLANE) {}
    bool isValid() const { return mType == PxGeometryType::ePLANE; }
};

class PxBoxGeometry : public PxGeometry {
public:
    PxBoxGeometry() : PxGeometry(PxGeometryType::eBOX) {}
    PxBoxGeometry(PxReal hx, PxReal hy, PxReal hz) : PxGeometry(PxGeometryType::eBOX), halfExtents(hx, hy, hz) {}
    explicit PxBoxGeometry(const PxVec3& h) : PxGeometry(PxGeometryType::eBOX), halfExtents(h) {}
    // Finite half extents, each greater than 0.
    bool isValid() const {
        // The finite test turns down infinity, which would pass the tests against 0. A default box
        // has zero half extents and so is not valid.
        return mType == PxGeometryType::eBOX && halfExtents.isFinite() && halfExtents.x > 0 && halfExtents.y > 0 &&
               halfExtents.z > 0;
    }
    PxVec3 halfExtents;
};

class PxSphereGeometry : public PxGeometry {
public:
    PxSphereGeometry() : PxGeometry(PxGeometryType::eSPHERE) {}
    explicit PxSphereGeometry(PxReal r) : PxGeometry(PxGeometryType::eSPHERE), radius(r) {}
    bool isValid() const { return mType == PxGeometryType::eSPHERE && PxIsFinite(radius) && radius > 0; }
    PxReal radius = 0;
};

class PxMeshScale {
public:
    PxMeshScale() = default;
    PxMeshScale(const PxVec3& s, const PxQuat& r) : scale(s), rotation(r) {}
    // Compared exactly: a scale of 1.0001 on one axis is not the identity, nor is the quaternion
    // (0, 0, 0, -1), though it turns nothing.
    bool isIdentity() const { return scale == PxVec3(1) && rotation == PxQuat(); }
    PxVec3 scale{1, 1, 1};
    PxQuat rotation;
};

struct PxMeshGeometryFlag {
    enum Enum { eSMOOTH_SPHERE_COLLISIONS = 1 << 0, eDOUBLE_SIDED = 1 << 1 };
};
using PxMeshGeometryFlags = PxFlags<PxMeshGeometryFlag::Enum, PxU8>;
// Lets two flags be joined: 1 | 2 gives the set 3. Without it the result would be an int, which
// does not convert to the flag set implicitly.
PX_FLAGS_OPERATORS(PxMeshGeometryFlag::Enum, PxU8)

class PxTriangleMeshGeometry : public PxGeometry {
public:
    PxTriangleMeshGeometry() : PxGeometry(PxGeometryType::eTRIANGLEMESH) {}
    explicit PxTriangleMeshGeometry(PxTriangleMesh* mesh, const PxMeshScale& s = PxMeshScale(),
                                    PxMeshGeometryFlags flags = PxMeshGeometryFlags())
        : PxGeometry(PxGeometryType::eTRIANGLEMESH), scale(s), meshFlags(flags), triangleMesh(mesh) {}
    // A mesh, and the unit scale: the stand-in has no scaled meshes.
    bool isValid() const {
        return mType == PxGeometryType::eTRIANGLEMESH && triangleMesh != nullptr && scale.isIdentity();
    }
    PxMeshScale scale;
    PxMeshGeometryFlags meshFlags;
    // Not owned: copies of the geometry share this pointer and nothing here releases it.
    PxTriangleMesh* triangleMesh = nullptr;
};

}  // namespace physx
