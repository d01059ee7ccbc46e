// The geometry blobs' checks: blob 0's header and side data, blob 1's GPU
// data ranges, and the patch blob's state block and stream slots.
#include "gx/model_asset_check.h"
#include "tavik/gx/geometry_asset.h"
#include "tavik/gx/state_group.h"

namespace tavik::gx {

namespace {

// A physics mesh's vertices and indices inside their pools, every index
// naming one of its vertices.
bool CheckPhysicsMesh(BlobCheck& c, u64 header, u64 mesh) {
    const BlobReader& r = c.Reader();
    const u32 numVertices = c.Word(mesh + offsetof(PhysicalMesh, numVertices));
    // The count is widened before the multiplication because 3 * count can pass 32 bits:
    // 0x60000000 triangles would wrap to 0x20000000 indices and a far too small range would be
    // checked.
    const u64 numIndices = 3 * u64(c.Word(mesh + offsetof(PhysicalMesh, numTriangles)));
    const u64 firstVertex = c.Word(mesh + offsetof(PhysicalMesh, firstVertex));
    const u64 firstIndex = c.Word(mesh + offsetof(PhysicalMesh, firstIndex));
    // A mesh without vertices skips the pool offset entirely, so the header may leave it unset. If
    // such a mesh still has indices, the loop below refuses the first one, since no index is below
    // zero vertices.
    if (numVertices) {
        u64 vertices;
        // firstVertex counts vertices of 12 bytes, not bytes: firstVertex 10 starts 120 bytes into
        // the pool. The pool itself must sit on a 4-byte boundary.
        if (!r.Offset(header + offsetof(PhysicsHeader, vertices), &vertices) || vertices % 4 != 0 ||
            !r.FitsArray(vertices + 12 * firstVertex, numVertices, 12))
            return c.Bad("physics vertices outside the blob");
        c.Ranges().Read(vertices + 12 * firstVertex, 12 * u64(numVertices));
    }
    if (!numIndices) return true;
    // The mesh's word acts as a flag here. It selects which of the header's two index pools
    // firstIndex counts into, and with it the element size.
    const bool wide = c.Word(mesh + offsetof(PhysicalMesh, indices32)) != 0;
    const u64 indexSize = wide ? 4 : 2;
    u64 pool;
    // firstIndex is scaled by the chosen width, so firstIndex 6 means byte 12 of the 16-bit pool
    // or byte 24 of the 32-bit one. The fit check must come before the loop, which loads every
    // index from this range.
    if (!r.Offset(header + (wide ? offsetof(PhysicsHeader, indices32) : offsetof(PhysicsHeader, indices16)), &pool) ||
        pool % indexSize != 0 || !r.FitsArray(pool + indexSize * firstIndex, numIndices, indexSize))
        return c.Bad("physics indices outside the blob");
    const u64 first = pool + indexSize * firstIndex;
    c.Ranges().Read(first, indexSize * numIndices);
    for (u64 i = 0; i < numIndices; ++i) {
        // Indices are relative to the mesh's own first vertex, so the limit is numVertices and not
        // the size of the pool. A mesh of 4 vertices accepts 0 to 3, wherever it starts in the
        // pool.
        const u32 index = wide ? c.Word(first + 4 * i) : LoadUnaligned<u16>(r.data + first + 2 * i);
        if (index >= numVertices) return c.Bad("physics index past its mesh's vertices");
    }
    return true;
}

// Names lie in a table of 8-byte entries shared by meshes and boxes; materialIndex 3 selects the
// entry 24 bytes in. Callers need to have checked the header first, because the table's offset is
// read from it.
bool CheckPhysicsMaterial(BlobCheck& c, u64 header, u32 materialIndex) {
    u64 names;
    if (!c.Reader().Offset(header + offsetof(PhysicsHeader, materialNames), &names) || names % 4 != 0)
        return c.Bad("physics material names outside the blob");
    return c.String(names + 8 * u64(materialIndex), "physics material name");
}

// Works from the outside in: the header is proved to fit before its counts are read, and an array
// is proved to fit before its elements are. Moving a read ahead of its check would load from an
// unproved offset.
bool CheckPhysics(BlobCheck& c) {
    // A zero word means the geometry has no physics data, which is valid and ends the check with
    // success.
    if (c.Word(offsetof(GeometryBlob, physicalMeshes)) == 0) return true;
    u64 header;
    if (!c.Array(offsetof(GeometryBlob, physicalMeshes), 1, sizeof(PhysicsHeader), 4, &header,
                 "physics header outside the blob"))
        return false;
    c.Ranges().Read(header, sizeof(PhysicsHeader));
    const u32 numMeshes = c.Word(header + offsetof(PhysicsHeader, numMeshes));
    u64 meshes;
    if (!c.Array(header + offsetof(PhysicsHeader, meshes), numMeshes, sizeof(PhysicalMesh), 4, &meshes,
                 "physics meshes outside the blob"))
        return false;
    c.Ranges().Read(meshes, u64(numMeshes) * sizeof(PhysicalMesh));
    // The name and material are checked before the mesh's pools; the first failure ends the whole
    // check.
    for (u32 i = 0; i < numMeshes; ++i) {
        const u64 mesh = meshes + u64(i) * sizeof(PhysicalMesh);
        if (!c.String(mesh + offsetof(PhysicalMesh, name), "physics mesh name") ||
            !CheckPhysicsMaterial(c, header, c.Word(mesh + offsetof(PhysicalMesh, materialIndex))) ||
            !CheckPhysicsMesh(c, header, mesh))
            return false;
    }
    const u32 numBoxes = c.Word(header + offsetof(PhysicsHeader, numBoxes));
    u64 boxes;
    if (!c.Array(header + offsetof(PhysicsHeader, boxes), numBoxes, sizeof(PhysicalBox), 4, &boxes,
                 "physics boxes outside the blob"))
        return false;
    c.Ranges().Read(boxes, u64(numBoxes) * sizeof(PhysicalBox));
    // A box carries two names and a material but refers to no vertex or index pool, so nothing
    // further is followed from it.
    for (u32 i = 0; i < numBoxes; ++i) {
        const u64 box = boxes + u64(i) * sizeof(PhysicalBox);
        if (!c.String(box + offsetof(PhysicalBox, name), "physics box name") ||
            !c.String(box + offsetof(PhysicalBox, secondName), "physics box name") ||
            !CheckPhysicsMaterial(c, header, c.Word(box + offsetof(PhysicalBox, materialIndex))))
            return false;
    }
    return true;
}

bool CheckPaths(BlobCheck& c) {
    u64 paths;
    u32 numPaths;
    // List takes the count from the blob along with the offset, whereas Array is given a count by
    // its caller.
    if (!c.List(offsetof(GeometryBlob, curvedPaths), sizeof(GeoCurvedPath), 4, &paths, &numPaths,
                "curved paths outside the blob"))
        return false;
    c.Ranges().Read(paths, u64(numPaths) * sizeof(GeoCurvedPath));
    for (u32 i = 0; i < numPaths; ++i) {
        u64 points;
        u32 numPoints;
        // Points are 16 bytes wide and must also be 16-byte aligned, which is stricter than the 4
        // bytes asked of the path records that refer to them.
        if (!c.List(paths + u64(i) * sizeof(GeoCurvedPath) + offsetof(GeoCurvedPath, points), 16, 16, &points,
                    &numPoints, "curved path points outside the blob or misaligned"))
            return false;
        c.Ranges().Read(points, u64(numPoints) * 16);
    }
    return true;
}

// The first word of a cluster is its point count, and it governs four parallel arrays of 4-byte
// values. A cluster of 5 points therefore needs four separate ranges of 20 bytes, each with its
// own offset.
bool CheckCluster(BlobCheck& c, u64 cluster) {
    const u32 numPoints = c.Word(cluster);
    for (u64 field : {offsetof(PointCloudCluster, xs), offsetof(PointCloudCluster, ys), offsetof(PointCloudCluster, zs),
                      offsetof(PointCloudCluster, id)}) {
        u64 values;
        if (!c.Array(cluster + field, numPoints, 4, 4, &values, "cluster points outside the blob")) return false;
        c.Ranges().Read(values, 4 * u64(numPoints));
    }
    return true;
}

bool CheckPointClouds(BlobCheck& c) {
    u64 clouds;
    u32 numClouds;
    if (!c.List(offsetof(GeometryBlob, pointClouds), sizeof(GeoPointCloud), 16, &clouds, &numClouds,
                "point clouds outside the blob or misaligned"))
        return false;
    c.Ranges().Read(clouds, u64(numClouds) * sizeof(GeoPointCloud));
    for (u32 i = 0; i < numClouds; ++i) {
        const u64 cloud = clouds + u64(i) * sizeof(GeoPointCloud);
        if (!c.String(cloud + offsetof(GeoPointCloud, name), "point cloud name")) return false;
        const u32 numClusters = c.Word(cloud + offsetof(GeoPointCloud, numClusters));
        // A zero offset gives an empty view, whatever the count.
        u64 spheres, clusters;
        // Spheres and clusters share numClusters but are optional independently, so a cloud may
        // have one array without the other.
        if (c.Word(cloud + offsetof(GeoPointCloud, clusterSpheres)) != 0) {
            if (!c.Array(cloud + offsetof(GeoPointCloud, clusterSpheres), numClusters, 16, 16, &spheres,
                         "cluster spheres outside the blob or misaligned"))
                return false;
            c.Ranges().Read(spheres, 16 * u64(numClusters));
        }
        // Skipping to the next cloud is right only because the spheres have been dealt with above.
        if (c.Word(cloud + offsetof(GeoPointCloud, clusters)) == 0) continue;
        if (!c.Array(cloud + offsetof(GeoPointCloud, clusters), numClusters, sizeof(PointCloudCluster), 4, &clusters,
                     "clusters outside the blob"))
            return false;
        c.Ranges().Read(clusters, u64(numClusters) * sizeof(PointCloudCluster));
        for (u32 k = 0; k < numClusters; ++k)
            if (!CheckCluster(c, clusters + u64(k) * sizeof(PointCloudCluster))) return false;
    }
    return true;
}

// Blob 1 needs a reader of its own because c reads blob 0; c is used here just to report the
// failure.
bool CheckGpuData(BlobCheck& c, const void* data, u32 size) {
    const BlobReader r{static_cast<const u8*>(data), size};
    if (!data || size < sizeof(GeometryGpuBlob)) return c.Bad("GPU blob header missing");
    // Both fields are an offset followed 4 bytes later by a byte count. The offset is signed and
    // counts from the field itself, the same base that Acquire adds it to.
    for (u64 field : {offsetof(GeometryGpuBlob, vertexDataOffset), offsetof(GeometryGpuBlob, indexDataOffset)}) {
        const u32 bytes = r.Word(field + 4);
        u64 at;
        // With a zero byte count the offset is not looked at, and Acquire creates no buffer for
        // that part either.
        if (bytes && (!r.Relative(field, s32(r.Word(field)), &at) || !r.Fits(at, bytes)))
            return c.Bad("vertex or index data outside the GPU blob");
    }
    return true;
}

}  // namespace

// Expects three entries in both arrays and a non-null blob 0, which Acquire tests beforehand.
// Blobs 1 and 2 may be null on entry: blob 1 is then refused, and blob 2 is needed only when there
// are stream formats.
bool CheckGeometryBlobs(const void* const* blobs, const u32* sizes, const char* name) {
    BlobCheck c(blobs[0], sizes[0], name, "geometry");
    if (!c.Start(sizeof(GeometryBlob))) return false;
    const BlobReader& r = c.Reader();
    // The file must leave this field zero, because Acquire stores the patch blob's pointer in it
    // and Release reads a non-null value as a geometry that was not resolved.
    if (LoadUnaligned<u64>(r.data + offsetof(GeometryBlob, patchBlob)) != 0) return c.Bad("patch blob field set");
    // The header is registered in two parts split at physicalMeshes: what lies before it as
    // written, the rest as read.
    c.Ranges().Written(0, offsetof(GeometryBlob, physicalMeshes));
    c.Ranges().Read(offsetof(GeometryBlob, physicalMeshes),
                    sizeof(GeometryBlob) - offsetof(GeometryBlob, physicalMeshes));
    if (c.Word(offsetof(GeometryBlob, name) + 4) != 0 && !c.String(offsetof(GeometryBlob, name), "geometry name"))
        return false;

    const u32 numFormats = c.Word(offsetof(GeometryBlob, numStreamFormats));
    u64 formats;
    // Names and slots are two consecutive arrays of numFormats elements, so one check with the
    // summed element size covers both. With 3 formats, the slots start right after the third name.
    if (!c.Array(offsetof(GeometryBlob, streamFormats), numFormats, sizeof(GeoStreamFormatName) + sizeof(GeoStreamSlot),
                 4, &formats, "stream formats outside the blob"))
        return false;
    const u64 slots = formats + u64(numFormats) * sizeof(GeoStreamFormatName);
    c.Ranges().Read(formats, slots - formats);
    // Slots count as written because Resolve replaces the file offset in them with a StateGroup
    // pointer.
    c.Ranges().Written(slots, u64(numFormats) * sizeof(GeoStreamSlot));
    // A geometry without stream formats may come without a patch blob, so blob 2 is opened only
    // when a slot can refer to it.
    if (numFormats) {
        SerializedStateBlock block;
        if (!blobs[2] || !block.Open(blobs[2], sizes[2], 0, name)) return c.Bad("patch blob not a state block");
        // A slot's first word is a position in blob 2, not in blob 0. For a patch blob of 256
        // bytes, 255 passes and 256 is refused.
        for (u32 i = 0; i < numFormats; ++i)
            if (c.Word(slots + 8 * u64(i)) >= sizes[2]) return c.Bad("stream slot outside the patch blob");
    }
    // Finish comes last, when the checks before it have registered their ranges; an earlier
    // failure skips it.
    return CheckPhysics(c) && CheckPaths(c) && CheckPointClouds(c) && CheckGpuData(c, blobs[1], sizes[1]) && c.Finish();
}

}  // namespace tavik::gx
