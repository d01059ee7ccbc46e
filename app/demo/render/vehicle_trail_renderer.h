#pragma once
// Draws the frame's vehicle trails as a scene layer: all trails share one
// vertex and one index buffer, rewritten whole every frame, with one indexed
// draw per trail and a 16-byte colour constant buffer per trail slot. Not
// culled; no nodes.
//
// Threads: UpdateBuffers, CacheDrawItems and Collect run in the render task
// and take the trail lock, helping the pool while they wait.
#include "render/draw_item_arena.h"
#include "vehicle/vehicle_trail.h"
#include "tavik/core/array.h"
#include "tavik/core/owner.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/rde/vector.h"

namespace tavik {

class VehicleTrailRenderer final : public gx::DrawLayer {
public:
    static constexpr u32 kVertexStride = sizeof(VehicleTrail::Vertex);
    static constexpr u32 kVerticesPerSlot = 128;
    static constexpr u32 kIndicesPerSlot = 384;
    static constexpr u32 kVertexBytesPerSlot = kVerticesPerSlot * kVertexStride;  // 3584
    static constexpr u32 kIndexBytesPerSlot = kIndicesPerSlot * 2;                // 768
    static constexpr u32 kColourBytes = 16;
    static constexpr u32 kColourSlot = 3;
    // GPU read and frequent CPU writes.
    static constexpr u32 kUsage = 196;
    // Arena bytes per trail slot and stage: one compiled item, its states
    // flattened, with slack.
    static constexpr u32 kItemBytes = 512;
    static constexpr u32 kArenaStages = 4;
    static constexpr const char* kTexture = "rgba=hud_effect_tyre_print.png.rgba.tex";

    // One slot per vehicle the scene may show: the larger of its configured
    // vehicle count and its active players, at most the vehicle table's
    // row capacity.
    VehicleTrailRenderer(u32 vehicleCount, u32 activePlayers, u32 rowCapacity);
    ~VehicleTrailRenderer() override;

    // Once, with the id DrawItemScene::AllocLayer gave.
    void SetLayerId(u32 layerId);
    // Buffers, colour constant buffers and state groups; m_shaderPack must
    // hold the loaded "pipeline.fxp" and m_texture the tyre print. Nothing
    // without trail slots or without technique "trails".
    void Initialize(Scope& scope, gx::GpuDevice& device, ConstantBufferId cameraConstants);
    // Releases the buffers, the constant buffers and the cached items.
    void DisposeGraphics(gx::GpuDevice& device);
    // Once per rendered frame, before the scene's items are cached: the
    // first trail-count trails of the frame become the draws.
    void UpdateBuffers(gx::GpuContext& context, ArrayView<const VehicleTrail* const> trails, double time);

    void CacheDrawItems(gx::GpuDevice& device, const gx::PipelineStages& pipe, gx::StageMask dirty) override;
    u32 Collect(gx::SceneQueues& queues, const gx::BoundsVisibility& visibility, const gx::PipelineStages& pipe,
                gx::StageMask filter, void* perLayerOut) override;
    gx::BoundsCollection Bounds() override;
    u32 Id() const override { return m_id; }

    u32 TrailCount() const { return m_trailCount; }

    u32 m_id = 0;
    gx::ShaderPackAsset m_shaderPack;
    TextureAsset m_texture;
    const gx::StateGroup** m_stateGroups = nullptr;  // per slot; null until initialised
    u32 m_trailCount = 0;
    OwnId<ConstantBufferId>* m_constantBuffers = nullptr;  // per slot
    OwnId<BufferId> m_vertexBuffer;
    OwnId<BufferId> m_indexBuffer;
    u32 m_techniqueStageMask = 0;  // shader passes of the technique
    rde::vector<gx::DrawDesc> m_draws;
    bool m_buffersWritten = false;
    bool m_softAlpha = false;
    rde::vector<rde::vector<const gx::DrawItem*>> m_cache;  // per pipeline stage, one per draw
    DrawItemArena m_items;
    gx::StageMask m_stageBits = 0;
};

}  // namespace tavik
