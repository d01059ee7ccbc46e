// Model collections: the instance tables and bounding spheres of a group's
// models, allocated in one pass from the group's scope.
#include <bit>
#include <cmath>
#include <cstring>

#include "tavik/core/math/bounds.h"
#include "tavik/core/memory_tags.h"
#include "tavik/gx/model_list.h"

namespace tavik::gx {

namespace {

constexpr MemoryTag kTag = memory_tags::kScene;

template <class T>
T* AllocArray(Scope& scope, u32 count) {
    return scope.Alloc<T>(count, kTag);
}

// The nodes a collection uses of a model: 0 for a null asset and for the
// all-zero record of a failed load, which have nothing to bound or draw.
u32 UsableNodeCount(const ModelAsset* asset) {
    const u32 n = ModelAsset::NodeCount(asset);
    // Node counts are kept in 16 bits.
    if (!tqVerifyMsg(n <= 0xFFFF, "nodeCount <= 0xFFFF")) return 0;
    return n;
}

// Stages per shader pass index: a submesh is drawn in the stages of the
// passes its pass mask has.
struct PassStages {
    StageMask byPass[32] = {};

    PassStages(const PipelineStages& stages, StageMask allowed) {
        const u32 n = stages.stages.size() < kMaxStages ? stages.stages.size() : kMaxStages;
        for (u32 i = 0; i < n; ++i) {
            const u32 pass = stages.stages[i].shaderPassIdx;
            if (pass < 32 && (stages.passMask >> pass & 1)) byPass[pass] |= (StageMask(1) << i) & allowed;
        }
    }
    StageMask Of(u32 passMask) const {
        StageMask mask = 0;
        for (u32 bits = passMask; bits; bits &= bits - 1) mask |= byPass[std::countr_zero(bits)];
        return mask;
    }
};

// World spheres of a model's n nodes at first + 1 on, and the model's own
// sphere around them at first.
void BoundModel(Scope& scope, const ModelAsset& model, u32 n, BoundsSpheres& s, u32 first) {
    for (u32 i = 0; i < n; ++i) {
        const MdlNode* node = model.Nodes(i);
        if (!node) continue;
        const TVec4<float>& b = node->bsphere;
        tqAssertMsg(!std::isnan(b.w), "!isnan(node.bsphere[3])");
        const Mat4& m = node->world;
        const TVec4<float> centre = TransformVec4(m, {b.x, b.y, b.z, 1.0f});
        float scale = 0.0f;
        for (u32 r = 0; r < 3; ++r) {
            const float l = m.rows[r].x * m.rows[r].x + m.rows[r].y * m.rows[r].y + m.rows[r].z * m.rows[r].z;
            if (l > scale) scale = l;
        }
        const float radius = b.w * std::sqrt(scale);
        tqAssertMsg(!std::isnan(radius), "!isnan(bsphere[3])");
        const u32 at = first + 1 + i;
        s.x[at] = centre.x;
        s.y[at] = centre.y;
        s.z[at] = centre.z;
        s.radius[at] = radius;
    }
    const u32 nodes = first + 1;
    const TVec4<float> sphere =
        CalculateBoundingSphereFromSpheres(scope, s.x + nodes, s.y + nodes, s.z + nodes, s.radius + nodes, n);
    tqAssertMsg(!std::isnan(sphere.w), "!isnan(modelBSphere[3])");
    // A root without a sphere of its own stands for the whole model.
    const u32 targets[2] = {first, nodes};
    const u32 numTargets = (s.radius[nodes] == 0.0f || std::isnan(s.radius[nodes])) ? 2 : 1;
    for (u32 t = 0; t < numTargets; ++t) {
        s.x[targets[t]] = sphere.x;
        s.y[targets[t]] = sphere.y;
        s.z[targets[t]] = sphere.z;
        s.radius[targets[t]] = sphere.w;
    }
}

void BuildLod(Scope& scope, const MdlLod& lod, u32 nodeCount, s32 firstSphere, const PassStages& passStages,
              ModelLodInstance& out, StageMask& collectionMask) {
    const List<MdlSubmesh>* meshes = lod.meshes.Get();
    out.numMeshes = meshes->count;
    out.meshes = AllocArray<MeshInstance>(scope, out.numMeshes);
    out.lodSize = lod.lodSize;
    for (u32 j = 0; j < out.numMeshes; ++j) {
        const MdlSubmesh& mesh = meshes->Items()[j];
        MeshInstance& inst = out.meshes[j];
        inst = {0, firstSphere < 0 ? -1 : firstSphere + 1, 0, nullptr};
        // A submesh of a node the model lacks is drawn nowhere: its node
        // and sphere would lie outside the model's.
        if (!tqVerifyMsg(mesh.parentNode < nodeCount, "meshIn.parentNode < nodeCount")) continue;
        inst.modelNodeIdx = mesh.parentNode;
        if (firstSphere >= 0) inst.sphereIndex = firstSphere + 1 + s32(mesh.parentNode);
        inst.stageMask = passStages.Of(mesh.passMask);
        const u32 numKeys = u32(std::popcount(inst.stageMask));
        inst.keys = AllocArray<DrawItemKey>(scope, numKeys);
        if (numKeys) memset(static_cast<void*>(inst.keys), 0, numKeys * sizeof(DrawItemKey));
        collectionMask |= inst.stageMask;
    }
}

}  // namespace

ModelCollectionAllocation AllocateModelCollection(Scope& scope, u32 numModels, const ModelAsset* const* models,
                                                  const PipelineStages& stages, u16* nodeCounts, StageMask stageMask,
                                                  bool boundingVolumeCulling) {
    if (numModels && !tqVerifyMsg(models, "models")) numModels = 0;

    auto* collection = AllocArray<ModelCollection>(scope, 1);
    collection->numModels = numModels;
    collection->instances = AllocArray<ModelInstance>(scope, numModels);
    collection->assets = AllocArray<const ModelAsset*>(scope, numModels);
    if (numModels) memcpy(static_cast<void*>(collection->assets), models, numModels * sizeof(*models));

    // The sphere count is known up front, so the spheres go straight into
    // their final arrays.
    u32 numSpheres = 0;
    if (boundingVolumeCulling)
        for (u32 m = 0; m < numModels; ++m)
            if (const u32 n = UsableNodeCount(models[m])) numSpheres += n + 1;

    auto* bounds = AllocArray<BoundsCollection>(scope, 1);
    *bounds = {};
    bounds->spheres.numSpheres = numSpheres;
    if (numSpheres) {
        const u32 padded = (numSpheres + 3) & ~3u;
        auto* block = static_cast<float*>(scope.Alloc(u64(padded) * 4 * sizeof(float), 16, kTag));
        memset(block, 0, u64(padded) * 4 * sizeof(float));
        bounds->spheres.x = block;
        bounds->spheres.y = block + padded;
        bounds->spheres.z = block + 2 * padded;
        bounds->spheres.radius = block + 3 * padded;
        bounds->wantsCoverage = 1;
    }

    const PassStages passStages(stages, stageMask);
    StageMask collectionMask = 0;
    u32 nextSphere = 0;
    for (u32 m = 0; m < numModels; ++m) {
        const ModelAsset* asset = models[m];
        ModelInstance& inst = collection->instances[m];
        const u32 n = UsableNodeCount(asset);
        if (nodeCounts) nodeCounts[m] = u16(n);
        if (n == 0) {
            inst = {0, 0, nullptr};
            continue;
        }
        s32 first = -1;
        if (boundingVolumeCulling) {
            first = s32(nextSphere);
            BoundModel(scope, *asset, n, bounds->spheres, nextSphere);
            nextSphere += n + 1;
        }
        const u32 numLods = asset->NumLods();
        tqAssertMsg(numLods, "model.numLods");
        inst = {first, numLods, AllocArray<ModelLodInstance>(scope, numLods)};
        for (u32 l = 0; l < numLods; ++l) {
            ModelLodInstance& lodInst = inst.lods[l];
            lodInst = {0, nullptr, 0.0f};
            if (const MdlLod* lod = asset->Lods(l))
                BuildLod(scope, *lod, n, first, passStages, lodInst, collectionMask);
        }
    }
    bounds->stageMask = collectionMask;
    return {collection, bounds};
}

}  // namespace tavik::gx
