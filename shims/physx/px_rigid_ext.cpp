/*
 * Computes a rigid body's mass, centre of mass and inertia from its shapes, and applies forces and
 * reads velocities at given points. ShapeMass sums the solids about the actor origin, and Apply
 * moves that sum to the centre of mass, finds the principal axes and writes the result to the
 * body. The force functions turn their arguments to world space and meet in AddAt, which adds to
 * the body's pending force and torque.
 */
#include <btBulletDynamicsCommon.h>

#include "physx/px_internal.h"

namespace physx {

namespace {

constexpr PxReal kPi = 3.14159265358979323846f;

struct MassProperties {
    PxReal mass = 0;
    PxVec3 centre;                                         // weighted sum of centres until Finish
    PxMat33 inertia = PxMat33::createDiagonal(PxVec3(0));  // about the actor origin

    // A solid of mass m, centre c and inertia `local` about its centre in the
    // frame rotated by q.
    void Add(PxReal m, const PxVec3& c, const PxQuat& q, const PxVec3& local) {
        const PxMat33 r(q);
        // Turns the diagonal inertia from the shape's axes to the actor's.
        PxMat33 i = r * PxMat33::createDiagonal(local) * r.getTranspose();
        // Parallel axes: about the origin.
        const PxReal d2 = c.magnitudeSquared();
        // Moves the inertia from the solid's centre to the origin, as only tensors about a common
        // point can be added. A mass of 2 at (3, 0, 0) adds 18 about y and z and nothing about x.
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) i[b][a] += m * ((a == b ? d2 : 0) - c[a] * c[b]);
        for (int k = 0; k < 3; ++k) inertia[k] += i[k];
        mass += m;
        centre += c * m;
    }
};

// The shapes with volume at the given density; mesh and plane shapes add nothing.
MassProperties ShapeMass(const PxRigidBody& body, PxReal density) {
    MassProperties props;
    for (PxU32 i = 0; i < body.m_numShapes; ++i) {
        const PxShape& s = *body.m_shapes[i];
        const PxTransform& pose = s.m_localPose;
        if (s.m_geometryType == PxGeometryType::eBOX) {
            const PxVec3 h = s.m_halfExtents;
            // Half extents, so the volume is 8 times their product. With (1, 2, 3) and density 1
            // the mass is 48 and the inertia (13, 10, 5) * 16 = (208, 160, 80).
            const PxReal m = density * 8 * h.x * h.y * h.z;
            const PxVec3 local = PxVec3(h.y * h.y + h.z * h.z, h.x * h.x + h.z * h.z, h.x * h.x + h.y * h.y) * (m / 3);
            props.Add(m, pose.p, pose.q, local);
        } else if (s.m_geometryType == PxGeometryType::eSPHERE) {
            const PxReal r = s.m_radius;
            const PxReal m = density * (4.0f / 3.0f) * kPi * r * r * r;
            // A solid sphere's inertia is 2/5 m r^2 about every axis.
            props.Add(m, pose.p, pose.q, PxVec3(0.4f * m * r * r));
        }
    }
    return props;
}

// Sets mass, centre of mass (principal axes) and inertia from the props,
// scaled to `mass` when it is given.
bool Apply(PxRigidBody& body, MassProperties props, PxReal mass, const PxVec3* massLocalPose) {
    // Written as a negation so that NaN is refused too. The body has not been changed at this
    // point.
    if (!(props.mass > 0)) return false;
    // A mass of 0 means keep the mass the density gave. Otherwise everything scales with it: 48
    // computed and 12 wanted gives 0.25 for mass and inertia alike.
    const PxReal scale = mass > 0 ? mass / props.mass : 1;
    const PxVec3 com = massLocalPose ? *massLocalPose : props.centre / props.mass;
    const PxReal m = props.mass * scale;
    // Back from the origin to the centre: I_c = I_o - m (|c|^2 E - c c^T).
    PxMat33 ic = props.inertia;
    const PxReal d2 = com.magnitudeSquared();
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) ic[b][a] = (ic[b][a] - props.mass * ((a == b ? d2 : 0) - com[a] * com[b])) * scale;
    btMatrix3x3 tensor(ic(0, 0), ic(0, 1), ic(0, 2), ic(1, 0), ic(1, 1), ic(1, 2), ic(2, 0), ic(2, 1), ic(2, 2));
    btMatrix3x3 rotation;
    rotation.setIdentity();
    // Rotates the tensor until its off-diagonal terms are negligible, in at most 32 steps. The
    // diagonal then holds the principal moments and rotation their axes.
    tensor.diagonalize(rotation, 1e-6f, 32);
    btQuaternion q;
    rotation.getRotation(q);
    const PxVec3 diagonal(tensor[0][0], tensor[1][1], tensor[2][2]);
    // Checked before the first setter, so a failure leaves the body as it was.
    if (!diagonal.isFinite() || !internal::ToPx(q).isFinite()) return false;
    body.setMass(m);
    // Rounding can leave a moment slightly below zero, so it is raised to zero.
    body.setMassSpaceInertiaTensor(
        PxVec3(std::fmax(diagonal.x, 0.0f), std::fmax(diagonal.y, 0.0f), std::fmax(diagonal.z, 0.0f)));
    // The body stores only three moments, so the axes they refer to must go into this pose's
    // rotation.
    body.setCMassLocalPose(PxTransform(com, internal::ToPx(q).getNormalized()));
    return true;
}

}  // namespace

bool PxRigidBodyExt::updateMassAndInertia(PxRigidBody& body, PxReal density, const PxVec3* massLocalPose) {
    if (!PxIsFinite(density) || density <= 0 || (massLocalPose && !massLocalPose->isFinite())) {
        PX_REPORT(eINVALID_PARAMETER, "PxRigidBodyExt::updateMassAndInertia: density must be finite and > 0");
        return false;
    }
    // Returns false with the body unchanged, and without a report from here, when no shape has
    // volume.
    return Apply(body, ShapeMass(body, density), 0, massLocalPose);
}

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidBody& body, PxReal mass, const PxVec3* massLocalPose) {
    if (!PxIsFinite(mass) || mass <= 0 || (massLocalPose && !massLocalPose->isFinite())) {
        PX_REPORT(eINVALID_PARAMETER, "PxRigidBodyExt::setMassAndUpdateInertia: mass must be finite and > 0");
        return false;
    }
    // Any density would do, as Apply scales to the wanted mass and only the shares matter: volumes
    // of 1 and 3 split a mass of 8 into 2 and 6.
    MassProperties props = ShapeMass(body, 1);
    if (props.mass > 0) return Apply(body, props, mass, massLocalPose);
    // Nothing with volume: a unit-like body at the actor origin.
    body.setMass(mass);
    body.setMassSpaceInertiaTensor(PxVec3(mass));
    body.setCMassLocalPose(PxTransform(massLocalPose ? *massLocalPose : PxVec3(0)));
    return true;
}

namespace {

// Expects force and position in world space; the local variants convert before calling.
void AddAt(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode, bool wakeup,
           const char* what) {
    // Both vectors are checked before anything is added, so a refused call leaves no half-applied
    // force.
    if (!internal::ForceAllowed(body, pos, what) || !internal::ForceAllowed(body, force, what)) return;
    const PxVec3 centre = (body.m_pose * body.m_cmassLocalPose).p;
    body.m_pendingForce[mode] += force;
    // The lever arm starts at the centre of mass, not the actor origin. A force of (0, 5, 0)
    // applied 2 along x from it gives a torque of (0, 0, 10).
    body.m_pendingTorque[mode] += (pos - centre).cross(force);
    ++body.m_stats.pendingForces;
    if (wakeup) internal::Wake(body);
}

}  // namespace

void PxRigidBodyExt::addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode,
                                   bool wakeup) {
    AddAt(body, force, pos, mode, wakeup, "PxRigidBodyExt::addForceAtPos");
}

void PxRigidBodyExt::addForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos,
                                        PxForceMode::Enum mode, bool wakeup) {
    // A position takes the whole pose, translation included, while a force, being a direction, is
    // only rotated in the variants below.
    AddAt(body, force, body.m_pose.transform(pos), mode, wakeup, "PxRigidBodyExt::addForceAtLocalPos");
}

void PxRigidBodyExt::addLocalForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos,
                                        PxForceMode::Enum mode, bool wakeup) {
    AddAt(body, body.m_pose.rotate(force), pos, mode, wakeup, "PxRigidBodyExt::addLocalForceAtPos");
}

void PxRigidBodyExt::addLocalForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos,
                                             PxForceMode::Enum mode, bool wakeup) {
    AddAt(body, body.m_pose.rotate(force), body.m_pose.transform(pos), mode, wakeup,
          "PxRigidBodyExt::addLocalForceAtLocalPos");
}

PxVec3 PxRigidBodyExt::getVelocityAtPos(const PxRigidBody& body, const PxVec3& pos) {
    const PxVec3 centre = (body.m_pose * body.m_cmassLocalPose).p;
    // Spin adds to the linear velocity by distance from the centre of mass: 2 rad/s about z, 3
    // along x from it, adds (0, 6, 0).
    return body.getLinearVelocity() + body.getAngularVelocity().cross(pos - centre);
}

PxVec3 PxRigidBodyExt::getLocalVelocityAtLocalPos(const PxRigidBody& body, const PxVec3& pos) {
    // The point goes out to world space and the velocity comes back in the actor's frame. It is
    // still velocity relative to the world, only expressed along the actor's axes.
    return body.m_pose.rotateInv(getVelocityAtPos(body, body.m_pose.transform(pos)));
}

}  // namespace physx
