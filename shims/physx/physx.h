#pragma once
// Our stand-in for the PhysX 3.2.1 kit: its names and shapes (namespace
// physx), over Bullet 3.24 (single precision) for the rigid-body work.
//
// Implemented:
// - math: PxVec3, PxQuat (also from PxMat33), PxTransform, PxMat33, PxMat44,
//   PxPlane, PxBounds3, PxFlags, PxFilterData, PxTransformFromPlaneEquation;
// - foundation: version check, one foundation at a time, every allocation of
//   the stand-in and of Bullet through the user allocator (16-byte aligned,
//   checked), the error callback, leak reports on release; profile-zone
//   manager; CUDA context manager (always null); CPU dispatcher interface;
// - physics: tolerances scale, articulation/height-field registration
//   (recorded), extensions init/close, materials (one friction: the dynamic
//   one, average combine), reference-counted materials and meshes, static and
//   dynamic actors, shapes (plane static only; box; sphere; triangle mesh
//   static or kinematic; one material or one per triangle);
// - cooking of triangle meshes into our own byte format, read back and
//   checked by createTriangleMesh into a Bullet BVH mesh with internal edges;
// - actors: user data, owner client, gravity flag, mass, inertia, centre of
//   mass, velocities, forces and torques in all four modes (accumulated until
//   the next simulate), PxRigidBodyExt mass, force and velocity helpers,
//   kinematic targets, global pose, the kit's sleep and angular defaults;
// - shapes: geometry getters, local pose, materials (also per face), filter
//   data, flags, actor;
// - contacts: friction and restitution averaged, a mesh triangle's own
//   material where a contact touches it;
// - scene: add/remove actors, gravity, the step as a chain of tasks on the
//   scene's CPU dispatcher (fetchResults(true) runs what no thread started),
//   light tasks, the filter shader per shape pair (kill, suppress, resolve,
//   triggers; the verdict cached while the pair overlaps), contact and
//   trigger reports from fetchResults in actor order, trigger shapes beside
//   simulation shapes on one actor, swept bodies (CCD), active transforms,
//   internal mesh edges in contacts, teleports that drop cached contacts,
//   bit-equal repeated runs; raycastSingle with filter data and pre/post
//   filters, safe from several threads between steps;
// - errors the kit reports (through the error callback, the call ignored):
//   non-finite arguments, trigger planes and meshes, simulation and trigger
//   flags together, forces outside a scene or on kinematic bodies, writes
//   while the scene steps or reports, a second simulate, a bad scratch block;
// - observability: px_shim.h (recording error callback, live counts),
//   PxRigidBody::shimStats, PxScene::shimQueryStats, shimStepStats,
//   shimFilteredPairs.
//
// Not here: contact point streams, wake and sleep reports, constraint
// breaks, convex meshes, height fields, joints, sweeps and overlaps.
#include "physx/px_actor.h"
#include "physx/px_cooking.h"
#include "physx/px_foundation.h"
#include "physx/px_geometry.h"
#include "physx/px_math.h"
#include "physx/px_physics.h"
#include "physx/px_scene.h"
#include "physx/px_shape.h"
#include "physx/px_shim.h"
