/*
 * Turns shape descriptors into PhysX shapes on an actor, and raw triangle data into the cooked
 * meshes some of them need. AddShape runs the recursive AddShapes over a fixed-size sink, then
 * copies the collected pointers to the caller's scope. PhysXTriMesh checks its data and passes it
 * to Cook, which writes into a TempOutputStream and reads the bytes back through a
 * MemoryInputData. A mesh side that could not be made is null, and AddShapes skips it.
 */
#include <cmath>
#include <cstring>

#include "physx/physx.h"
#include "tavik/core/assert.h"
#include "tavik/core/heap.h"
#include "tavik/core/log.h"
#include "tavik/core/memory_tags.h"
#include "tavik/phys/physx_actor.h"

namespace tavik {

using namespace physx;

namespace {

// PxQuat takes x, y, z, w, so the stored rotation must be in that order.
PxTransform Pose(const float (&q)[4], const PxVec3& p) { return PxTransform(p, PxQuat(q[0], q[1], q[2], q[3])); }
PxTransform Pose(const PhysicsPose& pose) {
    return Pose(pose.rotation, PxVec3(pose.position[0], pose.position[1], pose.position[2]));
}

// Shapes of one descriptor appended to out; a kit refusal is skipped.
struct ShapeSink {
    PxShape* shapes[PxRigidActor::kMaxShapes];
    u32 count = 0;

    void Add(PxShape* shape) {
        if (shape && tqVerifyMsg(count < PxRigidActor::kMaxShapes, "count < kMaxShapes")) shapes[count++] = shape;
    }
};

void AddShapes(PxRigidActor& actor, ShapeSink& sink, const BasePhysXShape& shape, PxMaterial& material, bool trigger) {
    // Members of a group share one sink, so the flag loop at the end must touch only shapes from
    // this index on.
    const u32 first = sink.count;
    switch (shape.type) {
        case PhysicsShapeType::Plane: {
            const auto& plane = static_cast<const PhysicsPlane&>(shape);
            const PxPlane equation(plane.plane[0], plane.plane[1], plane.plane[2], plane.plane[3]);
            // A PhysX plane faces along its local +x, so the equation n.p + d = 0 has to become a
            // pose. The plane 0, 1, 0, -2 is level ground at height 2.
            sink.Add(actor.createShape(PxPlaneGeometry(), material, PxTransformFromPlaneEquation(equation)));
            break;
        }
        case PhysicsShapeType::Box: {
            const auto& box = static_cast<const PhysicsBox&>(shape);
            const PxVec3 half(box.halfExtents[0], box.halfExtents[1], box.halfExtents[2]);
            sink.Add(actor.createShape(PxBoxGeometry(half), material, Pose(box.localPose)));
            break;
        }
        case PhysicsShapeType::Sphere: {
            const auto& sphere = static_cast<const PhysicsSphere&>(shape);
            sink.Add(actor.createShape(PxSphereGeometry(sphere.radius), material, Pose(sphere.localPose)));
            break;
        }
        case PhysicsShapeType::MultiSphereHull: {
            const auto& hull = static_cast<const PhysicsMultiSphereHull&>(shape);
            // Without spheres there is no box to bound: nothing is made.
            if (!tqVerifyMsg(hull.numSpheres && hull.spheres, "hull.numSpheres")) break;
            PxVec3 lo(hull.spheres[0][0], hull.spheres[0][1], hull.spheres[0][2]), hi = lo;
            float radius = hull.spheres[0][3];
            for (u32 i = 1; i < hull.numSpheres; ++i) {
                const PxVec3 c(hull.spheres[i][0], hull.spheres[i][1], hull.spheres[i][2]);
                lo = {std::fmin(lo.x, c.x), std::fmin(lo.y, c.y), std::fmin(lo.z, c.z)};
                hi = {std::fmax(hi.x, c.x), std::fmax(hi.y, c.y), std::fmax(hi.z, c.z)};
                radius = std::fmax(radius, hull.spheres[i][3]);
            }
            // The box spans the sphere centres only, so an axis on which they all agree would have
            // no thickness; it grows by the largest radius. Centres (0, 0, 0) and (2, 0, 0) with
            // radius 0.5 give half extents 1, 0.5, 0.5 around (1, 0, 0).
            for (int axis = 0; axis < 3; ++axis) {
                if ((&lo.x)[axis] == (&hi.x)[axis]) (&lo.x)[axis] -= radius, (&hi.x)[axis] += radius;
            }
            const PxVec3 offset(hull.offset[0], hull.offset[1], hull.offset[2]);
            sink.Add(actor.createShape(PxBoxGeometry((hi - lo) * 0.5f), material,
                                       Pose(hull.rotation, (lo + hi) * 0.5f + offset)));
            // The spheres add the rounding the box leaves out, so a hull of n spheres makes up to
            // n + 1 shapes.
            for (u32 i = 0; i < hull.numSpheres; ++i) {
                const PxVec3 c(hull.spheres[i][0], hull.spheres[i][1], hull.spheres[i][2]);
                sink.Add(
                    actor.createShape(PxSphereGeometry(hull.spheres[i][3]), material, Pose(hull.rotation, offset + c)));
            }
            break;
        }
        case PhysicsShapeType::TriMesh: {
            const auto& mesh = static_cast<const PhysicsTriMesh&>(shape);
            // A mesh whose cooking failed adds no shape.
            for (PxTriangleMesh* m : {mesh.frontMesh, mesh.backMesh}) {
                if (m) sink.Add(actor.createShape(PxTriangleMeshGeometry(m), material, PxTransform()));
            }
            break;
        }
        case PhysicsShapeType::ShapeGroup: {
            for (const BasePhysXShape* member : static_cast<const MovablePhysicsShapeGroup&>(shape).shapes) {
                if (member) AddShapes(actor, sink, *member, material, trigger);
            }
            // Each member was flagged in its own call, by its own type, so the group must not
            // reach the flag loop.
            return;
        }
        default:
            tqAssertMsg(false, "false");
            return;
    }
    for (u32 i = first; i < sink.count; ++i) {
        PxShape* s = sink.shapes[i];
        if (trigger) {
            s->setFlag(PxShapeFlag::eSCENE_QUERY_SHAPE, false);
            if (shape.type == PhysicsShapeType::TriMesh) {
                // PhysX does not take a triangle mesh as a trigger shape. It stays a simulation
                // shape, and this word makes PhysicsFilterShader report its touches without
                // resolving contacts.
                s->setSimulationFilterData(PxFilterData(0, 0, kReportFakeTriggerMesh, 0));
            } else {
                // Cleared before eTRIGGER_SHAPE is set, because PhysX does not allow both flags on
                // one shape.
                s->setFlag(PxShapeFlag::eSIMULATION_SHAPE, false);
                s->setFlag(PxShapeFlag::eTRIGGER_SHAPE, true);
            }
        } else if (shape.type != PhysicsShapeType::TriMesh) {
            s->setFlag(PxShapeFlag::Enum(64), true);
        }
    }
}

}  // namespace

// Returns the number of shapes collected, with their pointers in memory of the caller's scope. A
// material without a kit object, or a descriptor that yields nothing, gives 0 and a null array.
u32 PhysXActor::AddShape(PxRigidActor& actor, PxShape*** outShapes, Scope& scope, const BasePhysXShape& shape,
                         const PhysicsMaterial& material, bool trigger) {
    *outShapes = nullptr;
    if (!material.KitMaterial()) return 0;
    ShapeSink sink;
    AddShapes(actor, sink, shape, *material.KitMaterial(), trigger);
    if (sink.count) {
        *outShapes = scope.Alloc<PxShape*>(sink.count);
        memcpy(*outShapes, sink.shapes, sink.count * sizeof(PxShape*));
    }
    return sink.count;
}

PhysicsMultiSphereHull::PhysicsMultiSphereHull(const float (*s)[4], u32 count)
    : BasePhysXShape(PhysicsShapeType::MultiSphereHull) {
    if (!s || !count) return;
    spheres = static_cast<float(*)[4]>(AlignedMalloc(u64(count) * sizeof(*spheres), 16, memory_tags::kPhysics));
    if (!spheres) return;
    memcpy(spheres, s, u64(count) * sizeof(*spheres));
    // Set last, so the count is stored only once the copy is in place; AddShapes checks both
    // fields before it reads a sphere.
    numSpheres = count;
}

PhysicsMultiSphereHull::~PhysicsMultiSphereHull() {
    if (spheres) AlignedFree(spheres);
}

// ---------------------------------------------------------------------------
// Cooked data streams

TempOutputStream::TempOutputStream(Scope& parent) : m_scope(parent, "temp") {}

TempOutputStream::~TempOutputStream() {
    if (mData) AlignedFree(mData);
}

PxU32 TempOutputStream::write(const void* src, PxU32 count) {
    if (!count) return 0;
    // Sizes are u32, so a write that would pass that range fails. The flag stays set, and GetData
    // then gives null rather than a stream with a gap.
    if (m_overflow || u64(m_totalSize) + count > 0xFFFFFFFFull) {
        m_overflow = true;
        return 0;
    }
    auto* copy = static_cast<u8*>(m_scope.Alloc(count, 1));
    memcpy(copy, src, count);
    m_totalSize += count;
    if (!m_chunks.empty()) {
        Chunk& last = m_chunks.back();
        // Alignment 1 lets writes that follow each other in the scope join into one chunk. If the
        // new copy lies elsewhere, a new chunk starts and GetData has to merge.
        if (last.data + last.size == copy) {
            last.size += count;
            return count;
        }
        m_contiguous = false;
    }
    m_chunks.push_back({copy, count});
    return count;
}

const u8* TempOutputStream::GetData() {
    // Tested first, since a merge empties m_chunks and a second call would otherwise find nothing.
    if (mData) return mData;
    if (m_overflow || m_chunks.empty()) return nullptr;
    if (m_contiguous) return m_chunks[0].data;
    mData = static_cast<u8*>(AlignedMalloc(m_totalSize, 1, memory_tags::kPhysics));
    if (!mData) return nullptr;
    u32 at = 0;
    for (const Chunk& c : m_chunks) memcpy(mData + at, c.data, c.size), at += c.size;
    // The chunks point into the scope, so the list is emptied before that memory goes. The bytes
    // are in mData by now, which the destructor frees.
    m_chunks.clear();
    m_scope.Unwind();
    return mData;
}

PxU32 MemoryInputData::read(void* dest, PxU32 count) {
    // Compared with what is left, because position plus count could wrap. With 10 bytes and
    // position 8, a read of 4 gives 2 and the next gives 0.
    const u32 n = count < m_length - m_position ? count : m_length - m_position;
    if (n) memcpy(dest, m_data + m_position, n);
    m_position += n;
    return n;
}

// ---------------------------------------------------------------------------
// Triangle meshes

namespace {

// Returns the reason for a refusal, or null. The tests on sizes and pointers come first because
// the loops below read memory by them.
const char* CheckMeshData(u32 vertexCount, u32 stride, const void* vertices, u32 triangleCount, u32 bytesPerIndex,
                          const void* indices) {
    if (bytesPerIndex != 2 && bytesPerIndex != 4) return "index size is neither 2 nor 4";
    if (!vertices || !indices) return "no vertex or index data";
    if (vertexCount < 3 || triangleCount < 1) return "fewer than 3 vertices or no triangle";
    if (stride < 12) return "vertex stride below 12 bytes";
    if (bytesPerIndex == 2 && vertexCount > 0xFFFF) return "too many vertices for 16-bit indices";
    // Done in u64, as the products can pass 32 bits: 400000000 triangles with 4-byte indices need
    // 4.8 billion bytes.
    if (u64(vertexCount) * stride > 0xFFFFFFFFull || u64(triangleCount) * 3 * bytesPerIndex > 0xFFFFFFFFull)
        return "mesh too large";
    for (u64 i = 0; i < u64(triangleCount) * 3; ++i) {
        u32 index;
        if (bytesPerIndex == 2) {
            u16 v;
            memcpy(&v, static_cast<const u8*>(indices) + i * 2, 2);
            index = v;
        } else {
            memcpy(&index, static_cast<const u8*>(indices) + i * 4, 4);
        }
        if (index >= vertexCount) return "index past the last vertex";
    }
    for (u32 i = 0; i < vertexCount; ++i) {
        float v[3];
        memcpy(v, static_cast<const u8*>(vertices) + u64(i) * stride, sizeof(v));
        if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2])) return "vertex not finite";
    }
    return nullptr;
}

// Builds the mesh while the stream still holds the cooked bytes. A missing cooking or physics
// object gives null without a log line, a failed cook gives null with one.
PxTriangleMesh* Cook(Scope& temp, PhysicsApi& api, const PxTriangleMeshDesc& desc) {
    PxCooking* cooking = api.GetCooking();
    PxPhysics* physics = api.GetPhysics();
    if (!cooking || !physics) return nullptr;
    TempOutputStream stream(temp);
    PxTriangleMesh* mesh = nullptr;
    if (cooking->cookTriangleMesh(desc, stream) && stream.GetData()) {
        MemoryInputData input(stream.Size(), stream.GetData());
        mesh = physics->createTriangleMesh(input);
    }
    if (!mesh) tqLogError("PhysX", "Failed to cook triangles");
    return mesh;
}

}  // namespace

PhysXTriMesh::PhysXTriMesh(Scope& temp, PhysicsApi& api, u32 vertexCount, u32 vertexStride, const void* vertices,
                           u32 triangleCount, u32 bytesPerIndex, const void* indices, bool doubleSided) {
    // Pack data: checked and refused with a log line, not asserted.
    if (const char* fault = CheckMeshData(vertexCount, vertexStride, vertices, triangleCount, bytesPerIndex, indices)) {
        tqLogError("PhysX", "Damaged triangle mesh: %s", fault);
        return;
    }
    PxTriangleMeshDesc desc;
    desc.points.count = vertexCount;
    desc.points.stride = vertexStride;
    desc.points.data = vertices;
    desc.triangles.count = triangleCount;
    desc.triangles.stride = 3 * bytesPerIndex;
    desc.triangles.data = indices;
    if (bytesPerIndex == 2) desc.flags |= PxMeshFlag::e16_BIT_INDICES;
    if (!tqVerifyMsg(desc.isValid(), "meshDesc.isValid()")) return;
    frontMesh = Cook(temp, api, desc);
    // Without a front there is no mesh at all. A back that fails only leaves it single-sided, as
    // AddShapes takes each side on its own.
    if (!frontMesh || !doubleSided) return;
    desc.flags |= PxMeshFlag::eFLIPNORMALS;
    backMesh = Cook(temp, api, desc);
}

PhysXTriMesh::~PhysXTriMesh() {
    if (frontMesh) frontMesh->release();
    if (backMesh) backMesh->release();
}

}  // namespace tavik
