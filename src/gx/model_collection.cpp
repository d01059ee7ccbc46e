// Model collections: the instance tables and bounding spheres of a group's
// models, allocated in one pass from the group's scope.
#include <bit>
#include <cmath>
#include <cstring>

#include "tavik/core/math/bounds.h"
#include "tavik/core/memory_tags.h"
#include "tavik/gx/model_group_draw.h"
#include "tavik/gx/model_list.h"

namespace tavik::gx {

namespace {

constexpr MemoryTag kTag = memory_tags::kScene;

template <class T>
T* AllocArray(Scope& scope, u32 count) {
    return scope.Alloc<T>(count, kTag);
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

void StoreSphere(BoundsSpheres& s, u32 at, const TVec4<float>& sphere) {
    s.x[at] = sphere.x;
    s.y[at] = sphere.y;
    s.z[at] = sphere.z;
    s.radius[at] = sphere.w;
}

}  // namespace

ModelCollectionAllocation AllocateModelCollection(Scope& scope, u32 numModels, const ModelAsset* const* models,
                                                  const PipelineStages& stages, u16* nodeCounts, StageMask stageMask,
                                                  bool boundingVolumeCulling) {
    if (numModels && !tqVerifyMsg(models, "models")) numModels = 0;
    // The nodes the collection uses of a model: none of a null asset or of
    // the all-zero record of a failed load, which have nothing to bound or
    // draw; none of one whose count does not fit the 16-bit node counts.
    auto UsableNodeCount = [](const ModelAsset* asset) {
        const u32 n = ModelAsset::NodeCount(asset);
        return n <= 0xFFFF ? n : 0;
    };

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
        tqAssertMsg(ModelAsset::NodeCount(asset) <= 0xFFFF, "nodeCount <= 0xFFFF");
        const u32 n = UsableNodeCount(asset);
        if (nodeCounts) nodeCounts[m] = u16(n);
        if (n == 0) {
            inst = {0, 0, nullptr};
            continue;
        }

        s32 first = -1;
        if (boundingVolumeCulling) {
            first = s32(nextSphere);
            BoundsSpheres& s = bounds->spheres;
            const u32 nodes = nextSphere + 1;
            for (u32 i = 0; i < n; ++i) {
                const MdlNode* node = asset->Nodes(i);
                if (!node) continue;
                tqAssertMsg(!std::isnan(node->bsphere.w), "!isnan(node.bsphere[3])");
                const TVec4<float> sphere = NodeWorldSphere(node->world, node->bsphere);
                tqAssertMsg(!std::isnan(sphere.w), "!isnan(bsphere[3])");
                StoreSphere(s, nodes + i, sphere);
            }
            const TVec4<float> modelSphere =
                CalculateBoundingSphereFromSpheres(scope, s.x + nodes, s.y + nodes, s.z + nodes, s.radius + nodes, n);
            tqAssertMsg(!std::isnan(modelSphere.w), "!isnan(modelBSphere[3])");
            StoreSphere(s, nextSphere, modelSphere);
            // A root without a sphere of its own stands for the whole model.
            if (s.radius[nodes] == 0.0f || std::isnan(s.radius[nodes])) StoreSphere(s, nodes, modelSphere);
            nextSphere += n + 1;
        }

        const u32 numLods = asset->NumLods();
        tqAssertMsg(numLods, "model.numLods");
        inst = {first, numLods, AllocArray<ModelLodInstance>(scope, numLods)};
        for (u32 l = 0; l < numLods; ++l) {
            ModelLodInstance& lodInst = inst.lods[l];
            lodInst = {0, nullptr, 0.0f};
            const MdlLod* lod = asset->Lods(l);
            if (!lod) continue;
            const List<MdlSubmesh>* meshes = lod->meshes.Get();
            lodInst = {meshes->count, AllocArray<MeshInstance>(scope, meshes->count), lod->lodSize};
            for (u32 j = 0; j < lodInst.numMeshes; ++j) {
                const MdlSubmesh& meshIn = meshes->Items()[j];
                MeshInstance& mesh = lodInst.meshes[j];
                mesh = {0, first < 0 ? -1 : first + 1, 0, nullptr};
                // A submesh of a node the model lacks is drawn nowhere: its
                // node and sphere would lie outside the model's.
                if (!tqVerifyMsg(meshIn.parentNode < n, "meshIn.parentNode < nodeCount")) continue;
                mesh.modelNodeIdx = meshIn.parentNode;
                if (first >= 0) mesh.sphereIndex = first + 1 + s32(meshIn.parentNode);
                mesh.stageMask = passStages.Of(meshIn.passMask);
                const u32 numKeys = u32(std::popcount(mesh.stageMask));
                mesh.keys = AllocArray<DrawItemKey>(scope, numKeys);
                if (numKeys) memset(static_cast<void*>(mesh.keys), 0, numKeys * sizeof(DrawItemKey));
                collectionMask |= mesh.stageMask;
            }
        }
    }
    bounds->stageMask = collectionMask;
    return {collection, bounds};
}

}  // namespace tavik::gx
