/*
 * Draws up to two models, a left and a right one, as a layer of the draw item scene. Initialize
 * merges the constant buffer with the technique's state, UpdateModels copies the reported models,
 * CacheDrawItems turns them into draw items for the matching stages, and Collect puts those items
 * in the cameras' queues. The m_changed flag carries a change from UpdateModels to CacheDrawItems,
 * which must run before the next Collect or its size check refuses the stages or stale items are
 * queued.
 */
#include "tavik/rendering/vr_model_renderer.h"

#include <initializer_list>

#include "tavik/core/heap.h"

namespace tavik {

VrModelRenderer::~VrModelRenderer() {
    // The items are freed before the shared resources they were written with.
    ClearCache();
    gx::ReleaseDrawItemSharedResources(m_writerStorage);
}

void VrModelRenderer::Initialize(Scope& scope, gx::GpuDevice& device, ConstantBufferId cb) {
    gx::StateGroupWriter writer;
    writer.Begin(device, &scope);
    writer.SetConstantBuffer(0, cb);
    const gx::StateGroup* constants = writer.End();

    const gx::ShaderPackInfo* info = m_shaderPack.Slot() >= 0 ? m_shaderPack.Reflect(device) : nullptr;
    const s32 idx = info ? info->GraphicsTechniqueIndex("flat_shaded") : -1;
    // Without the technique there is nothing to draw with: the layer stays empty.
    if (!tqVerifyMsg(idx >= 0, "trailsIdx >= 0")) return;
    const gx::StateGroup* groups[2] = {constants, info->GraphicsTechniqueState(u32(idx))};
    m_stateGroup = gx::CompileMergedStateGroup(device, &scope, 2, groups);
    // The mask says which shader passes the technique has; CacheDrawItems tests it against the
    // pass of a stage.
    if (const gx::Technique* technique = info->GraphicsTechniques(u32(idx))) m_layerMask = technique->reserved0;
}

void VrModelRenderer::SetLayerId(u32 layerId) {
    if (!tqVerifyMsg(!m_id && layerId, "!m_id && layerId")) return;
    m_id = layerId;
}

void VrModelRenderer::UpdateModels(const VrModel* left, const VrModel* right) {
    const VrModel* present[2];
    u32 k = 0;
    for (const VrModel* m : {left, right}) {
        if (!m || !m->stateGroup) continue;
        // Models are compared by state group pointer. The size test comes first and keeps the
        // index in range. Entries are packed: with no left model, the right one is compared with
        // and stored at index 0.
        if (k >= m_models.size() || m_models[k].stateGroup != m->stateGroup) m_changed = true;
        present[k++] = m;
    }
    // A model no longer reported: its state group may be gone already.
    if (k != m_models.size()) m_changed = true;
    // The flag may also still be set from an earlier update that CacheDrawItems has not consumed;
    // the copies are then refreshed as well.
    if (!m_changed) return;
    m_models.resize(k);
    for (u32 i = 0; i < k; ++i) m_models[i] = *present[i];
}

// Frees the items but keeps the stage vectors, so m_cache does not change its size here.
void VrModelRenderer::ClearCache() {
    for (rde::vector<const gx::DrawItem*>& stage : m_cache) {
        for (const gx::DrawItem* item : stage) AlignedFree(const_cast<gx::DrawItem*>(item));
        stage.clear();
    }
}

// Rebuilds the items of all stages as soon as one stage is dirty or the models changed. Otherwise
// the cached items stay in use.
void VrModelRenderer::CacheDrawItems(gx::GpuDevice& device, const gx::PipelineStages& pipe, gx::StageMask dirty) {
    if (!m_changed && !dirty) return;
    ClearCache();
    m_changed = false;
    const u32 numStages = u32(pipe.stages.size());
    // Shifting a 64-bit value by 64 is undefined, so a full set of stages is handled apart. Five
    // stages give (1 << 5) - 1 = 31.
    const gx::StageMask all = numStages >= 64 ? ~gx::StageMask(0) : (gx::StageMask(1) << numStages) - 1;
    tqAssertMsg(pipe.stageMask == all, "pipe.stageMask == StageMask((1U<<pipe.stages.size())-1)");
    m_cache.resize(numStages);
    gx::StageMask stageMask = 0;
    if (m_stateGroup && !m_models.empty()) {
        gx::DrawItemWriter writer;
        writer.Begin(device, m_writerStorage);
        for (u32 i = 0; i < numStages; ++i) {
            const gx::PipelineStages::Stage& stage = pipe.stages[i];
            // Skips stages whose shader pass the technique lacks: pass 3 needs bit 3, so a mask of
            // 8 passes and a mask of 4 does not.
            if (!((m_layerMask >> (stage.shaderPassIdx % 32)) & 1) || !stage.pass) continue;
            stageMask |= gx::StageMask(1) << i;
            writer.BeginPass(*stage.pass);
            for (const VrModel& model : m_models) {
                const gx::StateGroup* groups[2] = {model.stateGroup, m_stateGroup};
                if (gx::DrawItem* item = writer.Add("VrModel", model.draw, 2, groups)) m_cache[i].push_back(item);
            }
            writer.EndPass();
        }
        m_writerStorage = writer.End();
    }
    // Stays 0 without a state group or models, so Collect then finds no stage to fill.
    m_stageMask = stageMask;
}

u32 VrModelRenderer::Collect(gx::SceneQueues& queues, const gx::BoundsVisibility&, const gx::PipelineStages& pipe,
                             gx::StageMask filter, void*) {
    if (m_models.empty()) return 0;
    if (!tqVerifyMsg(m_cache.size() == pipe.stages.size(), "m_cache.size() == pipe.stages.size()")) return 0;
    // Limits the walk to stages that have cached items, that the caller asked for and that the
    // pipeline contains.
    const gx::StageMask stages = m_stageMask & filter & pipe.stageMask;
    u32 added = 0;
    for (u32 c = 0; c < queues.numCameras; ++c) {
        const gx::SceneQueues::CameraStages& camera = queues.cameras[c];
        for (gx::StageMask left = stages; left; left &= left - 1) {
            const gx::StageIndex g = gx::StageIndex(__builtin_ctzll(left));
            // A stage the camera does not render has no queue of its own.
            rde::vector<gx::DrawItemKey>* queue = camera.Queue(g);
            if (!queue) continue;
            const rde::vector<const gx::DrawItem*>& items = m_cache[g];
            // CacheDrawItems leaves out an item the writer did not return. Such a stage has fewer
            // items than models and is skipped as a whole.
            if (!tqVerifyMsg(items.size() == m_models.size(), "m_cache[stageIdx].size() == m_models.size()")) continue;
            for (const gx::DrawItem* item : items) queue->push_back({gx::DrawItemSortKey(*item), item});
            added += u32(items.size());
        }
    }
    return added;
}

// Fills in just the stage mask and leaves the other members value-initialised; Collect ignores the
// visibility it is given.
gx::BoundsCollection VrModelRenderer::Bounds() {
    gx::BoundsCollection bounds{};
    bounds.stageMask = m_stageMask;
    return bounds;
}

}  // namespace tavik
