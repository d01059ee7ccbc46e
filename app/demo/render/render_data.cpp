#include "render/render_data.h"

#include <bit>

#include "loop/game_systems.h"
#include "render/menu_renderer.h"
#include "render/primitive_ring_buffer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/pipeline.h"
#include "tavik/rendering/streaming_model_pool.h"
#include "tavik/ui/gui_asset_scope.h"
#include "tavik/ui/gui_device.h"

namespace tavik {

namespace {

constinit Atomic s_hdrUiFactorBits{std::bit_cast<int>(3.75f)};

class RenderDataNoStagesPipeline final : public gx::Pipeline {
public:
    gx::StageMask InitStages(gx::PipelineStagesInitializer&) override { return 0; }
    gx::StageMask GetDirtyStages(ArrayView<const u32>) override { return 0; }
    gx::StageMask RenderedStages() override { return 0; }
    gx::StageMask StageSubset(int) override { return 0; }
};

}  // namespace

void RenderData::Create(Scope& scope, GameSystems& systems, const GameSceneConfig&, AssetScope* assets) {
    gx::GpuDevice* gpu = systems.m_gpuDevice.Get();
    if (!gpu) return;
    m_primitives = scope.New<PrimitiveRingBuffer>();
    m_menuRenderer = scope.New<MenuRenderer>(m_primitives);
    if (systems.m_gui) m_guiAssetScope = scope.New<GuiAssetScope>(*systems.m_gui);
    m_pipeline = scope.New<RenderDataNoStagesPipeline>();
    m_pipelines = scope.New<gx::PipelineCollection>(scope, m_pipeline);
    m_drawItemScene = scope.New<gx::DrawItemScene>(scope, *gpu, *m_pipelines);
    if (assets && systems.m_modelFactory) {
        // The groups are built on the window thread, which owns the device.
        const TaskSection thread = TaskSection::FromMask(systems.m_windowThread.WorkersUsed());
        m_streamingModelPool =
            scope.New<StreamingModelPool>(scope, thread, *m_drawItemScene, *assets, *systems.m_modelFactory);
    }
}

void RenderData::Precache(GameSystems& systems, AssetScope& assets) {
    gx::GpuDevice* gpu = systems.m_gpuDevice.Get();
    if (!gpu || !m_menuRenderer) return;
    m_menuRenderer->Precache(*gpu, assets);
}

void RenderData::PrepareStaticAssets(GameSystems&, gx::ModelList&, gx::DrawItemScene&) {}

void RenderData::InitializeGraphics(Scope& scope, GameSystems& systems, gx::ModelList&) {
    gx::GpuDevice* gpu = systems.m_gpuDevice.Get();
    if (!gpu || !m_primitives || m_primitivesInitialised) return;
    m_primitives->Initialize(scope, *gpu);
    m_primitivesInitialised = true;
}

void RenderData::CreateScenes(Scope&, GameSystems&, gx::ModelList&, gx::ModelList&) {}

void RenderData::DisposeGraphics(gx::GpuDevice& device) {
    // The renderer releases its materials and its buffer; after it there is
    // nothing left to release.
    if (m_menuRenderer && m_menuRenderer->Quads().constantBuffer.Get().IsValid()) m_menuRenderer->DisposeGraphics(device);
    if (m_primitivesInitialised) m_primitives->DisposeGraphics(device);
    m_primitivesInitialised = false;
}

void RenderData::Render(GameSystems&, GameFrameData&) {}

float GetHdrUiFactor() { return std::bit_cast<float>(int(s_hdrUiFactorBits)); }

void SetHdrUiFactor(float factor) { s_hdrUiFactorBits = std::bit_cast<int>(factor); }

}  // namespace tavik
