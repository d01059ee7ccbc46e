// Model groups as draw layers, part one: collecting visible keys per camera
// and stage, with LOD choice and depth folded into sorted stages' keys.
#include "tavik/gx/model_group_draw.h"

#include <bit>
#include <cstring>


namespace tavik::gx {

// Turns the visible meshes of a model group into sort keys in each camera's stage queues. Collect
// checks its inputs, prepares a LOD table if one is wanted and picks a variant of CollectModels_,
// which walks models, cameras, meshes and stages in that order and pushes keys shaped by
// StageSortKey. SelectLod chooses by coverage, and the choice is stored by layer, camera and model
// for SelectedLod to read back. Layer index 1 uses slot 0, and a lookup outside the tables answers
// kNoLod.
u8 SelectedLod(const LodSelection& selection, u32 layerId, u32 camera, u32 model) {
    const u32 slot = LayerIndex(layerId) - 1;
    if (slot >= selection.layers.Size()) return kNoLod;
    const LodSelection::Table& table = selection.layers.Data()[slot];
    if (camera >= table.Size()) return kNoLod;
    const ArrayView<u8>& lods = table.Data()[camera];
    return model < lods.Size() ? lods.Data()[model] : kNoLod;
}

// Keeps bits 0, 2, 4 and so on and closes the gaps, so 64 bits become 32 and depth fits above
// them. A key of 0x50 has bits 4 and 6 set; they become bits 2 and 3, giving 0xC.
u32 PackEvenBits(u64 key) {
    // Each step halves the spacing of the kept bits.
    u64 x = key & 0x5555555555555555ull;
    x = (x | (x >> 1)) & 0x3333333333333333ull;
    x = (x | (x >> 2)) & 0x0F0F0F0F0F0F0F0Full;
    x = (x | (x >> 4)) & 0x00FF00FF00FF00FFull;
    x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
    x = (x | (x >> 16)) & 0x00000000FFFFFFFFull;
    return u32(x);
}

u64 StageSortKey(u64 key, u32 sortMode, u32 depthBits) {
    switch (sortMode) {
        case 2:
            // For non-negative floats the bit pattern grows with the value, so inverting it gives
            // larger depths smaller keys: 1.0 (0x3F800000) becomes 0xC07FFFFF and 2.0 (0x40000000)
            // becomes 0xBFFFFFFF. Mode 3 keeps the bits as they are, for the opposite order.
            return (u64(~depthBits) << 32) | PackEvenBits(key);
        case 3:
            return (u64(depthBits) << 32) | PackEvenBits(key);
        case 4: {
            u64 high = 0;
            // Depth bits 24, 26, 28 and 30 go to key bits 60 to 63, which the shift by 4 below
            // leaves free. A depth of 1.0 has the first three set, so the top four bits read 0x7.
            for (u32 b = 0; b < 4; ++b) high |= u64((depthBits >> (24 + 2 * b)) & 1) << (60 + b);
            return ((key >> 4) ^ (key & 0xF)) | high;
        }
        default:
            return key;
    }
}

u32 SelectLod(const ModelInstance& instance, float coverage, float radius) {
    // Without this test numLods - 1 would wrap around for an empty instance.
    if (instance.numLods == 0) return 0;
    const float size = coverage * kLodScreenHeight / radius;
    const u32 last = instance.numLods - 1;
    // LODs are tried in index order and the first one above the threshold wins. The last is the
    // fallback and is not tested: with 3 LODs, 0 and 1 are tried and 2 remains.
    for (u32 j = 0; j < last; ++j)
        if (instance.lods[j].lodSize * size > kLodThreshold) return j;
    return last;
}

void MapStageDrawLists(rde::vector<DrawItemKey>* (&table)[kMaxStages], const SceneQueues::CameraStages& camera) {
    u32 i = 0;
    // Queues are stored densely while the table is indexed by stage: a stageMask of 0b1010 puts
    // queue 0 in table[1] and queue 1 in table[3]. Other entries are not written here.
    for (StageMask bits = camera.stageMask; bits; bits &= bits - 1, ++i) {
        if (!tqVerifyMsg(i < camera.numStages, "i < queues.Size()")) return;
        table[std::countr_zero(bits)] = &camera.queues[i];
    }
}

namespace {

// The LOD tables of this layer for a collection, every byte kNoLod; null
// when the selection has no room for the layer.
LodSelection::Table* AllocateLodTable(LodSelection& selection, u32 layerId, const BoundsVisibility& visibility,
                                      u32 numModels) {
    const u32 slot = LayerIndex(layerId) - 1;
    if (!tqVerifyMsg(selection.scope && slot < selection.layers.Size(), "lodSelection slot")) return nullptr;
    Scope& scope = *selection.scope;
    const u32 numCameras = visibility.numCameras;
    auto* views = scope.Alloc<ArrayView<u8>>(numCameras);
    for (u32 k = 0; k < numCameras; ++k) {
        views[k] = ArrayView<u8>();
        // A camera without coverage keeps an empty view, which StoreLod and SelectedLod treat as
        // having no entry.
        if (k >= visibility.cameraCoverage.Size() || !visibility.cameraCoverage.Data()[k]) continue;
        u8* bytes = scope.Alloc<u8>(numModels);
        std::memset(bytes, kNoLod, numModels);
        views[k] = ArrayView<u8>(bytes, numModels);
    }
    LodSelection::Table& table = selection.layers.Data()[slot];
    table = LodSelection::Table(views, numCameras);
    return &table;
}

void StoreLod(LodSelection::Table* lods, u32 camera, u32 model, u8 lod) {
    if (camera >= lods->Size()) return;
    const ArrayView<u8>& bytes = lods->Data()[camera];
    if (model < bytes.Size()) bytes.Data()[model] = lod;
}

}  // namespace

u32 ModelGroup::Collect(SceneQueues& queues, const BoundsVisibility& visibility, const PipelineStages& stages,
                        StageMask rendered, void* perLayerOut) {
    const u32 numSpheres = m_bounds ? m_bounds->spheres.numSpheres : 0;
    // A camera mask is required only when there are both spheres to test and cameras to test them
    // for.
    const bool sound = m_id && m_bounds && m_data && (numSpheres == 0 || visibility.numCameras == 0 || visibility.cameraMask);
    if (!tqVerifyMsg(sound, "m_id && m_bounds && (m_bounds->spheres.numSpheres+3)/4*4 == bounds.cameraMask.DbgSize()"))
        return 0;
    auto* selection = static_cast<LodSelection*>(perLayerOut);
    const bool hasCoverage = !visibility.cameraCoverage.Empty();
    LodSelection::Table* lods = nullptr;
    if (selection && hasCoverage) lods = AllocateLodTable(*selection, m_id, visibility, m_data->numModels);
    if (visibility.numCameras == 0) return 0;
    // Coverage and LOD output are template arguments, so the inner loops need no runtime test for
    // them. If the table could not be allocated, LODs are still chosen but not stored.
    if (lods) return CollectModels_<true, true>(queues, visibility, stages, rendered, lods);
    if (hasCoverage) return CollectModels_<true, false>(queues, visibility, stages, rendered, nullptr);
    return CollectModels_<false, false>(queues, visibility, stages, rendered, nullptr);
}

template <bool kCoverage, bool kLodOutput>
u32 ModelGroup::CollectModels_(SceneQueues& queues, const BoundsVisibility& visibility, const PipelineStages& stages,
                               StageMask rendered, LodSelection::Table* lods) {
    tqAssertMsg(kCoverage == !visibility.cameraCoverage.Empty(), "!!bounds.cameraCoverage == hasCoverage");
    const StageMask mask = rendered & stages.stageMask;
    const u32 numStages = stages.stages.size();
    // Without spheres nothing is culled, whatever the mask holds.
    const u64* cameraMask = HasBoundsCulling() ? visibility.cameraMask : nullptr;
    // With 3 cameras the mask is 0b111. At 64 the shift would equal the width of the type, which
    // is undefined, so the bits are taken unmasked.
    const u64 activeCameras = queues.numCameras >= 64 ? queues.activeCameras
                                                      : queues.activeCameras & ((u64(1) << queues.numCameras) - 1);
    u32 count = 0;
    for (u32 i = 0; i < m_data->numModels; ++i) {
        const u8 mv = m_modelVisible[i];
        if (mv == 0) {
            if constexpr (kLodOutput)
                for (u64 cams = activeCameras; cams; cams &= cams - 1) StoreLod(lods, std::countr_zero(cams), i, kNoLod);
            continue;
        }
        const ModelInstance& inst = m_data->instances[i];
        if (inst.numLods == 0) continue;
        const s32 first = inst.firstSphere;
        u64 cams = activeCameras;
        // Each sphere has one word with a bit per camera, so a single AND drops the cameras that
        // do not see the model. A negative firstSphere means there is no sphere to test.
        if (cameraMask && first >= 0) cams &= cameraMask[first];

        for (; cams; cams &= cams - 1) {
            const u32 k = u32(std::countr_zero(cams));
            const SceneQueues::CameraStages& cs = queues.cameras[k];
            if ((mv & cs.visibilityMask) == 0) continue;

            // LOD 0 stays selected when there is no coverage or no sphere to choose by.
            u32 j = 0;
            if constexpr (kCoverage) {
                const float* coverage =
                    k < visibility.cameraCoverage.Size() ? visibility.cameraCoverage.Data()[k] : nullptr;
                if (coverage && first >= 0) {
                    j = SelectLod(inst, coverage[first], m_bounds->spheres.radius[first]);
                    if constexpr (kLodOutput) StoreLod(lods, k, i, u8(j));
                }
            }
            const float* depth = k < visibility.cameraDepth.Size() ? visibility.cameraDepth.Data()[k] : nullptr;
            const ModelLodInstance& lod = inst.lods[j];
            for (u32 m = 0; m < lod.numMeshes; ++m) {
                const MeshInstance& mesh = lod.meshes[m];
                if (!tqVerifyMsg(mesh.modelNodeIdx < m_nodeCounts[i],
                                 "!nodeCountPerModel || mesh.modelNodeIdx < nodeCountPerModel[i]"))
                    continue;
                const u8 nv = m_nodeVisible[i][mesh.modelNodeIdx];
                if ((nv & cs.visibilityMask & mv) == 0) continue;
                // A mesh can still be rejected by its own sphere for a camera that sees the
                // model's.
                if (cameraMask && mesh.sphereIndex >= 0 && !((cameraMask[mesh.sphereIndex] >> k) & 1)) continue;
                const u32 depthBits = depth && mesh.sphereIndex >= 0 ? std::bit_cast<u32>(depth[mesh.sphereIndex]) : 0;

                const DrawItemKey* key = mesh.keys;
                // The key pointer advances with each set bit, even after a continue, because the
                // keys are packed in the order of the mask's bits.
                for (StageMask bits = mesh.stageMask; bits; bits &= bits - 1, ++key) {
                    const StageIndex s = StageIndex(std::countr_zero(bits));
                    if (!((mask >> s) & 1) || !key->item || s >= numStages) continue;
                    // A stage this camera's pipeline does not render has no queue.
                    rde::vector<DrawItemKey>* queue = cs.Queue(s);
                    if (!queue) continue;
                    queue->push_back({StageSortKey(key->key, stages.stages[s].sortMode, depthBits), key->item});
                    // Counts keys and not meshes: one mesh drawn in 2 stages by 3 cameras adds 6.
                    ++count;
                }
            }
        }
    }
    return count;
}

}  // namespace tavik::gx
