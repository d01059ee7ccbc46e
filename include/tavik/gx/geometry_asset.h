#pragma once
// Geometry assets (".geo"): three blobs. Blob 0 is the GeometryBlob header
// and the side data game code reads (physics meshes and boxes, curved paths,
// point clouds); blob 1 the GeometryGpuBlob header and the vertex and index
// data, freed once the buffers exist; blob 2 the patch blob, a serialized
// state-group block with one group per stream format, freed once the groups
// are built.
//
// Offsets are self-relative (List, ListOffset, ArrayOffset, StringOffset of
// shader packs). Records holding a Mat4 or TVec4 lie 16-byte aligned in the
// blob. The blobs are outside data: GeometryFactory checks all of it before
// patching; afterwards the accessors follow offsets without further checks.
#include "tavik/core/array.h"
#include "tavik/core/blob/asset_root.h"
#include "tavik/core/math/mat4.h"
#include "tavik/gx/shader_pack.h"

namespace tavik::gx {

struct StateGroup;

// Stream format i: the name hash of the stream-format pool's key.
struct GeoStreamFormatName {
    u32 nameHash;
    u8 reserved[8];
};
static_assert(sizeof(GeoStreamFormatName) == 12);

// File: u32 offset from the start of the patch blob to the format's
// serialized group; resolved: the StateGroup built from it.
using GeoStreamSlot = PointerSlot;
static_assert(sizeof(GeoStreamSlot) == 8);

struct PhysicalMesh {
    StringOffset name;
    u32 indices32;  // non-zero: indices in the 32-bit pool, else the 16-bit one
    u32 materialIndex;
    u32 numVertices;
    u32 numTriangles;
    u32 firstVertex;  // vertex number in the pool
    u32 firstIndex;   // index number in the chosen pool
};
static_assert(sizeof(PhysicalMesh) == 32);

struct PhysicalBox {
    StringOffset name;  // the model node the box belongs to
    StringOffset secondName;
    u32 reserved;
    u32 flag;
    u32 materialIndex;
    float minCorner[3];
    float maxCorner[3];
};
static_assert(sizeof(PhysicalBox) == 52);

struct PhysicsHeader {
    u32 reserved;
    ArrayOffset<StringOffset> materialNames;
    u32 numMeshes;
    ArrayOffset<PhysicalMesh> meshes;
    u32 numBoxes;
    ArrayOffset<PhysicalBox> boxes;
    ArrayOffset<float> vertices;  // x, y, z per vertex
    ArrayOffset<u32> indices32;   // 0 when no mesh uses it
    ArrayOffset<u16> indices16;   // 0 when no mesh uses it
};
static_assert(sizeof(PhysicsHeader) == 36);

// Only the first path of a geometry is read.
struct GeoCurvedPath {
    u8 reserved[8];
    ListOffset<TVec4<float>> points;  // x, y, z, w
};
static_assert(sizeof(GeoCurvedPath) == 12);

// A cluster of a point cloud; its points carry the consecutive ids
// [IdBegin, IdEnd).
struct PointCloudCluster {
    u32 numPoints;
    ArrayOffset<float> xs;
    ArrayOffset<float> ys;
    ArrayOffset<float> zs;
    u32 reserved;
    ArrayOffset<u32> id;

    // id[0]; 0 (reported) for an empty cluster.
    u32 IdBegin() const;
    // id[numPoints - 1] + 1; 0 (reported) for an empty cluster.
    u32 IdEnd() const;
};
using GeoPointCluster = PointCloudCluster;
static_assert(sizeof(PointCloudCluster) == 24);

struct GeoPointCloud {
    Mat4 transform;
    StringOffset name;
    u32 numClusters;
    ArrayOffset<TVec4<float>> clusterSpheres;  // x, y, z, radius per cluster
    ArrayOffset<PointCloudCluster> clusters;
    u32 kind;
    u8 colour[4];
    float colourScale;
};
static_assert(sizeof(GeoPointCloud) == 96 && alignof(GeoPointCloud) == 16);

struct GeometryBlob {
    u16 vertexBuffer;  // BufferId after Acquire, 0 when none
    u16 indexBuffer;
    PointerSlot patchBlob;  // 0 in the file; blob 2 until Resolve
    u32 patchBlobSize;
    ArrayOffset<PhysicsHeader> physicalMeshes;  // 0 when there is no physics
    u32 numStreamFormats;
    ArrayOffset<GeoStreamFormatName> streamFormats;  // then numStreamFormats GeoStreamSlots
    ListOffset<GeoCurvedPath> curvedPaths;
    ListOffset<GeoPointCloud> pointClouds;
    u32 reserved;
    StringOffset name;

    const GeoStreamFormatName* StreamFormatNames() const { return streamFormats.Get(); }
    const GeoStreamSlot* StreamSlots() const {
        return reinterpret_cast<const GeoStreamSlot*>(streamFormats.Get() + numStreamFormats);
    }
    GeoStreamSlot* StreamSlots() { return reinterpret_cast<GeoStreamSlot*>(streamFormats.Get() + numStreamFormats); }
    // The resolved group of stream format i; null past the count.
    const StateGroup* StreamState(u32 i) const {
        return i < numStreamFormats ? StreamSlots()[i].Get<const StateGroup>() : nullptr;
    }
};
static_assert(sizeof(GeometryBlob) == 48);

// The header of blob 1.
struct GeometryGpuBlob {
    s32 vertexDataOffset;  // from this field
    u32 vertexDataSize;    // 0: no vertex buffer
    s32 indexDataOffset;   // from this field
    u32 indexDataSize;     // 0: no index buffer
    u32 indices32;         // non-zero: 32-bit indices
};
static_assert(sizeof(GeometryGpuBlob) == 20);

// What the accessors hand out; pointers point into the asset's blob.
struct PhysicsMeshDesc {
    const char* name = "";
    u32 numVertices = 0;
    u32 numTriangles = 0;
    u32 vertexStride = 12;
    const float* vertices = nullptr;
    u32 indexSize = 2;
    const void* indices = nullptr;
    const char* materialName = "";
};
struct PhysicsBoxDesc {
    const char* name = "";
    const char* secondName = "";
    const char* materialName = "";
    const float* minCorner = nullptr;
    const float* maxCorner = nullptr;
    bool flag = false;
};
struct PointCloudDesc {
    Mat4 transform;
    const char* name = "";
    ArrayView<const TVec4<float>> clusterSpheres;
    ArrayView<const PointCloudCluster> clusters;
    u32 numClusters = 0;
    u32 kind = 0;
    float colour[4] = {};
};

// The asset record of a geometry: its data is the GeometryBlob. Users hold
// const GeometryAsset*; the record is the registry's AssetStorage.
class GeometryAsset : public AssetStorage {
public:
    static const GeometryAsset* Of(const AssetStorage* storage) { return static_cast<const GeometryAsset*>(storage); }

    // The blob; the shared empty geometry while none is loaded.
    const GeometryBlob* Blob() const;
    const char* Name() const;

    // Out of range (reported): an empty record.
    PhysicsMeshDesc GetPhysicsMesh(u32 i) const;
    PhysicsBoxDesc GetPhysicsBox(u32 i) const;
    PointCloudDesc GetPointCloud(u32 i) const;
    u32 NumPhysicsMeshes() const;
    u32 NumPhysicsBoxes() const;
    u32 NumPointClouds() const;
    // The first curved path's points; empty without one.
    ArrayView<const TVec4<float>> CurvedPathPoints() const;
};
static_assert(sizeof(GeometryAsset) == sizeof(AssetStorage));

}  // namespace tavik::gx
