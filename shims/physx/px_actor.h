#pragma once
// Rigid actors. A static actor is a Bullet collision body without mass; a
// dynamic one a Bullet rigid body placed at pose * centre-of-mass pose, whose
// shapes sit in a compound relative to that frame. Forces and impulses are
// accumulated and turned into velocity changes at the next simulate.
#include "physx/px_foundation.h"
#include "physx/px_geometry.h"

class btRigidBody;
class btCollisionObject;
class btCompoundShape;

namespace physx {

class PxMaterial;
class PxScene;
class PxShape;
class PxRigidActor;
class PxRigidBody;
class PxRigidStatic;
class PxRigidDynamic;

struct PxActorType {
    enum Enum { eRIGID_STATIC, eRIGID_DYNAMIC, ePARTICLE_SYSTEM, ePARTICLE_FLUID, eARTICULATION_LINK, eCLOTH };
};

struct PxActorFlag {
    enum Enum {
        eVISUALIZATION = 1 << 0,
        eDISABLE_GRAVITY = 1 << 1,
        eSEND_SLEEP_NOTIFIES = 1 << 2,
        eDISABLE_SIMULATION = 1 << 3
    };
};
using PxActorFlags = PxFlags<PxActorFlag::Enum, PxU8>;
PX_FLAGS_OPERATORS(PxActorFlag::Enum, PxU8)

struct PxRigidDynamicFlag {
    enum Enum { eKINEMATIC = 1 << 0, eUSE_KINEMATIC_TARGET_FOR_SCENE_QUERIES = 1 << 1 };
};
using PxRigidDynamicFlags = PxFlags<PxRigidDynamicFlag::Enum, PxU16>;
PX_FLAGS_OPERATORS(PxRigidDynamicFlag::Enum, PxU16)

struct PxForceMode {
    enum Enum {
        eFORCE,            // mass * distance / time^2, over the step
        eIMPULSE,          // mass * distance / time
        eVELOCITY_CHANGE,  // distance / time, whatever the mass
        eACCELERATION      // distance / time^2, over the step, whatever the mass
    };
};

// Per body: what the force calls did (observability for tests).
struct PxShimBodyStats {
    PxU32 pendingForces = 0;   // force and torque calls waiting for the next simulate
    PxU32 consumedForces = 0;  // calls applied by earlier simulates
    PxU32 rejectedCalls = 0;   // calls refused with an error report
};

class PxActor {
public:
    // Removes it from its scene and releases its shapes.
    void release();
    PxActorType::Enum getType() const { return m_type; }
    PxScene* getScene() const { return m_scene; }
    void setActorFlag(PxActorFlag::Enum flag, bool value);
    void setActorFlags(PxActorFlags flags);
    PxActorFlags getActorFlags() const { return m_actorFlags; }
    // Only before the actor joins a scene.
    void setOwnerClient(PxClientID client);
    PxClientID getOwnerClient() const { return m_ownerClient; }
    void setName(const char* name) { m_name = name; }
    const char* getName() const { return m_name; }

    PxRigidActor* isRigidActor();
    PxRigidStatic* isRigidStatic();
    PxRigidDynamic* isRigidDynamic();

    void* userData = nullptr;

    // Stand-in state.
    PxActorType::Enum m_type = PxActorType::eRIGID_STATIC;
    PxScene* m_scene = nullptr;
    PxActorFlags m_actorFlags = PxActorFlag::eVISUALIZATION;
    PxClientID m_ownerClient = PX_DEFAULT_CLIENT;
    const char* m_name = nullptr;
    PxU64 m_addSerial = 0;  // from its scene's addActor: orders reports

protected:
    PxActor() = default;
    ~PxActor() = default;
};

class PxRigidActor : public PxActor {
public:
    PxTransform getGlobalPose() const;
    // Teleports; a dynamic body is woken when autowake is set.
    void setGlobalPose(const PxTransform& pose, bool autowake = true);

    // Null with a report for an invalid geometry, pose or material, a plane on
    // anything but a static actor, or a mesh on a dynamic, non-kinematic body.
    PxShape* createShape(const PxGeometry& geometry, const PxMaterial& material,
                         const PxTransform& localPose = PxTransform());
    // Several materials: a mesh picks one per triangle by its material index.
    PxShape* createShape(const PxGeometry& geometry, PxMaterial* const* materials, PxU32 materialCount,
                         const PxTransform& localPose = PxTransform());
    PxU32 getNbShapes() const { return m_numShapes; }
    // Copies up to bufferSize shape pointers from startIndex; returns the count.
    PxU32 getShapes(PxShape** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;

    // Stand-in state.
    static constexpr PxU32 kMaxShapes = 32;
    PxShape* m_shapes[kMaxShapes] = {};
    PxU32 m_numShapes = 0;
    PxTransform m_pose;            // the actor's frame
    PxTransform m_cmassLocalPose;  // centre-of-mass frame in actor space (identity for statics)
    btRigidBody* m_body = nullptr;
    btCompoundShape* m_compound = nullptr;
    // An actor with simulation and trigger shapes: its trigger shapes, a
    // second Bullet object kept at the body's pose.
    btCollisionObject* m_triggerBody = nullptr;
    btCompoundShape* m_triggerCompound = nullptr;

protected:
    PxRigidActor() = default;
    ~PxRigidActor() = default;
};

// Made by PxPhysics::createRigidStatic only.
class PxRigidStatic : public PxRigidActor {};

class PxRigidBody : public PxRigidActor {
public:
    void setCMassLocalPose(const PxTransform& pose);
    PxTransform getCMassLocalPose() const { return m_cmassLocalPose; }
    // Finite and greater than 0 (Bullet would take 0 for a static body).
    void setMass(PxReal mass);
    PxReal getMass() const { return m_mass; }
    PxReal getInvMass() const { return 1.0f / m_mass; }
    // Finite, each at least 0; 0 locks rotation about that axis.
    void setMassSpaceInertiaTensor(const PxVec3& m);
    PxVec3 getMassSpaceInertiaTensor() const { return m_inertia; }

    PxVec3 getLinearVelocity() const;
    void setLinearVelocity(const PxVec3& linVel, bool autowake = true);
    PxVec3 getAngularVelocity() const;
    void setAngularVelocity(const PxVec3& angVel, bool autowake = true);

    // World-space force or torque at the centre of mass, applied at the next
    // simulate. Refused (reported, ignored) outside a scene, on a kinematic
    // body and for non-finite values.
    void addForce(const PxVec3& force, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void addTorque(const PxVec3& torque, PxForceMode::Enum mode = PxForceMode::eFORCE, bool autowake = true);
    void clearForce(PxForceMode::Enum mode = PxForceMode::eFORCE);
    void clearTorque(PxForceMode::Enum mode = PxForceMode::eFORCE);

    const PxShimBodyStats& shimStats() const { return m_stats; }

    // Stand-in state.
    PxReal m_mass = 1;
    PxVec3 m_inertia{1, 1, 1};
    // Pending per mode: [eFORCE, eIMPULSE, eVELOCITY_CHANGE, eACCELERATION].
    PxVec3 m_pendingForce[4];
    PxVec3 m_pendingTorque[4];
    PxShimBodyStats m_stats;

protected:
    PxRigidBody() = default;
    ~PxRigidBody() = default;
};

// Made by PxPhysics::createRigidDynamic only.
class PxRigidDynamic : public PxRigidBody {
public:
    // Kinematic bodies only, in a scene: the pose reached at the next simulate.
    void setKinematicTarget(const PxTransform& destination);
    bool getKinematicTarget(PxTransform& target) const;
    void setRigidDynamicFlag(PxRigidDynamicFlag::Enum flag, bool value);
    void setRigidDynamicFlags(PxRigidDynamicFlags flags);
    PxRigidDynamicFlags getRigidDynamicFlags() const { return m_dynamicFlags; }

    void setLinearDamping(PxReal damping);
    PxReal getLinearDamping() const { return m_linearDamping; }
    void setAngularDamping(PxReal damping);
    PxReal getAngularDamping() const { return m_angularDamping; }
    void setMaxAngularVelocity(PxReal maxAngVel);
    PxReal getMaxAngularVelocity() const { return m_maxAngularVelocity; }
    // Mass-normalised kinetic energy below which the body may sleep.
    void setSleepThreshold(PxReal threshold);
    PxReal getSleepThreshold() const { return m_sleepThreshold; }
    void setSolverIterationCounts(PxU32 minPositionIters, PxU32 minVelocityIters = 1);
    bool isSleeping() const;
    void wakeUp();
    void putToSleep();

    // Stand-in state. Defaults as the kit's: damping 0 and 0.05, maximum
    // angular velocity 7 rad/s, sleep threshold 5e-5 * speed^2.
    PxRigidDynamicFlags m_dynamicFlags;
    PxReal m_linearDamping = 0;
    PxReal m_angularDamping = 0.05f;
    PxReal m_maxAngularVelocity = 7;
    PxReal m_sleepThreshold = 5e-3f;
    bool m_hasKinematicTarget = false;
    PxTransform m_kinematicTarget;
};

// The extensions' rigid-body helpers.
class PxRigidBodyExt {
public:
    // Mass, centre of mass and inertia from the box and sphere shapes'
    // volumes at the given density (meshes and planes have none). The centre
    // is massLocalPose when given. False (and nothing changes) when the shapes
    // have no volume or the density is not finite and positive.
    static bool updateMassAndInertia(PxRigidBody& body, PxReal density, const PxVec3* massLocalPose = nullptr);
    // The same shapes scaled to the given total mass; with no shape with
    // volume, inertia (m, m, m) at the actor origin.
    static bool setMassAndUpdateInertia(PxRigidBody& body, PxReal mass, const PxVec3* massLocalPose = nullptr);

    static void addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos,
                              PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    static void addForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos,
                                   PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    static void addLocalForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos,
                                   PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
    static void addLocalForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos,
                                        PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);

    // World velocity of the body's material point at world position pos.
    static PxVec3 getVelocityAtPos(const PxRigidBody& body, const PxVec3& pos);
    static PxVec3 getLocalVelocityAtLocalPos(const PxRigidBody& body, const PxVec3& pos);
};

}  // namespace physx
