/*
 * Creates, edits and destroys an actor's shapes, each paired with the Bullet shape that stands for
 * it. createShape checks its arguments before it allocates, then fills in the shape, takes the
 * material references, enters it in the actor's table and rebuilds the actor's collision shape.
 * Later changes to the local pose or to collision flags end in the same rebuild. ReleaseShape
 * undoes all this and gives the references back. Materials and meshes are shared by reference
 * count, while the box, sphere and plane shapes of Bullet belong to one PxShape each.
 */
#include <btBulletDynamicsCommon.h>

#include "physx/px_internal.h"

namespace physx {

using internal::g_state;

namespace internal {

// Takes the shape out of its actor's table, closing the gap, then gives back what createShape took
// and deletes the shape. With `detach` false nothing is rebuilt, so the actor's Bullet collision
// shape is left to the caller.
void ReleaseShape(PxShape& shape, bool detach) {
    PxRigidActor& actor = *shape.m_actor;
    for (PxU32 i = 0; i < actor.m_numShapes; ++i)
        if (actor.m_shapes[i] == &shape) {
            // Keep the creation order: a body's first shape gives its material.
            for (PxU32 j = i; j + 1 < actor.m_numShapes; ++j) actor.m_shapes[j] = actor.m_shapes[j + 1];
            --actor.m_numShapes;
            break;
        }
    // The rebuild sits between two steps: the table has already lost the shape, and the shape's
    // Bullet object, which the old collision shape may still refer to, is not deleted until below.
    if (detach) RebuildCollisionShape(actor);
    // One release per slot, as createShape counted them: a material listed twice is released
    // twice.
    for (PxU32 i = 0; i < shape.m_numMaterials; ++i) shape.m_materials[i]->release();
    if (shape.m_mesh)
        shape.m_mesh->release();
    else
        Delete(shape.m_btShape);
    --g_state.shapes;
    Delete(&shape);
}

PxMaterial* MaterialOfFace(const PxShape& shape, PxU32 faceIndex) {
    if (shape.m_numMaterials == 0) return nullptr;
    // With a single material each triangle has the same answer, so the mesh is not asked. Example
    // with three materials: a triangle of index 1 gets m_materials[1], one of index 7 gets
    // m_materials[0].
    if (shape.m_mesh && shape.m_numMaterials > 1) {
        const PxU16 index = shape.m_mesh->getTriangleMaterialIndex(faceIndex);
        // An index past the shape's table falls back to its first material.
        return index < shape.m_numMaterials ? shape.m_materials[index] : shape.m_materials[0];
    }
    return shape.m_materials[0];
}

}  // namespace internal

namespace {

// The type is tested first because the downcast holds only for a dynamic actor.
bool ShapeIsKinematic(const PxRigidActor& actor) {
    return actor.m_type == PxActorType::eRIGID_DYNAMIC &&
           static_cast<const PxRigidDynamic&>(actor).m_dynamicFlags.isSet(PxRigidDynamicFlag::eKINEMATIC);
}

// The geometry's own checks and the kit's rules on where it may go.
const char* GeometryProblem(const PxRigidActor& actor, const PxGeometry& g) {
    // Returns null when the geometry may go on this actor, else the text that createShape puts in
    // its report.
    switch (g.getType()) {
        case PxGeometryType::ePLANE:
            if (actor.m_type != PxActorType::eRIGID_STATIC) return "a plane is only allowed on a static actor";
            return nullptr;
        case PxGeometryType::eBOX:
            return static_cast<const PxBoxGeometry&>(g).isValid() ? nullptr : "invalid box geometry";
        case PxGeometryType::eSPHERE:
            return static_cast<const PxSphereGeometry&>(g).isValid() ? nullptr : "invalid sphere geometry";
        case PxGeometryType::eTRIANGLEMESH:
            if (!static_cast<const PxTriangleMeshGeometry&>(g).isValid())
                return "invalid triangle mesh geometry (a mesh at unit scale is needed)";
            if (actor.m_type == PxActorType::eRIGID_DYNAMIC && !ShapeIsKinematic(actor))
                return "a triangle mesh is only allowed on a static or kinematic actor";
            return nullptr;
        // Refusing other types here is what lets the default case of createShape's own switch take
        // its geometry for a triangle mesh.
        default:
            return "the stand-in has no shapes of this geometry";
    }
}

}  // namespace

PxShape* PxRigidActor::createShape(const PxGeometry& geometry, const PxMaterial& material,
                                   const PxTransform& localPose) {
    // The const goes because the shape keeps a plain pointer and counts a reference on the
    // material. The address of a local is enough: the array is only read during the call.
    PxMaterial* m = const_cast<PxMaterial*>(&material);
    return createShape(geometry, &m, 1, localPose);
}

PxShape* PxRigidActor::createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU32 materialCount,
                                   const PxTransform& localPose) {
    if (!internal::WriteAllowed(*this, "PxRigidActor::createShape")) return nullptr;
    if (const char* problem = GeometryProblem(*this, geometry)) {
        PX_REPORT(eINVALID_PARAMETER, "PxRigidActor::createShape: %s", problem);
        return nullptr;
    }
    if (!localPose.isValid()) {
        PX_REPORT(eINVALID_PARAMETER, "PxRigidActor::createShape: invalid local pose");
        return nullptr;
    }
    // The upper limit is the size of the fixed m_materials array in the shape.
    if (!materials || materialCount == 0 || materialCount > PxShape::kMaxMaterials) {
        PX_REPORT(eINVALID_PARAMETER, "PxRigidActor::createShape: 1 to %u materials needed", PxShape::kMaxMaterials);
        return nullptr;
    }
    // The whole list is checked before the first reference is taken, so a null in the last place
    // leaves no count raised.
    for (PxU32 i = 0; i < materialCount; ++i)
        if (!materials[i]) {
            PX_REPORT(eINVALID_PARAMETER, "PxRigidActor::createShape: material %u is null", i);
            return nullptr;
        }
    if (m_numShapes == kMaxShapes) {
        PX_REPORT(eINVALID_OPERATION, "PxRigidActor::createShape: at most %u shapes per actor", kMaxShapes);
        return nullptr;
    }
    auto* shape = internal::New<PxShape>("PxShape");
    if (!shape) return nullptr;
    shape->m_actor = this;
    shape->m_geometryType = geometry.getType();
    shape->m_localPose = localPose;
    switch (geometry.getType()) {
        case PxGeometryType::ePLANE:
            // In its own frame the plane is x = 0 with its normal along +x; the local pose decides
            // where it lies and which way it faces.
            shape->m_btShape = internal::New<btStaticPlaneShape>("btStaticPlaneShape", btVector3(1, 0, 0), 0.0f);
            break;
        case PxGeometryType::eBOX:
            // The size is kept beside the Bullet shape because getBoxGeometry answers from this
            // copy.
            shape->m_halfExtents = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
            shape->m_btShape = internal::New<btBoxShape>("btBoxShape", internal::ToBt(shape->m_halfExtents));
            break;
        case PxGeometryType::eSPHERE:
            shape->m_radius = static_cast<const PxSphereGeometry&>(geometry).radius;
            shape->m_btShape = internal::New<btSphereShape>("btSphereShape", shape->m_radius);
            break;
        default: {
            const auto& mesh = static_cast<const PxTriangleMeshGeometry&>(geometry);
            shape->m_mesh = mesh.triangleMesh;
            shape->m_meshFlags = mesh.meshFlags;
            // This Bullet shape is shared by the shapes made from the mesh. The reference taken
            // next keeps the mesh, and with it this pointer, until ReleaseShape.
            shape->m_btShape = mesh.triangleMesh->m_btShape;
            ++shape->m_mesh->m_refCount;
        }
    }
    // Tested before the material references and the actor's table are touched, so neither needs
    // undoing.
    if (!shape->m_btShape) {
        internal::Delete(shape);
        return nullptr;
    }
    for (PxU32 i = 0; i < materialCount; ++i) {
        shape->m_materials[i] = materials[i];
        ++materials[i]->m_refCount;
    }
    shape->m_numMaterials = materialCount;
    ++g_state.shapes;
    // Entered before the rebuild, which is handed only the actor and finds the shapes through it.
    m_shapes[m_numShapes++] = shape;
    internal::RebuildCollisionShape(*this);
    return shape;
}

// The object is deleted within the call, so the pointer is dead afterwards.
void PxShape::release() { internal::ReleaseShape(*this, true); }

// On another geometry the output is left as it was; the three getters below do the same.
bool PxShape::getBoxGeometry(PxBoxGeometry& geometry) const {
    if (m_geometryType != PxGeometryType::eBOX) return false;
    geometry = PxBoxGeometry(m_halfExtents);
    return true;
}

bool PxShape::getSphereGeometry(PxSphereGeometry& geometry) const {
    if (m_geometryType != PxGeometryType::eSPHERE) return false;
    geometry = PxSphereGeometry(m_radius);
    return true;
}

bool PxShape::getPlaneGeometry(PxPlaneGeometry& geometry) const {
    if (m_geometryType != PxGeometryType::ePLANE) return false;
    geometry = PxPlaneGeometry();
    return true;
}

bool PxShape::getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const {
    if (m_geometryType != PxGeometryType::eTRIANGLEMESH) return false;
    // The shape stores no scale, so a default one is handed back. The caller gets no reference of
    // its own to the mesh.
    geometry = PxTriangleMeshGeometry(m_mesh, PxMeshScale(), m_meshFlags);
    return true;
}

void PxShape::setLocalPose(const PxTransform& pose) {
    if (!internal::WriteAllowed(*m_actor, "PxShape::setLocalPose")) return;
    if (!pose.isValid()) {
        PX_REPORT(eINVALID_PARAMETER, "PxShape::setLocalPose: invalid pose");
        return;
    }
    m_localPose = pose;
    internal::RebuildCollisionShape(*m_actor);
}

// Changes one bit of a copy and lets setFlags judge the whole result. So the order of calls
// matters: a new shape has eSIMULATION_SHAPE set, and setting eTRIGGER_SHAPE is refused until that
// flag has been cleared.
void PxShape::setFlag(PxShapeFlag::Enum flag, bool value) {
    PxShapeFlags f = m_flags;
    if (value)
        f |= flag;
    else
        f.clear(flag);
    setFlags(f);
}

void PxShape::setFlags(PxShapeFlags flags) {
    if (!internal::WriteAllowed(*m_actor, "PxShape::setFlags")) return;
    const bool trigger = flags.isSet(PxShapeFlag::eTRIGGER_SHAPE);
    if (trigger && (m_geometryType == PxGeometryType::ePLANE || m_geometryType == PxGeometryType::eTRIANGLEMESH)) {
        PX_REPORT(eINVALID_OPERATION, "PxShape::setFlag: a plane or triangle mesh cannot be a trigger");
        return;
    }
    if (trigger && flags.isSet(PxShapeFlag::eSIMULATION_SHAPE)) {
        PX_REPORT(eINVALID_OPERATION, "PxShape::setFlag: a shape cannot be a simulation shape and a trigger");
        return;
    }
    // The XOR leaves the bits that differ. From the default 11 (1 + 2 + 8) to 9 only bit 2, the
    // scene query flag, differs and nothing is rebuilt; from 11 to 14 the result is 5, simulation
    // and trigger, and the actor is rebuilt.
    const PxShapeFlags changed(PxU8(PxU8(flags) ^ PxU8(m_flags)));
    const bool collides = changed.isSet(PxShapeFlag::eSIMULATION_SHAPE) || changed.isSet(PxShapeFlag::eTRIGGER_SHAPE) ||
                          changed.isSet(PxShapeFlag::eUSE_SWEPT_BOUNDS);
    m_flags = flags;
    if (collides) internal::RebuildCollisionShape(*m_actor);
}

// Returns how many were written, not how many exist: three materials and room for two give 2. No
// references are added.
PxU32 PxShape::getMaterials(PxMaterial** buffer, PxU32 bufferSize) const {
    PxU32 n = 0;
    for (; n < m_numMaterials && n < bufferSize; ++n) buffer[n] = m_materials[n];
    return n;
}

PxMaterial* PxShape::getMaterialFromInternalFaceIndex(PxU32 faceIndex) const {
    return internal::MaterialOfFace(*this, faceIndex);
}

}  // namespace physx
