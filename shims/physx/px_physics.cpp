/*
 * Creates and tears down the process's one physics object, and the materials and mesh references
 * that belong to it. PxCreatePhysics checks its arguments, publishes a registry of live objects
 * and puts this code's hooks into Bullet's global callbacks, saving the old ones;
 * PxPhysics::release destroys what the registry still lists and puts the old hooks back. While the
 * hooks are in, Bullet calls them during collision to set friction, restitution and edge-corrected
 * normals. Materials and meshes are reference counted, and the last release takes them out of the
 * registry and frees them.
 */
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionDispatch/btManifoldResult.h>
#include <btBulletDynamicsCommon.h>

#include "physx/px_internal.h"
#include "physx/px_scene_internal.h"

namespace physx {

using internal::g_state;

namespace internal {

namespace {
// Set from PxCreatePhysics to the end of PxPhysics::release. It lists live objects by plain
// pointer and holds no reference on them.
Registry* s_registry = nullptr;
// The previous values of Bullet's globals are kept from creation to release, so that other users
// of Bullet in the process get their own settings back.
CalculateCombinedCallback s_previousFrictionCombine = nullptr;
CalculateCombinedCallback s_previousRestitutionCombine = nullptr;
btScalar s_previousDeactivationTime = 0;

// PhysX averages where Bullet multiplies.
btScalar AverageFriction(const btCollisionObject* a, const btCollisionObject* b) {
    // Frictions of 0.2 and 0.6 give 0.4 here, where a product would give 0.12.
    return (a->getFriction() + b->getFriction()) * 0.5f;
}
// The general rule for whole bodies; ContactAdded replaces the result with per-triangle values
// where Bullet calls it.
btScalar AverageRestitution(const btCollisionObject* a, const btCollisionObject* b) {
    return (a->getRestitution() + b->getRestitution()) * 0.5f;
}

// The material where a contact touches one side: a mesh triangle's own
// material (the wrapper's shape is the triangle, its parent the mesh), else
// the body's. The triangle's mesh is found among the actor's shapes by its
// Bullet shape, so nothing depends on Bullet's child numbering.
void SideMaterial(const btCollisionObjectWrapper* w, int index, btScalar& friction, btScalar& restitution) {
    // The body's values go in first, so each early return below leaves a usable result in both
    // outputs.
    const btCollisionObject* object = w->getCollisionObject();
    friction = object->getFriction();
    restitution = object->getRestitution();
    if (w->getCollisionShape()->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE || index < 0) return;
    // Without a parent wrapper the object's own shape is taken to be the mesh.
    const btCollisionShape* mesh = w->m_parent ? w->m_parent->getCollisionShape() : object->getCollisionShape();
    // Bullet objects carry their actor in the user pointer; one without an actor keeps the body's
    // values.
    const auto* actor = static_cast<const PxRigidActor*>(object->getUserPointer());
    if (!actor) return;
    for (PxU32 i = 0; i < actor->m_numShapes; ++i) {
        const PxShape& shape = *actor->m_shapes[i];
        if (shape.m_mesh && shape.m_btShape == mesh) {
            // A face without a material of its own gives null here, and the body's values stand.
            if (const PxMaterial* m = MaterialOfFace(shape, PxU32(index))) {
                // Only the dynamic friction is used, as Bullet has a single friction value per
                // contact.
                friction = m->m_dynamicFriction;
                restitution = m->m_restitution;
            }
            return;
        }
    }
}

// Exchanges the roles of A and B in a contact. The normal is stored as seen from B, so it must
// flip along with the points. Applying it twice gives back the original point, which
// AdjustAtInternalEdge relies on.
void SwapSides(btManifoldPoint& cp) {
    std::swap(cp.m_positionWorldOnA, cp.m_positionWorldOnB);
    std::swap(cp.m_localPointA, cp.m_localPointB);
    cp.m_normalWorldOnB = -cp.m_normalWorldOnB;
}

// A contact with a mesh triangle whose normal points across one of the
// triangle's internal edges (where a box sliding over the mesh would catch)
// is turned to the neighbouring face's normal. Bullet's adjustment wants the
// mesh as the second side and finds the mesh as its object's own shape; ours
// sits in a compound, so it is shown an object holding just the mesh.
void AdjustAtInternalEdge(btManifoldPoint& cp, const btCollisionObjectWrapper* triangle,
                          const btCollisionObjectWrapper* other, bool meshIsSecond) {
    // ContactAdded calls this for both sides without looking at them first, so a side that is not
    // a mesh triangle must leave here with the point unchanged.
    if (triangle->getCollisionShape()->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE || !triangle->m_parent) return;
    const btCollisionShape* mesh = triangle->m_parent->getCollisionShape();
    if (mesh->getShapeType() != TRIANGLE_MESH_SHAPE_PROXYTYPE || triangle->m_index < 0) return;
    // A temporary that lives only for the call below. It is never added to a world, so building it
    // on the stack has no effect on the simulation.
    btCollisionObject meshObject;
    meshObject.setCollisionShape(const_cast<btCollisionShape*>(mesh));
    // The triangle's transform includes the mesh's place inside the compound. The actor's own
    // transform would put the edges in the wrong place for a mesh with a local offset.
    meshObject.setWorldTransform(triangle->getWorldTransform());
    const btCollisionObjectWrapper wrapper(triangle->m_parent, triangle->getCollisionShape(), &meshObject,
                                           triangle->getWorldTransform(), triangle->m_partId, triangle->m_index);
    // Bullet corrects the point and normal on side B. When the mesh is side A the sides are
    // exchanged for the call and exchanged back afterwards, so the caller sees its own order.
    if (!meshIsSecond) SwapSides(cp);
    // Meshes collide on both sides.
    btAdjustInternalEdgeContacts(cp, &wrapper, other, triangle->m_partId, triangle->m_index,
                                 BT_TRIANGLE_CONCAVE_DOUBLE_SIDED | BT_TRIANGLE_CONVEX_DOUBLE_SIDED);
    if (!meshIsSecond) SwapSides(cp);
}

// Bullet calls this as it adds a contact point, after the combine callbacks have run and only if
// one of the objects has the custom material callback flag. What is written to the point here
// therefore overrides their result.
bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                  const btCollisionObjectWrapper* w1, int, int index1) {
    // At most the calls whose first wrapper is a mesh triangle change the point. The last argument
    // says whether that wrapper is the contact's second side.
    AdjustAtInternalEdge(cp, w1, w0, true);
    AdjustAtInternalEdge(cp, w0, w1, false);
    btScalar f0, r0, f1, r1;
    SideMaterial(w0, index0, f0, r0);
    SideMaterial(w1, index1, f1, r1);
    // The same average as for whole bodies, but over each side's material at the contact: a
    // triangle of 0.8 against a body of 0.4 gives 0.6.
    cp.m_combinedFriction = (f0 + f1) * 0.5f;
    cp.m_combinedRestitution = (r0 + r1) * 0.5f;
    return true;
}
ContactAddedCallback s_previousContactAdded = nullptr;

// The array's remove searches linearly and fills the gap with the last element, so the order of a
// registry list means nothing and indices into it do not survive a removal.
template <class T>
void Forget(btAlignedObjectArray<T*>& list, T* item) {
    list.remove(item);
}
}  // namespace

Registry* GetRegistry() { return s_registry; }

// Destroys the material whatever its reference count says. PxMaterial::release comes here at zero,
// PxPhysics::release for each one left over. Removing it from the registry is what lets the loop
// in PxPhysics::release end.
void DestroyMaterial(PxMaterial& material) {
    if (s_registry) Forget(s_registry->materials, &material);
    --g_state.materials;
    Delete(&material);
}

void DestroyMesh(PxTriangleMesh& mesh) {
    if (s_registry) Forget(s_registry->meshes, &mesh);
    // Users go before what they use: the Bullet shape first, then its edge map and index array,
    // and last the buffers. Bullet's index array only points at vertex and index memory and does
    // not own it.
    Delete(mesh.m_btShape);
    Delete(mesh.m_btEdgeInfo);
    Delete(mesh.m_btArray);
    Deallocate(mesh.m_vertices);
    Deallocate(mesh.m_indices);
    Deallocate(mesh.m_materialIndices);
    --g_state.meshes;
    Delete(&mesh);
}

}  // namespace internal

PxPhysics* PxCreatePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
                           bool trackOutstandingAllocations, PxProfileZoneManager* profileZoneManager) {
    // All arguments are checked before anything is allocated or any global changes, so a refused
    // call has no effect beyond its report.
    if (version != PX_PHYSICS_VERSION) {
        PX_REPORT(eINVALID_PARAMETER, "PxCreatePhysics: version mismatch; the stand-in is PhysX 3.2.1");
        return nullptr;
    }
    if (g_state.foundation.load() != &foundation) {
        PX_REPORT(eINVALID_PARAMETER, "PxCreatePhysics: the foundation is not the live one");
        return nullptr;
    }
    // isValid only asks for values above zero, which infinity passes, hence the separate finite
    // checks.
    if (!scale.isValid() || !PxIsFinite(scale.length) || !PxIsFinite(scale.mass) || !PxIsFinite(scale.speed)) {
        PX_REPORT(eINVALID_PARAMETER, "PxCreatePhysics: invalid tolerances scale");
        return nullptr;
    }
    if (g_state.physics.load()) {
        PX_REPORT(eINVALID_OPERATION, "PxCreatePhysics: a physics object already exists");
        return nullptr;
    }
    auto* registry = internal::New<internal::Registry>("Registry");
    auto* physics = internal::New<PxPhysics>("PxPhysics");
    if (!registry || !physics) {
        // No global has been touched yet, so deleting the pair is all the undoing a failed
        // allocation needs.
        internal::Delete(registry);
        internal::Delete(physics);
        return nullptr;
    }
    physics->m_foundation = &foundation;
    physics->m_scale = scale;
    physics->m_trackOutstandingAllocations = trackOutstandingAllocations;
    physics->m_profileZoneManager = profileZoneManager;
    // The registry is in place before the physics object is published, because createMaterial uses
    // it without a null check.
    internal::s_registry = registry;
    g_state.physics.store(physics);
    // Bullet's process-wide contact hooks: PhysX's combine rules, per-triangle
    // materials and sleep timing.
    internal::s_previousFrictionCombine = gCalculateCombinedFrictionCallback;
    internal::s_previousRestitutionCombine = gCalculateCombinedRestitutionCallback;
    gCalculateCombinedFrictionCallback = &internal::AverageFriction;
    gCalculateCombinedRestitutionCallback = &internal::AverageRestitution;
    internal::s_previousContactAdded = gContactAddedCallback;
    gContactAddedCallback = &internal::ContactAdded;
    internal::s_previousDeactivationTime = gDeactivationTime;
    // Seconds a body must stay slow before Bullet lets it sleep. The setting is global, so it
    // applies to every Bullet world in the process.
    gDeactivationTime = 0.4f;
    return physics;
}

PxPhysics& PxGetPhysics() { return *g_state.physics.load(); }

void PxPhysics::release() {
    // Only the live object can be released; for any other the call does nothing.
    if (g_state.physics.load() != this) return;
    // The reference keeps the registry reachable after s_registry is cleared below.
    internal::Registry& r = *internal::s_registry;
    // Scenes go first, then actors, then the materials and meshes their shapes refer to. Each loop
    // takes the last entry until its list is empty, so it depends on the destroy function removing
    // that entry.
    if (int n = r.scenes.size()) PX_REPORT(eINVALID_OPERATION, "PxPhysics::release: %d leaked PxScene", n);
    while (r.scenes.size()) internal::DestroyScene(*r.scenes[r.scenes.size() - 1]);
    if (int n = r.actors.size()) PX_REPORT(eINVALID_OPERATION, "PxPhysics::release: %d leaked PxRigidActor", n);
    while (r.actors.size()) internal::DestroyActor(*r.actors[r.actors.size() - 1]);
    // Released actors dropped their shapes' references: what is left is the user's.
    if (int n = r.materials.size()) PX_REPORT(eINVALID_OPERATION, "PxPhysics::release: %d leaked PxMaterial", n);
    while (r.materials.size()) internal::DestroyMaterial(*r.materials[r.materials.size() - 1]);
    // Counted after the actors are gone: a mesh the user had released, kept alive only by a shape,
    // is no longer listed and is not reported.
    if (int n = r.meshes.size()) PX_REPORT(eINVALID_OPERATION, "PxPhysics::release: %d leaked PxTriangleMesh", n);
    while (r.meshes.size()) internal::DestroyMesh(*r.meshes[r.meshes.size() - 1]);
    internal::FreeDetachedSteps(true);
    gCalculateCombinedFrictionCallback = internal::s_previousFrictionCombine;
    gCalculateCombinedRestitutionCallback = internal::s_previousRestitutionCombine;
    gDeactivationTime = internal::s_previousDeactivationTime;
    gContactAddedCallback = internal::s_previousContactAdded;
    internal::s_registry = nullptr;
    internal::Delete(&r);
    // The live pointer is cleared before the memory goes, after which PxCreatePhysics accepts a
    // new object.
    g_state.physics.store(nullptr);
    internal::Delete(this);
}

// The three counts are 0 when no physics object exists.
PxU32 PxPhysics::getNbScenes() const { return internal::s_registry ? internal::s_registry->scenes.size() : 0; }
PxU32 PxPhysics::getNbMaterials() const { return internal::s_registry ? internal::s_registry->materials.size() : 0; }
PxU32 PxPhysics::getNbTriangleMeshes() const { return internal::s_registry ? internal::s_registry->meshes.size() : 0; }

namespace {
// Friction has no upper limit, so 1.5 is valid, while restitution stops at 1. NaN and infinity
// fail both tests.
bool ValidFriction(PxReal f) { return PxIsFinite(f) && f >= 0; }
bool ValidRestitution(PxReal r) { return PxIsFinite(r) && r >= 0 && r <= 1; }
}  // namespace

PxMaterial* PxPhysics::createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution) {
    if (!ValidFriction(staticFriction) || !ValidFriction(dynamicFriction) || !ValidRestitution(restitution)) {
        PX_REPORT(eINVALID_PARAMETER,
                  "PxPhysics::createMaterial: frictions must be finite and >= 0, restitution in 0..1 (%g, %g, %g)",
                  double(staticFriction), double(dynamicFriction), double(restitution));
        return nullptr;
    }
    auto* m = internal::New<PxMaterial>("PxMaterial");
    if (!m) return nullptr;
    m->m_staticFriction = staticFriction;
    m->m_dynamicFriction = dynamicFriction;
    m->m_restitution = restitution;
    // The registry's entry is not a reference. The new material starts with a count of 1, which
    // belongs to the caller.
    internal::s_registry->materials.push_back(m);
    // Balanced by the decrement in DestroyMaterial.
    ++g_state.materials;
    return m;
}

// Gives up one reference. With two shapes using the material the count is 3, so the creator's
// release leaves 2 and the material lives until both shapes let go.
void PxMaterial::release() {
    if (m_refCount == 0) return;
    if (--m_refCount == 0) internal::DestroyMaterial(*this);
}

// A refused value leaves the old one in place. SideMaterial reads this field for each contact it
// handles on a mesh triangle, so a change reaches later contacts.
void PxMaterial::setDynamicFriction(PxReal coef) {
    if (!ValidFriction(coef)) {
        PX_REPORT(eINVALID_PARAMETER, "PxMaterial::setDynamicFriction: must be finite and >= 0");
        return;
    }
    m_dynamicFriction = coef;
}

// Stored for the getter; the contact code above reads only the dynamic friction.
void PxMaterial::setStaticFriction(PxReal coef) {
    if (!ValidFriction(coef)) {
        PX_REPORT(eINVALID_PARAMETER, "PxMaterial::setStaticFriction: must be finite and >= 0");
        return;
    }
    m_staticFriction = coef;
}

void PxMaterial::setRestitution(PxReal rest) {
    if (!ValidRestitution(rest)) {
        PX_REPORT(eINVALID_PARAMETER, "PxMaterial::setRestitution: must lie in 0..1");
        return;
    }
    m_restitution = rest;
}

// Counts like PxMaterial::release; the vertex and index buffers handed out by the getters die with
// the last reference.
void PxTriangleMesh::release() {
    if (m_refCount == 0) return;
    if (--m_refCount == 0) internal::DestroyMesh(*this);
}

PxU16 PxTriangleMesh::getTriangleMaterialIndex(PxU32 triangleIndex) const {
    // An index out of range gets the same answer as a mesh without materials: with 12 triangles,
    // 11 is the last valid index and 12 gives 0xFFFF.
    if (!m_materialIndices || triangleIndex >= m_numTriangles) return 0xFFFF;
    return m_materialIndices[triangleIndex];
}

void PxRegisterArticulations(PxPhysics& physics) { physics.m_articulationsRegistered = true; }
void PxRegisterHeightFields(PxPhysics& physics) { physics.m_heightFieldsRegistered = true; }

bool PxInitExtensions(PxPhysics& physics) {
    if (g_state.physics.load() != &physics) {
        PX_REPORT(eINVALID_PARAMETER, "PxInitExtensions: the physics object is not the live one");
        return false;
    }
    // The exchange sets the flag and returns its old value in one atomic step, so of two threads
    // opening at once exactly one succeeds.
    if (g_state.extensions.exchange(true)) {
        PX_REPORT(eINVALID_OPERATION, "PxInitExtensions: the extensions are open already");
        return false;
    }
    return true;
}

void PxCloseExtensions() {
    // Clears the flag in the same atomic way; closing when not open is reported and changes
    // nothing.
    if (!g_state.extensions.exchange(false)) PX_REPORT(eINVALID_OPERATION, "PxCloseExtensions: not open");
}

}  // namespace physx
