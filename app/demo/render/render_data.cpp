#include "render/render_data.h"

#include <bit>

#include "loop/game_systems.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/pipeline.h"
#include "tavik/rendering/streaming_model_pool.h"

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

void RenderData::Precache(GameSystems&, AssetScope&) {}

void RenderData::PrepareStaticAssets(GameSystems&, gx::ModelList&, gx::DrawItemScene&) {}

void RenderData::InitializeGraphics(Scope&, GameSystems&, gx::ModelList&) {}

void RenderData::CreateScenes(Scope&, GameSystems&, gx::ModelList&, gx::ModelList&) {}

void RenderData::DisposeGraphics(gx::GpuDevice&) {}

void RenderData::Render(GameSystems&, GameFrameData&) {}

float GetHdrUiFactor() { return std::bit_cast<float>(int(s_hdrUiFactorBits)); }

void SetHdrUiFactor(float factor) { s_hdrUiFactorBits = std::bit_cast<int>(factor); }

}  // namespace tavik
