#include "fuzz/mesh_fuzz_driver.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/two_blobs.h"
#include "gx/model_asset_check.h"
#include "tavik/core/heap.h"
#include "tavik/gx/model_asset.h"

namespace tavik::fuzz {

namespace {

// A blob copy 16-byte aligned, as the loader gives it.
struct Aligned {
    explicit Aligned(const std::vector<u8>& bytes) : size(u32(bytes.size())) {
        data = static_cast<u8*>(std::aligned_alloc(16, (bytes.size() + 16) & ~size_t(15)));
        if (size) std::memcpy(data, bytes.data(), size);
    }
    ~Aligned() { std::free(data); }
    Aligned(const Aligned&) = delete;
    Aligned& operator=(const Aligned&) = delete;
    u8* data;
    u32 size;
};

// Everything the accessors hand out of an accepted model, as text.
std::string WalkModel(const gx::ModelAsset& a) {
    std::string d;
    const u32 n = a.NodeCount();
    for (u32 i = 0; i < n; ++i) {
        const gx::MdlNode* node = a.Nodes(i);
        d += node->Name();
        d += std::to_string(a.GetNodeParentIndex(i)) + std::to_string(a.GetNodeIndex(a.FindNode(node->Name())));
        if (node->Parent()) d += std::to_string(a.GetNodeIndex(node->Parent()));
    }
    for (u32 i = 0; i < a.NumMaterials(); ++i)
        d += std::string(a.MaterialName(i)) + a.MaterialShaderTechnique(i) +
             std::to_string(a.MaterialShaderTechniqueFnv32a(i));
    for (u32 l = 0; l < a.NumLods(); ++l) {
        const gx::List<gx::MdlSubmesh>* meshes = a.Lods(l)->meshes.Get();
        for (u32 m = 0; m < meshes->count; ++m) {
            const gx::MdlSubmesh& mesh = meshes->Items()[m];
            d += std::string(mesh.Name()) + std::to_string(mesh.materialIndex) + std::to_string(mesh.parentNode);
            d += std::to_string(mesh.draw.count) + std::to_string(mesh.draw.ibOffset);
        }
    }
    return d;
}

std::string WalkGeometry(const gx::GeometryAsset& a) {
    std::string d = a.Name();
    for (u32 i = 0; i < a.NumPhysicsMeshes(); ++i) {
        const gx::PhysicsMeshDesc m = a.GetPhysicsMesh(i);
        d += std::string(m.name) + m.materialName;
        float sum = 0;
        for (u32 v = 0; v < 3 * m.numVertices; ++v) sum += m.vertices[v];
        for (u32 k = 0; k < 3 * m.numTriangles; ++k)
            d += std::to_string(m.indexSize == 4 ? static_cast<const u32*>(m.indices)[k]
                                                 : static_cast<const u16*>(m.indices)[k]);
        d += std::to_string(sum);
    }
    for (u32 i = 0; i < a.NumPhysicsBoxes(); ++i) {
        const gx::PhysicsBoxDesc b = a.GetPhysicsBox(i);
        d += std::string(b.name) + b.secondName + b.materialName + std::to_string(b.minCorner[2] + b.maxCorner[0]);
    }
    for (u32 i = 0; i < a.NumPointClouds(); ++i) {
        const gx::PointCloudDesc c = a.GetPointCloud(i);
        d += std::string(c.name) + std::to_string(c.transform.rows[3].x) + std::to_string(c.colour[3]);
        for (u32 k = 0; k < c.clusterSpheres.Size(); ++k) d += std::to_string(c.clusterSpheres[k].w);
        for (u32 k = 0; k < c.clusters.Size(); ++k) {
            const gx::PointCloudCluster& cluster = c.clusters[k];
            if (!cluster.numPoints) continue;
            d += std::to_string(cluster.IdEnd()) + std::to_string(cluster.xs.Get()[cluster.numPoints - 1]);
        }
    }
    const ArrayView<const TVec4<float>> points = a.CurvedPathPoints();
    for (u32 i = 0; i < points.Size(); ++i) d += std::to_string(points[i].x + points[i].w);
    return d;
}

bool RunModel(const u8* data, size_t size) {
    const Aligned blob(std::vector<u8>(data, data + size));
    if (!gx::CheckModelBlob(blob.data, blob.size, "fuzz.mdl")) return true;
    AssetStorage storage;
    storage.m_data.store(blob.data);
    const gx::ModelAsset& asset = *gx::ModelAsset::Of(&storage);
    // Pointers instead of names: no pack, no geometry behind them.
    const std::string before = WalkModel(asset);
    auto* model = reinterpret_cast<gx::ModelBlob*>(blob.data);
    model->material.Set(nullptr);
    model->passMask = 0xA5A5A5A5u;
    for (u32 i = 0; i < model->geometry.count; ++i) model->geometry.Items()[i].slot.Set(nullptr);
    gx::List<gx::MdlLod>* lods = model->lods.Get();
    for (u32 l = 0; l < lods->count; ++l) {
        gx::List<gx::MdlSubmesh>* meshes = lods->Items()[l].meshes.Get();
        for (u32 m = 0; m < meshes->count; ++m) {
            std::memset(meshes->Items()[m].stream.bytes, 0xA5, 24);
            meshes->Items()[m].passMask = 0xA5A5A5A5u;
        }
    }
    return WalkModel(asset) == before;
}

bool RunGeometry(const u8* data, size_t size) {
    std::vector<u8> b0, rest, b1, b2;
    if (!SplitTwoBlobs(data, size, b0, rest) || !SplitTwoBlobs(rest.data(), rest.size(), b1, b2)) return true;
    const Aligned blob0(b0), blob1(b1), blob2(b2);
    void* blobs[3] = {blob0.data, blob1.data, blob2.data};
    const u32 sizes[3] = {blob0.size, blob1.size, blob2.size};
    if (!gx::CheckGeometryBlobs(blobs, sizes, "fuzz.geo")) return true;
    AssetStorage storage;
    storage.m_data.store(blob0.data);
    const gx::GeometryAsset& asset = *gx::GeometryAsset::Of(&storage);
    const std::string before = WalkGeometry(asset);
    auto* geo = reinterpret_cast<gx::GeometryBlob*>(blob0.data);
    std::memset(geo, 0xA5, 16);
    for (u32 i = 0; i < geo->numStreamFormats; ++i) std::memset(geo->StreamSlots()[i].bytes, 0xA5, 8);
    return WalkGeometry(asset) == before;
}

}  // namespace

bool RunMeshInput(const u8* data, size_t size) {
    if (size < 1) return true;
    return data[0] % 2 ? RunGeometry(data + 1, size - 1) : RunModel(data + 1, size - 1);
}

bool IsExpectedMeshAssertion(const char* expression) {
    return std::strcmp(expression, "self.id[0]+i == self.id[i]") == 0;
}

}  // namespace tavik::fuzz
