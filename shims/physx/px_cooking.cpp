/*
 * Turns triangle descriptors into a compact, hashed byte stream and turns such a stream back into
 * a mesh that Bullet can collide with. Cooking validates the whole input, then passes header,
 * points, indices and optional material indices through a buffering writer that ends with the
 * hash. Loading reads the same sections in the same order, compares the hash, checks the values
 * again and only then builds the Bullet objects over the mesh's own arrays. Both directions share
 * the header layout and the hash, so a change to one needs the same change in the other. A
 * process-wide state holds the single cooking object and the mesh count, and a growing memory
 * stream and a bounded memory reader serve as the two stream ends.
 */
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <btBulletCollisionCommon.h>

#include <cstring>

#include "physx/px_internal.h"

namespace physx {

using internal::g_state;

namespace {

// Cooked mesh: header, points (3 floats each), indices (3 u32 each), material
// indices (u16 each, when flagged), then the FNV-1a hash of all before it.
constexpr PxU32 kMeshMagic = 0x4D545654;  // "TVTM"
// The loader accepts only this exact value, so a change to the stream layout needs a new number.
constexpr PxU32 kMeshVersion = 1;
constexpr PxU32 kHasMaterials = 1;
// Bounds the memory a cooked stream can ask for.
constexpr PxU32 kMaxMeshVertices = 1u << 24;
// The two limits also keep byte counts within 32 bits: 16777216 points of 12 bytes make 201326592,
// which still fits the PxU32 sizes given to the reader and the int counts given to Bullet.
constexpr PxU32 kMaxMeshTriangles = 1u << 24;

// Written and read as raw memory, so field order and the machine's byte order are part of the
// stream format.
struct MeshHeader {
    PxU32 magic, version, flags, numVertices, numTriangles, reserved;
};
static_assert(sizeof(MeshHeader) == 24);

// Works byte by byte, so the result does not depend on how the data is split into calls: the
// writer adds points one at a time, the reader adds them as one block, and both reach the same
// value. The multiplication is meant to wrap at 32 bits.
struct Hash {
    PxU32 value = 0x811C9DC5u;
    void Add(const void* data, size_t size) {
        const auto* p = static_cast<const PxU8*>(data);
        for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 0x01000193u;
    }
};

// Writes through a small buffer, hashing what it writes.
class CookWriter {
public:
    explicit CookWriter(PxOutputStream& stream) : m_stream(stream) {}
    void Put(const void* data, PxU32 size) {
        m_hash.Add(data, size);
        const auto* p = static_cast<const PxU8*>(data);
        while (size) {
            // Copies what fits and loops for the rest: with 4090 bytes buffered, a 24-byte header
            // goes in as 6 bytes, a flush, then 18. The flush on a full buffer means there is room
            // at the start of each pass, so the loop always advances.
            const PxU32 n = size < sizeof m_buffer - m_used ? size : PxU32(sizeof m_buffer - m_used);
            std::memcpy(m_buffer + m_used, p, n);
            m_used += n, p += n, size -= n;
            if (m_used == sizeof m_buffer) Flush();
        }
    }
    bool Finish() {
        // Copied before Put, because Put also feeds the trailer's own bytes into m_hash.
        const PxU32 hash = m_hash.value;
        Put(&hash, sizeof hash);
        Flush();
        return m_ok;
    }

private:
    void Flush() {
        // A short write is remembered rather than returned, so callers can ignore it until Finish
        // reports the result.
        if (m_used && m_stream.write(m_buffer, m_used) != m_used) m_ok = false;
        m_used = 0;
    }
    PxOutputStream& m_stream;
    Hash m_hash;
    PxU8 m_buffer[4096];
    PxU32 m_used = 0;
    bool m_ok = true;
};

// The offset is computed in size_t, since stride times index can exceed 32 bits.
const void* At(const PxStridedData& d, PxU32 i) { return static_cast<const PxU8*>(d.data) + size_t(d.stride) * i; }

// Without an index array the points are taken three at a time, so triangle 2, corner 1 is point 7.
// Indices are fetched with memcpy because a caller's stride need not keep them aligned.
PxU32 IndexAt(const PxTriangleMeshDesc& desc, PxU32 triangle, int corner) {
    if (!desc.triangles.data) return triangle * 3 + corner;
    const void* t = At(desc.triangles, triangle);
    if (desc.flags.isSet(PxMeshFlag::e16_BIT_INDICES)) {
        PxU16 v;
        std::memcpy(&v, static_cast<const PxU8*>(t) + corner * 2, 2);
        return v;
    }
    PxU32 v;
    std::memcpy(&v, static_cast<const PxU8*>(t) + corner * 4, 4);
    return v;
}

// The reading side: counts what it could read.
struct Reader {
    PxInputStream& stream;
    Hash hash;
    bool ok = true;
    // After the first short read further calls do nothing, so a caller can chain several reads and
    // test ok once. Bytes of a failed read are not hashed, and dest may then be only partly
    // filled.
    void Get(void* dest, PxU32 size) {
        if (!ok) return;
        if (stream.read(dest, size) != size) {
            ok = false;
            return;
        }
        hash.Add(dest, size);
    }
};

}  // namespace

// Checks only counts, strides and pointers; the values of points and indices are checked by
// cookTriangleMesh. Without an index array the point count must be a multiple of 3.
bool PxTriangleMeshDesc::isValid() const {
    if (points.count < 3 || points.stride < sizeof(PxVec3) || !points.data) return false;
    const bool small = flags.isSet(PxMeshFlag::e16_BIT_INDICES);
    if (small && points.count > 0xFFFF) return false;
    if (!triangles.data) return points.count % 3 == 0;
    if (triangles.count < 1 || triangles.stride < 3 * (small ? 2u : 4u)) return false;
    if (materialIndices.data && materialIndices.stride < sizeof(PxMaterialTableIndex)) return false;
    return true;
}

PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params) {
    if (version != PX_PHYSICS_VERSION) {
        PX_REPORT(eINVALID_PARAMETER, "PxCreateCooking: version mismatch; the stand-in is PhysX 3.2.1");
        return nullptr;
    }
    if (g_state.foundation.load() != &foundation) {
        PX_REPORT(eINVALID_PARAMETER, "PxCreateCooking: the foundation is not the live one");
        return nullptr;
    }
    if (g_state.cooking.load()) {
        PX_REPORT(eINVALID_OPERATION, "PxCreateCooking: a cooking object already exists");
        return nullptr;
    }
    auto* c = internal::New<PxCooking>("PxCooking");
    if (!c) return nullptr;
    c->m_foundation = &foundation;
    c->m_params = params;
    // Stored once the fields are set, so whoever loads the pointer sees a filled-in object.
    g_state.cooking.store(c);
    return c;
}

void PxCooking::release() {
    // Does nothing unless this is the current object. Clearing the global pointer first lets
    // PxCreateCooking succeed again.
    if (g_state.cooking.load() != this) return;
    g_state.cooking.store(nullptr);
    internal::Delete(this);
}

bool PxCooking::cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) {
    if (!desc.isValid()) {
        PX_REPORT(eINVALID_PARAMETER, "PxCooking::cookTriangleMesh: invalid mesh descriptor");
        return false;
    }
    const PxU32 numVertices = desc.points.count;
    // Unindexed points form consecutive triangles: 9 points give 3. The stream still gets explicit
    // indices for them, so the loader has one case to handle.
    const PxU32 numTriangles = desc.triangles.data ? desc.triangles.count : numVertices / 3;
    if (numVertices > kMaxMeshVertices || numTriangles > kMaxMeshTriangles) {
        PX_REPORT(eINVALID_PARAMETER, "PxCooking::cookTriangleMesh: too many points or triangles (%u, %u)", numVertices,
                  numTriangles);
        return false;
    }
    // Everything is checked before the first byte goes out.
    for (PxU32 i = 0; i < numVertices; ++i) {
        PxVec3 v;
        std::memcpy(&v, At(desc.points, i), sizeof v);
        if (!v.isFinite()) {
            PX_REPORT(eINVALID_PARAMETER, "PxCooking::cookTriangleMesh: point %u is not finite", i);
            return false;
        }
    }
    for (PxU32 t = 0; t < numTriangles; ++t)
        for (int c = 0; c < 3; ++c)
            if (IndexAt(desc, t, c) >= numVertices) {
                PX_REPORT(eINVALID_PARAMETER, "PxCooking::cookTriangleMesh: triangle %u has index %u of %u points", t,
                          IndexAt(desc, t, c), numVertices);
                return false;
            }

    CookWriter out(stream);
    const bool materials = desc.materialIndices.data != nullptr;
    const MeshHeader header{kMeshMagic, kMeshVersion, materials ? kHasMaterials : 0, numVertices, numTriangles, 0};
    out.Put(&header, sizeof header);
    for (PxU32 i = 0; i < numVertices; ++i) out.Put(At(desc.points, i), sizeof(PxVec3));
    const bool flip = desc.flags.isSet(PxMeshFlag::eFLIPNORMALS);
    for (PxU32 t = 0; t < numTriangles; ++t) {
        PxU32 tri[3] = {IndexAt(desc, t, 0), IndexAt(desc, t, 1), IndexAt(desc, t, 2)};
        // Swapping two corners reverses the winding and with it the normal: (0, 1, 2) becomes (0,
        // 2, 1).
        if (flip) std::swap(tri[1], tri[2]);
        out.Put(tri, sizeof tri);
    }
    if (materials)
        for (PxU32 t = 0; t < numTriangles; ++t) {
            const void* m = static_cast<const PxU8*>(static_cast<const void*>(desc.materialIndices.data)) +
                            size_t(desc.materialIndices.stride) * t;
            out.Put(m, sizeof(PxMaterialTableIndex));
        }
    // The writer flushes in blocks of 4096 bytes, so the stream may already hold part of the mesh
    // when this returns false.
    if (!out.Finish()) {
        PX_REPORT(eINVALID_OPERATION, "PxCooking::cookTriangleMesh: the output stream took fewer bytes than given");
        return false;
    }
    return true;
}

PxTriangleMesh* PxPhysics::createTriangleMesh(PxInputStream& stream) {
    Reader in{stream, Hash(), true};
    MeshHeader h{};
    in.Get(&h, sizeof h);
    // Unknown flag bits and a non-zero reserved field are refused too, since they would announce a
    // layout this reader does not know.
    if (!in.ok || h.magic != kMeshMagic || h.version != kMeshVersion || (h.flags & ~kHasMaterials) || h.reserved != 0) {
        PX_REPORT(eINVALID_PARAMETER, "PxPhysics::createTriangleMesh: not a cooked triangle mesh");
        return nullptr;
    }
    if (h.numVertices < 3 || h.numVertices > kMaxMeshVertices || h.numTriangles < 1 ||
        h.numTriangles > kMaxMeshTriangles) {
        PX_REPORT(eINVALID_PARAMETER, "PxPhysics::createTriangleMesh: bad counts (%u points, %u triangles)",
                  h.numVertices, h.numTriangles);
        return nullptr;
    }
    // A sized stream must hold what the header announces before anything is
    // allocated for it.
    const PxU64 needed = PxU64(sizeof(PxVec3)) * h.numVertices + PxU64(sizeof(PxU32)) * 3 * h.numTriangles +
                         ((h.flags & kHasMaterials) ? PxU64(sizeof(PxU16)) * h.numTriangles : 0) + sizeof(PxU32);
    // The remaining length must match exactly, so extra bytes after the mesh are refused as well.
    // For 4 points and 2 triangles with materials that is 48 + 24 + 4 + 4 = 80 bytes. Streams of
    // other types have no known length and are caught by the short-read check below.
    if (const auto* sized = dynamic_cast<const PxInputData*>(&stream))
        if (sized->getLength() < sized->tell() || sized->getLength() - sized->tell() != needed) {
            PX_REPORT(eINVALID_PARAMETER, "PxPhysics::createTriangleMesh: %u bytes follow the header, %llu expected",
                      sized->getLength() - sized->tell(), static_cast<unsigned long long>(needed));
            return nullptr;
        }
    auto* mesh = internal::New<PxTriangleMesh>("PxTriangleMesh");
    if (!mesh) return nullptr;
    mesh->m_numVertices = h.numVertices;
    mesh->m_numTriangles = h.numTriangles;
    mesh->m_vertices = static_cast<PxVec3*>(
        internal::Allocate(sizeof(PxVec3) * size_t(h.numVertices), "PxTriangleMesh points", __FILE__, __LINE__));
    mesh->m_indices = static_cast<PxU32*>(
        internal::Allocate(sizeof(PxU32) * 3 * size_t(h.numTriangles), "PxTriangleMesh indices", __FILE__, __LINE__));
    if (h.flags & kHasMaterials)
        mesh->m_materialIndices = static_cast<PxU16*>(
            internal::Allocate(sizeof(PxU16) * size_t(h.numTriangles), "PxTriangleMesh materials", __FILE__, __LINE__));
    ++g_state.meshes;
    // Once the mesh exists, failures leave through here, so DestroyMesh has to cope with a mesh
    // whose later members are still unset.
    const auto fail = [&](const char* why) -> PxTriangleMesh* {
        PX_REPORT(eINVALID_PARAMETER, "PxPhysics::createTriangleMesh: %s", why);
        internal::DestroyMesh(*mesh);
        return nullptr;
    };
    if (!mesh->m_vertices || !mesh->m_indices || ((h.flags & kHasMaterials) && !mesh->m_materialIndices))
        return fail("out of memory");
    in.Get(mesh->m_vertices, sizeof(PxVec3) * h.numVertices);
    in.Get(mesh->m_indices, sizeof(PxU32) * 3 * h.numTriangles);
    if (mesh->m_materialIndices) in.Get(mesh->m_materialIndices, sizeof(PxU16) * h.numTriangles);
    const PxU32 expected = in.hash.value;
    PxU32 stored = 0;
    // Read directly from the stream, not through Get, so the stored hash does not enter the
    // computed one.
    if (in.ok && stream.read(&stored, sizeof stored) != sizeof stored) in.ok = false;
    if (!in.ok) return fail("the data ends early");
    if (stored != expected) return fail("the data does not match its hash");
    mesh->m_bounds = PxBounds3::empty();
    for (PxU32 i = 0; i < h.numVertices; ++i) {
        // A matching hash shows only that the bytes are those that were hashed, not that the
        // values are usable, so points and indices are still checked before Bullet gets them.
        if (!mesh->m_vertices[i].isFinite()) return fail("a point is not finite");
        mesh->m_bounds.include(mesh->m_vertices[i]);
    }
    for (PxU32 i = 0; i < 3 * h.numTriangles; ++i)
        if (mesh->m_indices[i] >= h.numVertices) return fail("an index is out of range");

    // Bullet keeps these pointers instead of copying the data, so both arrays must outlive the
    // array object and the shape. The cast of the points requires btScalar to be a float.
    mesh->m_btArray = internal::New<btTriangleIndexVertexArray>(
        "btTriangleIndexVertexArray", int(h.numTriangles), reinterpret_cast<int*>(mesh->m_indices),
        int(3 * sizeof(PxU32)), int(h.numVertices), reinterpret_cast<btScalar*>(&mesh->m_vertices[0].x),
        int(sizeof(PxVec3)));
    if (!mesh->m_btArray) return fail("out of memory");
    mesh->m_btShape = internal::New<btBvhTriangleMeshShape>("btBvhTriangleMeshShape", mesh->m_btArray, true, true);
    mesh->m_btEdgeInfo = internal::New<btTriangleInfoMap>("btTriangleInfoMap");
    if (!mesh->m_btShape || !mesh->m_btEdgeInfo) return fail("out of memory");
    // Records the angles between neighbouring triangles, which Bullet's contact adjustment uses to
    // correct normals on interior edges. It searches neighbours through the shape's tree, and
    // returns early if the shape already has a map, so it must run before the map is set.
    btGenerateInternalEdgeInfo(mesh->m_btShape, mesh->m_btEdgeInfo);
    mesh->m_btShape->setTriangleInfoMap(mesh->m_btEdgeInfo);
    // Registered last, when nothing can fail any more, so the registry never holds a mesh that
    // fail has destroyed.
    internal::GetRegistry()->meshes.push_back(mesh);
    return mesh;
}

PxDefaultMemoryOutputStream::~PxDefaultMemoryOutputStream() { internal::Deallocate(m_data); }

// Takes either the whole block or nothing. When growing fails, the old buffer and its contents
// stay as they were.
PxU32 PxDefaultMemoryOutputStream::write(const void* src, PxU32 count) {
    // Written as a subtraction so that the test itself cannot overflow.
    if (count > 0xFFFFFFFFu - m_size) return 0;
    if (m_size + count > m_capacity) {
        PxU64 capacity = m_capacity ? m_capacity : 4096;
        while (capacity < PxU64(m_size) + count) capacity *= 2;
        // Doubling runs in 64 bits and may pass the 32-bit limit; the clamped size still suffices,
        // because the first test bounds the total. Below the limit, 4000 bytes held plus 5000 new
        // ones grow 4096 to 16384.
        if (capacity > 0xFFFFFFFFu) capacity = 0xFFFFFFFFu;
        auto* data =
            static_cast<PxU8*>(internal::Allocate(capacity, "PxDefaultMemoryOutputStream", __FILE__, __LINE__));
        if (!data) return 0;
        if (m_size) std::memcpy(data, m_data, m_size);
        internal::Deallocate(m_data);
        m_data = data;
        m_capacity = PxU32(capacity);
    }
    std::memcpy(m_data + m_size, src, count);
    m_size += count;
    return count;
}

PxU32 PxDefaultMemoryInputData::read(void* dest, PxU32 count) {
    // At the end it returns fewer bytes than asked, which Reader treats as failure: length 10,
    // position 8 and count 4 give 2. The subtraction relies on m_pos not exceeding m_length.
    const PxU32 n = count < m_length - m_pos ? count : m_length - m_pos;
    if (n) std::memcpy(dest, m_data + m_pos, n);
    m_pos += n;
    return n;
}

}  // namespace physx
