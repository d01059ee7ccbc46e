#pragma once
// Draws the player's hand controllers with the models the VR runtime
// supplies: a scene layer of at most two models, drawn with the technique
// "flat_shaded" of "material.fxp" in every stage whose layer the technique
// draws in, for every camera. No nodes, no culling, no per-frame data.
//
// Threads: the render thread only. The runtime's models must stay valid
// while the cached items refer to their state groups.
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/rde/vector.h"
#include "tavik/vr/vr_system.h"

namespace tavik {

class VrModelRenderer final : public gx::DrawLayer {
public:
    VrModelRenderer() = default;
    ~VrModelRenderer() override;

    // m_shaderPack must hold the loaded "material.fxp".
    void Initialize(Scope& scope, gx::GpuDevice& device, ConstantBufferId cb);
    // Once, with the id DrawItemScene::AllocLayer gave.
    void SetLayerId(u32 layerId);
    // The runtime's left and right models, either may be null.
    void UpdateModels(const VrModel* left, const VrModel* right);
    // Frees every cached item (when graphics are disposed).
    void ClearCache();

    // Rebuilds when the models changed or any stage is dirty.
    void CacheDrawItems(gx::GpuDevice& device, const gx::PipelineStages& pipe, gx::StageMask dirty) override;
    u32 Collect(gx::SceneQueues& queues, const gx::BoundsVisibility& visibility, const gx::PipelineStages& pipe,
                gx::StageMask filter, void* perLayerOut) override;
    gx::BoundsCollection Bounds() override;
    u32 Id() const override { return m_id; }

    gx::ShaderPackAsset m_shaderPack;
    const gx::StateGroup* m_stateGroup = nullptr;
    u32 m_id = 0;
    u32 m_layerMask = 0;  // pipeline layers the technique draws in
    rde::vector<VrModel> m_models;
    bool m_changed = false;
    rde::vector<rde::vector<const gx::DrawItem*>> m_cache;  // per stage, one item per model
    gx::DrawItemSharedResources* m_writerStorage = nullptr;
    gx::StageMask m_stageMask = 0;
};

}  // namespace tavik
