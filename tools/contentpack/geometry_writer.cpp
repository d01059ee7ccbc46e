// The ".geo" writer: blob 0 through gx::GeometryBlob and its side records,
// blob 1 through gx::GeometryGpuBlob, blob 2 a serialized state block.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <set>

#include "contentpack/blob_image.h"
#include "contentpack/model_writer.h"
#include "contentpack/model_writer_internal.h"
#include "tavik/gx/geometry_asset.h"
#include "tavik/gx/state_group.h"

namespace tavik::content {

namespace {

using namespace gx;

// The furthest a signed 32-bit offset can reach; BuildGeometry holds blobs 0 and 1 to it.
constexpr u64 kMaxBlob = u64(std::numeric_limits<s32>::max());

// Tests what the writers below take for granted: they narrow indices, divide by component counts
// and number points without looking again. It keeps a reference to the source, so it must not
// outlive it.
class GeometryChecker : public SourceChecker {
public:
    GeometryChecker(const GeometrySource& src, std::string& error) : SourceChecker(error), m_src(src) {}

    bool Check() {
        if (!LinkName(m_src.name, ".geo", "geometry name")) return false;
        // GpuBlob casts these to u16, where 65536 would turn into 0.
        if (!m_src.indices32)
            for (u32 index : m_src.indices)
                if (index > 0xFFFF) return Fail(m_src.name + ": index " + std::to_string(index) + " above 16 bits");
        if (!Names(m_src.streamFormats, m_src.name + ": stream format",
                   [](const GeoStreamFormatSource& f) -> const std::string& { return f.name; }))
            return false;
        for (const GeoStreamFormatSource& f : m_src.streamFormats) {
            const std::string what = m_src.name + ": stream format " + f.name;
            if (f.streams.size() > kMaxStreamBuffers) return Fail(what + ": more than 16 streams");
            for (const VertexStreamSource& s : f.streams) {
                // The stride is in bytes while the vertices are 4-byte floats. The zero test must
                // come first, as the next check divides by stride / 4. A stride of 12 takes 6
                // floats as two vertices and refuses 7.
                if (s.stride == 0 || s.stride % 4 != 0) return Fail(what + ": a stride is a non-zero multiple of 4");
                if (s.vertices.size() % (s.stride / 4) != 0)
                    return Fail(what + ": its vertices do not fill whole strides");
            }
        }
        for (const std::string& m : m_src.physicsMaterials)
            if (!Name(m, m_src.name + ": physics material name")) return false;
        const u64 numMaterials = m_src.physicsMaterials.size();
        for (const PhysicsMeshSource& m : m_src.physicsMeshes) {
            const std::string what = m_src.name + ": physics mesh " + m.name;
            if (!Name(m.name, m_src.name + ": physics mesh name")) return false;
            // Without any materials every index fails, so a mesh or box needs at least one
            // material.
            if (m.material >= numMaterials) return Fail(what + ": no physics material " + std::to_string(m.material));
            if (m.vertices.size() % 3 != 0) return Fail(what + ": vertices are three numbers each");
            if (m.indices.size() % 3 != 0) return Fail(what + ": indices are three a triangle");
            for (u32 index : m.indices) {
                // Indices count from the mesh's own first vertex: 9 floats are 3 vertices, so 0 to
                // 2 are valid.
                if (index >= m.vertices.size() / 3) return Fail(what + ": index past its vertices");
                if (!m.indices32 && index > 0xFFFF) return Fail(what + ": index above 16 bits");
            }
        }
        for (const PhysicsBoxSource& b : m_src.physicsBoxes) {
            if (!Name(b.name, m_src.name + ": physics box name") ||
                !Name(b.secondName, m_src.name + ": physics box second name", true))
                return false;
            if (b.material >= numMaterials)
                return Fail(m_src.name + ": physics box " + b.name + ": no physics material " +
                            std::to_string(b.material));
        }
        // Material names live in the physics header, which Physics leaves out when there are no
        // meshes or boxes, so they would be lost silently.
        if (numMaterials && m_src.physicsMeshes.empty() && m_src.physicsBoxes.empty())
            return Fail(m_src.name + ": physics materials without meshes or boxes");
        for (const CurvedPathSource& p : m_src.curvedPaths)
            if (!Name(p.name, m_src.name + ": curved path name", true)) return false;
        for (const PointCloudSource& c : m_src.pointClouds) {
            if (!Name(c.name, m_src.name + ": point cloud name")) return false;
            // Follows the numbering PointClouds uses, in 64 bits so that the sum cannot wrap.
            // `next` is one past the last id used. Both places must number alike, or the range
            // test here would cover other ids than those written.
            u64 next = 0;
            for (const PointClusterSource& k : c.clusters) {
                const u64 first = k.firstId ? *k.firstId : next;
                next = first + k.points.size();
                if (k.points.empty())
                    return Fail(m_src.name + ": point cloud " + c.name + ": a cluster has at least one point");
                if (next > 0xFFFFFFFFull)
                    return Fail(m_src.name + ": point cloud " + c.name + ": cluster ids past 32 bits");
            }
        }
        return true;
    }

private:
    const GeometrySource& m_src;
};

// Writes one state group per stream format and adds each group's offset to groupOffsets, which
// must come in empty, as BuildGeometry reads it by format index.
std::vector<u8> PatchBlob(const GeometrySource& src, std::vector<u32>& groupOffsets) {
    std::vector<VertexBindingSource> bindings;
    // Runs on across formats, because GpuBlob puts all streams into one vertex buffer in this same
    // order. A format with streams of 120 and 40 bytes followed by one of 80 gives offsets 0, 120
    // and 160. BuildGeometry has already checked that the total fits 32 bits.
    u32 offset = 0;
    for (const GeoStreamFormatSource& f : src.streamFormats) {
        VertexBindingSource& b = bindings.emplace_back();
        b.streamFormat = f.name;
        b.index32 = src.indices32 ? 1 : 0;
        // Buffers are numbered from 1, and 0 stands for no index buffer.
        b.indexBuffer = src.indices.empty() ? 0 : 2;  // the buffer list is {vertex buffer, index buffer}
        for (const VertexStreamSource& s : f.streams) {
            b.buffers.push_back({offset, 1, s.stride});
            offset += u32(VertexDataBytes(s));
        }
    }
    BlobImage img;
    // The block's first word is reserved ahead of the groups and handed to WriteStateBlockTable
    // once they are written. Group offsets count from it, so the first group is at 4.
    const u64 block = img.Reserve(4);
    for (u32 i = 0; i < src.streamFormats.size(); ++i) {
        groupOffsets.push_back(u32(img.Size() - block));
        StateGroupSource group;
        // Bindings are numbered from 1 as well: format 0 uses binding 1.
        group.vertexBinding = i + 1;
        WriteStateGroup(img, group, 0, 0);
    }
    WriteStateBlockTable(img, block, {}, bindings);
    img.Align(8);
    // The move is spelled out because a member of a local is not moved implicitly; without it the
    // bytes would be copied.
    return std::move(img.bytes);
}

std::vector<u8> GpuBlob(const GeometrySource& src) {
    BlobImage img;
    img.Reserve(sizeof(GeometryGpuBlob));
    img.Align(16);
    const u64 vertices = img.Size();
    for (const GeoStreamFormatSource& f : src.streamFormats)
        for (const VertexStreamSource& s : f.streams) PutFloats(img, img.Reserve(VertexDataBytes(s)), s.vertices);
    // Measured before the alignment below, so the stored size holds no padding.
    const u64 vertexBytes = img.Size() - vertices;
    img.Align(4);
    const u64 indices = img.Size();
    const u64 indexSize = src.indices32 ? 4 : 2;
    img.Reserve(indexSize * src.indices.size());
    for (u64 i = 0; i < src.indices.size(); ++i) {
        if (src.indices32)
            img.Put32(indices + 4 * i, src.indices[i]);
        else
            img.Put16(indices + 2 * i, u16(src.indices[i]));
    }
    // An odd number of 16-bit indices ends off a word: 3 of them take 6 bytes and are padded to 8,
    // while the size stored below stays 6.
    img.Align(4);
    img.PutRelative(offsetof(GeometryGpuBlob, vertexDataOffset), vertices);
    img.Put32(offsetof(GeometryGpuBlob, vertexDataSize), u32(vertexBytes));
    img.PutRelative(offsetof(GeometryGpuBlob, indexDataOffset), indices);
    img.Put32(offsetof(GeometryGpuBlob, indexDataSize), u32(indexSize * src.indices.size()));
    img.Put32(offsetof(GeometryGpuBlob, indices32), src.indices32 ? 1 : 0);
    return std::move(img.bytes);
}

// An ArrayOffset at field to n elements at the image's end, aligned; 0 for none.
u64 ArrayAt(BlobImage& img, u64 field, u64 n, u64 elementSize, u64 alignment = 4) {
    img.Align(alignment);
    // The position is returned even for an empty array; callers then have no elements to write
    // there. Positions are indices into the image, so they stay valid when it grows.
    const u64 at = img.Reserve(n * elementSize);
    if (n) img.PutRelative(field, at);
    return at;
}

// Reserves every fixed-size array before writing a string, then fills the arrays by position.
// Without meshes and boxes no header is written and the field in GeometryBlob is left alone.
void Physics(BlobImage& img, const GeometrySource& src) {
    if (src.physicsMeshes.empty() && src.physicsBoxes.empty()) return;
    const u64 header = ArrayAt(img, offsetof(GeometryBlob, physicalMeshes), 1, sizeof(PhysicsHeader));
    // The reserved word holds the number of physics materials.
    img.Put32(header + offsetof(PhysicsHeader, reserved), u32(src.physicsMaterials.size()));
    const u64 names = ArrayAt(img, header + offsetof(PhysicsHeader, materialNames), src.physicsMaterials.size(), 8);
    const u64 meshes =
        ArrayAt(img, header + offsetof(PhysicsHeader, meshes), src.physicsMeshes.size(), sizeof(PhysicalMesh));
    img.Put32(header + offsetof(PhysicsHeader, numMeshes), u32(src.physicsMeshes.size()));
    const u64 boxes =
        ArrayAt(img, header + offsetof(PhysicsHeader, boxes), src.physicsBoxes.size(), sizeof(PhysicalBox));
    img.Put32(header + offsetof(PhysicsHeader, numBoxes), u32(src.physicsBoxes.size()));

    // All meshes share one vertex array and two index arrays, one for each index width. The totals
    // are needed first because each array is reserved in one piece.
    u64 numVertices = 0, numWide = 0, numNarrow = 0;
    for (const PhysicsMeshSource& m : src.physicsMeshes) {
        numVertices += m.vertices.size() / 3;
        (m.indices32 ? numWide : numNarrow) += m.indices.size();
    }
    const u64 vertices = ArrayAt(img, header + offsetof(PhysicsHeader, vertices), numVertices, 12);
    const u64 wide = ArrayAt(img, header + offsetof(PhysicsHeader, indices32), numWide, 4);
    const u64 narrow = ArrayAt(img, header + offsetof(PhysicsHeader, indices16), numNarrow, 2);
    // Running positions in the shared arrays, counted in elements, not bytes. Take a 32-bit mesh
    // with 4 vertices and 6 indices, a 16-bit one with 3 and 3, then another 32-bit one:
    // firstVertex is 0, 4, 7 and firstIndex is 0, 0, 6.
    u64 vertex = 0, wideAt = 0, narrowAt = 0;
    for (u32 i = 0; i < src.physicsMeshes.size(); ++i) {
        const PhysicsMeshSource& m = src.physicsMeshes[i];
        const u64 at = meshes + u64(i) * sizeof(PhysicalMesh);
        img.Put32(at + offsetof(PhysicalMesh, indices32), m.indices32 ? 1 : 0);
        img.Put32(at + offsetof(PhysicalMesh, materialIndex), m.material);
        img.Put32(at + offsetof(PhysicalMesh, numVertices), u32(m.vertices.size() / 3));
        img.Put32(at + offsetof(PhysicalMesh, numTriangles), u32(m.indices.size() / 3));
        img.Put32(at + offsetof(PhysicalMesh, firstVertex), u32(vertex));
        // Counts within the array of the mesh's own index width, so the reader has to look at
        // indices32 first.
        img.Put32(at + offsetof(PhysicalMesh, firstIndex), u32(m.indices32 ? wideAt : narrowAt));
        PutFloats(img, vertices + 12 * vertex, m.vertices);
        vertex += m.vertices.size() / 3;
        // Copied unchanged: they stay relative to firstVertex.
        for (u32 index : m.indices) {
            if (m.indices32)
                img.Put32(wide + 4 * wideAt++, index);
            else
                img.Put16(narrow + 2 * narrowAt++, u16(index));
        }
    }
    for (u32 i = 0; i < src.physicsBoxes.size(); ++i) {
        const PhysicsBoxSource& b = src.physicsBoxes[i];
        const u64 at = boxes + u64(i) * sizeof(PhysicalBox);
        img.Put32(at + offsetof(PhysicalBox, flag), b.flag ? 1 : 0);
        img.Put32(at + offsetof(PhysicalBox, materialIndex), b.material);
        PutFloats(img, at + offsetof(PhysicalBox, minCorner), {b.min.begin(), b.min.end()});
        PutFloats(img, at + offsetof(PhysicalBox, maxCorner), {b.max.begin(), b.max.end()});
    }
    // Strings last: each appends its bytes.
    for (u32 i = 0; i < src.physicsMaterials.size(); ++i)
        img.PutStringOffset(names + 8 * u64(i), src.physicsMaterials[i]);
    for (u32 i = 0; i < src.physicsMeshes.size(); ++i)
        img.PutStringOffset(meshes + u64(i) * sizeof(PhysicalMesh) + offsetof(PhysicalMesh, name),
                            src.physicsMeshes[i].name);
    for (u32 i = 0; i < src.physicsBoxes.size(); ++i) {
        const u64 at = boxes + u64(i) * sizeof(PhysicalBox);
        img.PutStringOffset(at + offsetof(PhysicalBox, name), src.physicsBoxes[i].name);
        img.PutStringOffset(at + offsetof(PhysicalBox, secondName), src.physicsBoxes[i].secondName);
    }
}

void CurvedPaths(BlobImage& img, const GeometrySource& src) {
    if (src.curvedPaths.empty()) return;
    // The elements begin 4 bytes after the position List returns, hence the `+ 4` wherever one is
    // addressed. The whole list is reserved before any path's points, which keeps the paths next
    // to each other.
    const u64 list = img.List(offsetof(GeometryBlob, curvedPaths), src.curvedPaths.size(), sizeof(GeoCurvedPath), 4);
    for (u32 i = 0; i < src.curvedPaths.size(); ++i) {
        const CurvedPathSource& p = src.curvedPaths[i];
        const u64 path = list + 4 + u64(i) * sizeof(GeoCurvedPath);
        const u64 points = img.List(path + offsetof(GeoCurvedPath, points), p.points.size(), 16, 16);
        for (u64 k = 0; k < p.points.size(); ++k)
            PutFloats(img, points + 4 + 16 * k, {p.points[k].begin(), p.points[k].end()});
        // The reserved bytes name the path, for tools that list them.
        img.PutStringOffset(path, p.name);
    }
}

void PointClouds(BlobImage& img, const GeometrySource& src) {
    if (src.pointClouds.empty()) return;
    const u64 list = img.List(offsetof(GeometryBlob, pointClouds), src.pointClouds.size(), sizeof(GeoPointCloud), 16);
    for (u32 i = 0; i < src.pointClouds.size(); ++i) {
        const PointCloudSource& c = src.pointClouds[i];
        const u64 cloud = list + 4 + u64(i) * sizeof(GeoPointCloud);
        const u64 n = c.clusters.size();
        PutFloats(img, cloud + offsetof(GeoPointCloud, transform), {c.transform.begin(), c.transform.end()});
        img.Put32(cloud + offsetof(GeoPointCloud, numClusters), u32(n));
        img.Put32(cloud + offsetof(GeoPointCloud, kind), c.kind);
        std::memcpy(img.bytes.data() + cloud + offsetof(GeoPointCloud, colour), c.colour.data(), 4);
        PutFloats(img, cloud + offsetof(GeoPointCloud, colourScale), {c.colourScale});
        // Runs parallel to the clusters: sphere k belongs to cluster k.
        const u64 spheres = ArrayAt(img, cloud + offsetof(GeoPointCloud, clusterSpheres), n, 16, 16);
        const u64 clusters = ArrayAt(img, cloud + offsetof(GeoPointCloud, clusters), n, sizeof(PointCloudCluster));
        // The checker has refused clouds whose ids pass 32 bits, so this cannot wrap.
        u32 next = 0;
        for (u64 k = 0; k < n; ++k) {
            const PointClusterSource& s = c.clusters[k];
            const u64 cluster = clusters + k * sizeof(PointCloudCluster);
            const u64 points = s.points.size();
            // Points come as triples but are stored as one array per axis; BoundingSphere takes
            // them in that shape too.
            std::vector<float> xyz[3];
            for (const auto& p : s.points)
                for (u32 axis = 0; axis < 3; ++axis) xyz[axis].push_back(p[axis]);
            // A sphere given by the source is written as it is, without a test that it holds the
            // points.
            const Sphere sphere = s.sphere ? *s.sphere : BoundingSphere(xyz[0], xyz[1], xyz[2]);
            PutFloats(img, spheres + 16 * k, {sphere.begin(), sphere.end()});
            img.Put32(cluster + offsetof(PointCloudCluster, numPoints), u32(points));
            const u64 fields[3] = {offsetof(PointCloudCluster, xs), offsetof(PointCloudCluster, ys),
                                   offsetof(PointCloudCluster, zs)};
            for (u32 axis = 0; axis < 3; ++axis)
                PutFloats(img, ArrayAt(img, cluster + fields[axis], points, 4), xyz[axis]);
            const u64 ids = ArrayAt(img, cluster + offsetof(PointCloudCluster, id), points, 4);
            // A cluster without a first id carries on from the one before. Clusters of 3 points, 2
            // points with firstId 10 and 4 points get ids 0 to 2, 10 and 11, then 12 to 15.
            const u32 first = s.firstId ? *s.firstId : next;
            for (u64 p = 0; p < points; ++p) img.Put32(ids + 4 * p, first + u32(p));
            next = first + u32(points);
        }
        // The string may end at any byte; ArrayAt aligns again before the next cloud's arrays.
        img.PutStringOffset(cloud + offsetof(GeoPointCloud, name), c.name);
    }
}

}  // namespace

// Both the offsets in PatchBlob and the space taken in GpuBlob come from here, which keeps them in
// step.
u64 VertexDataBytes(const VertexStreamSource& s) { return 4 * u64(s.vertices.size()); }

// The space must have been reserved already: this copies into the image and does not grow it. An
// empty vector is skipped, as its data() may be null.
void PutFloats(BlobImage& img, u64 at, const std::vector<float>& values) {
    if (!values.empty()) std::memcpy(img.bytes.data() + at, values.data(), 4 * values.size());
}

// Centres the sphere on the bounding box and reaches to the farthest point, which is quick but not
// always the smallest sphere. Points (0, 0, 0) and (2, 0, 0) give the centre (1, 0, 0) and a
// radius just above 1. The three vectors must be equally long; no points give a sphere of zeros.
Sphere BoundingSphere(const std::vector<float>& xs, const std::vector<float>& ys, const std::vector<float>& zs) {
    if (xs.empty()) return {0, 0, 0, 0};
    const auto [minX, maxX] = std::minmax_element(xs.begin(), xs.end());
    const auto [minY, maxY] = std::minmax_element(ys.begin(), ys.end());
    const auto [minZ, maxZ] = std::minmax_element(zs.begin(), zs.end());
    const float centre[3] = {(*minX + *maxX) / 2, (*minY + *maxY) / 2, (*minZ + *maxZ) / 2};
    double radius = 0;
    for (u64 i = 0; i < xs.size(); ++i) {
        const double dx = xs[i] - centre[0], dy = ys[i] - centre[1], dz = zs[i] - centre[2];
        radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    // Rounded up, so every point lies inside in single precision too.
    return {centre[0], centre[1], centre[2], std::nextafter(float(radius), std::numeric_limits<float>::infinity())};
}

// Checks the source, builds the state and GPU blobs, then blob 0, which needs the group offsets.
// `out` is changed only when everything has succeeded.
bool BuildGeometry(const GeometrySource& src, WrittenAsset& out, std::string& error) {
    if (!GeometryChecker(src, error).Check()) return false;
    u64 vertexBytes = 0;
    for (const GeoStreamFormatSource& f : src.streamFormats)
        for (const VertexStreamSource& s : f.streams) vertexBytes += VertexDataBytes(s);
    // Must come before PatchBlob, whose 32-bit stream offsets would wrap otherwise. Indices are
    // counted at 4 bytes each even when they are stored in 2.
    if (vertexBytes > 0xFFFFFFFFull || src.indices.size() * 4 > 0xFFFFFFFFull) {
        error = src.name + ": vertex or index data of 4 GiB or more";
        return false;
    }

    std::vector<u32> groupOffsets;
    std::vector<u8> patch = PatchBlob(src, groupOffsets);
    std::vector<u8> gpu = GpuBlob(src);

    BlobImage img;
    // The structure sits at position 0, so offsetof values serve directly as image positions.
    img.Reserve(sizeof(GeometryBlob));
    const u64 n = src.streamFormats.size();
    img.Put32(offsetof(GeometryBlob, numStreamFormats), u32(n));
    // The names, then the slots, which hold pointers once resolved: 8-aligned.
    img.Align(4);
    while ((img.Size() + 12 * n) % 8 != 0) img.Reserve(4);
    // One reservation holds n names of 12 bytes and then n slots of 8. The padding above aligns
    // the slots, not the names: with one format the names start 4 past a multiple of 8, so that
    // the slot 12 bytes later is aligned; with two they start on a multiple of 8. The literal 12
    // and 8 below must match the sizes of the two structures.
    const u64 names =
        ArrayAt(img, offsetof(GeometryBlob, streamFormats), n, sizeof(GeoStreamFormatName) + sizeof(GeoStreamSlot));
    for (u64 i = 0; i < n; ++i) {
        img.Put32(names + 12 * i, Fnv32a(src.streamFormats[i].name.c_str()));
        // Ties the format to its state group: the offset counts from the start of the block in
        // blob 2.
        img.Put32(names + 12 * n + 8 * i, groupOffsets[i]);
    }
    Physics(img, src);
    CurvedPaths(img, src);
    PointClouds(img, src);
    img.PutStringOffset(offsetof(GeometryBlob, name), src.name);
    img.Align(16);
    // Stricter than the 4 GiB test above, because it takes in whole blobs and signed offsets.
    if (img.Size() > kMaxBlob || gpu.size() > kMaxBlob) {
        error = src.name + ": larger than its offsets can address";
        return false;
    }
    out.name = src.name;
    // The position in this list is the blob's number, so the order is fixed.
    out.blobs = {std::move(img.bytes), std::move(gpu), std::move(patch)};
    // Drops links left in an `out` that was used before.
    out.links.clear();
    return true;
}

}  // namespace tavik::content
