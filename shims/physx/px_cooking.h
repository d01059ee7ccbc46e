#pragma once
// Cooking: triangle meshes are validated and written in the stand-in's own
// byte format, which PxPhysics::createTriangleMesh reads back (and checks
// again, the bytes being outside data). Convex meshes are not cooked.
#include "physx/px_foundation.h"

namespace physx {

class PxOutputStream {
public:
    virtual PxU32 write(const void* src, PxU32 count) = 0;
    virtual ~PxOutputStream() = default;
};

class PxInputStream {
public:
    // Bytes read; fewer than count at the end.
    virtual PxU32 read(void* dest, PxU32 count) = 0;
    virtual ~PxInputStream() = default;
};

class PxInputData : public PxInputStream {
public:
    virtual PxU32 getLength() const = 0;
    virtual void seek(PxU32 offset) = 0;
    virtual PxU32 tell() const = 0;
};

// A growing buffer in the user's allocator (the extensions' stream).
class PxDefaultMemoryOutputStream : public PxOutputStream {
public:
    PxDefaultMemoryOutputStream() = default;
    ~PxDefaultMemoryOutputStream() override;
    PxDefaultMemoryOutputStream(const PxDefaultMemoryOutputStream&) = delete;
    PxDefaultMemoryOutputStream& operator=(const PxDefaultMemoryOutputStream&) = delete;
    PxU32 write(const void* src, PxU32 count) override;
    PxU32 getSize() const { return m_size; }
    PxU8* getData() const { return m_data; }

private:
    PxU8* m_data = nullptr;
    PxU32 m_size = 0, m_capacity = 0;
};

// Reads a block it does not own.
class PxDefaultMemoryInputData : public PxInputData {
public:
    PxDefaultMemoryInputData(const PxU8* data, PxU32 length) : m_data(data), m_length(length) {}
    PxU32 read(void* dest, PxU32 count) override;
    PxU32 getLength() const override { return m_length; }
    void seek(PxU32 offset) override { m_pos = offset < m_length ? offset : m_length; }
    PxU32 tell() const override { return m_pos; }

private:
    const PxU8* m_data;
    PxU32 m_length, m_pos = 0;
};

struct PxStridedData {
    PxU32 stride = 0;
    const void* data = nullptr;
};

struct PxBoundedData : PxStridedData {
    PxU32 count = 0;
};

template <class T>
struct PxTypedStridedData {
    PxU32 stride = 0;
    const T* data = nullptr;
};

using PxMaterialTableIndex = PxU16;

struct PxMeshFlag {
    enum Enum { eFLIPNORMALS = 1 << 0, e16_BIT_INDICES = 1 << 1 };
};
using PxMeshFlags = PxFlags<PxMeshFlag::Enum, PxU16>;
PX_FLAGS_OPERATORS(PxMeshFlag::Enum, PxU16)

class PxTriangleMeshDesc {
public:
    PxBoundedData points;     // PxVec3s
    PxBoundedData triangles;  // three indices each; no data: consecutive points
    PxMeshFlags flags;
    PxTypedStridedData<PxMaterialTableIndex> materialIndices;  // optional, one per triangle

    void setToDefault() { *this = PxTriangleMeshDesc(); }
    // The kit's rules: at least 3 points with a stride of at least 12 bytes
    // and data; at most 0xFFFF points with 16-bit indices; index stride at
    // least three indices; without index data, a point count divisible by 3.
    bool isValid() const;
};

struct PxPlatform {
    enum Enum { ePC, eXENON, ePLAYSTATION3, eARM };
};

struct PxCookingParams {
    PxPlatform::Enum targetPlatform = PxPlatform::ePC;
    float skinWidth = 0.025f;
    bool suppressTriangleMeshRemapTable = false;
    bool buildTriangleAdjacencies = false;
};

class PxCooking {
public:
    void release();
    void setParams(const PxCookingParams& params) { m_params = params; }
    const PxCookingParams& getParams() const { return m_params; }
    // False with an invalid-parameter report for an invalid descriptor, an
    // index out of range or a point that is not finite.
    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream);

    // Stand-in state.
    PxFoundation* m_foundation = nullptr;
    PxCookingParams m_params;
};

// Null with a report for a wrong version.
PxCooking* PxCreateCooking(PxU32 version, PxFoundation& foundation, const PxCookingParams& params);

}  // namespace physx
