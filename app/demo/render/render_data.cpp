#include "render/render_data.h"

#include <bit>

#include "config/race_rules.h"
#include "game/gameframedata.h"
#include "game/ui/billboard_quads.h"
#include "gameplay/area_of_effect_system.h"
#include "gameplay/player_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/vehicle_data.h"
#include "loop/game_systems.h"
#include "menu/rml_quad_3d.h"
#include "render/camera_data.h"
#include "render/menu_renderer.h"
#include "render/primitive_ring_buffer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/model_list.h"
#include "tavik/gx/pipeline.h"
#include "track/track.h"
#include "track/track_sector_barriers.h"
#include "track/track_sector_billboards.h"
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
    m_trackSectorBarriers = scope.New<TrackSectorBarriers>(scope, systems.m_lua.Get());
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
    // The barriers' overlay textures are not requested: the sample content has
    // none, and each missing request is an error line on every load.
}

void RenderData::PrepareStaticAssets(GameSystems&, gx::ModelList& list, gx::DrawItemScene&) {
    if (TrackSectorBarriers* barriers = m_trackSectorBarriers) {
        list.m_nodeInitializers.Append(barriers->Initializer(), 0);
        list.m_meshInitializers.Append(barriers->GetMeshInitializer(), 0);
    }
}

void RenderData::InitializeGraphics(Scope& scope, GameSystems& systems, gx::ModelList&) {
    gx::GpuDevice* gpu = systems.m_gpuDevice.Get();
    if (!gpu || !m_primitives || m_primitivesInitialised) return;
    m_primitives->Initialize(scope, *gpu);
    m_primitivesInitialised = true;
}

void RenderData::CreateScenes(Scope& scope, GameSystems& systems, gx::ModelList&, gx::ModelList&) {
    gx::GpuDevice* gpu = systems.m_gpuDevice.Get();
    if (gpu && m_trackSectorBarriers && !m_trackSectorBarriers->m_cloudScene)
        m_trackSectorBarriers->InitializeScene(scope, *gpu);
}

void RenderData::DisposeGraphics(gx::GpuDevice& device) {
    // The renderer releases its materials and its buffer; after it there is
    // nothing left to release.
    if (m_menuRenderer && m_menuRenderer->Quads().constantBuffer.Get().IsValid()) m_menuRenderer->DisposeGraphics(device);
    if (m_primitivesInitialised) m_primitives->DisposeGraphics(device);
    m_primitivesInitialised = false;
    if (m_trackSectorBarriers) m_trackSectorBarriers->DisposeGraphics(device);
}

void RenderData::Render(GameSystems& systems, GameFrameData& frame) {
    gx::GpuDevice* gpu = systems.m_gpuDevice.Get();
    if (!gpu) return;
    const GameVisual& visual = frame.physicsTask.Read();
    gx::GpuContext* context = gpu->GetImmediateContext();
    if (!context || visual.cameraData.Empty()) return;
    UpdateTrackVisuals(*context, visual);
    DrawWorldBillboards(*context, visual);
}

u8 RenderData::ViewMaskOf(const GameVisual& visual, u32 k) {
    const u32 n = visual.cameraData.Size();
    u8 mask = n >= 8 ? 0 : u8(0xFFu << n);
    if (k >= n || !visual.players) return mask;
    const s32 player = visual.cameraData[k].player;
    for (const PlayerVisual::Viewport& v : visual.players->viewports) {
        if (s32(v.playerIndex) != player) continue;
        if (v.viewportIndex >= 0 && v.viewportIndex < 8) mask = u8(1u << v.viewportIndex);
        break;
    }
    return mask;
}

void RenderData::UpdateTrackVisuals(gx::GpuContext& context, const GameVisual& visual) {
    TrackSectorBarriers* barriers = m_trackSectorBarriers;
    if (!barriers) return;
    if (visual.sectorCellEnergies.IsLocked() || visual.areaOfEffect.IsLocked()) {
        const ArrayView<float> values = visual.sectorCellEnergies.IsLocked() ? visual.sectorCellEnergies.Get()
                                                                          : ArrayView<float>();
        const AreaOfEffectVisual* status = visual.areaOfEffect.IsLocked() ? visual.areaOfEffect.Get() : nullptr;
        const AreaOfEffectVisual none;
        ArrayView<const TrackModelPointCloudRange> ranges;
        if (m_track) ranges = {m_track->m_modelPointRanges.data(), u32(m_track->m_modelPointRanges.size())};
        barriers->UpdateScene(context, values, status ? *status : none, ranges);
    }
    const SectorData* sectors = visual.sectorData;
    if (!sectors || !sectors->sectorCaptureAllowed) return;
    const RaceRules* rules = visual.raceRules;
    const bool teamDisplay =
        rules && rules->sectorCaptureAllowed && rules->sectorUpgradeType == SectorUpgradeType::Pads;
    for (u32 v = 0; v < visual.cameraData.Size(); ++v)
        barriers->UpdateMaterials(context, visual.cameraData[v].team, sectors->ownerTeam, sectors->stages,
                                  sectors->barrierColours, sectors->trackColours, teamDisplay);
}

void RenderData::DrawWorldBillboards(gx::GpuContext& context, const GameVisual& visual) {
    MenuRenderer* menu = m_menuRenderer;
    if (!menu || !m_primitivesInitialised || !visual.players) return;
    bool any = visual.trackIconBillboards != nullptr;
    for (const TrackSectorBillboardsVisual* b : visual.m_trackSectorBillboardsVisual) any |= b != nullptr;
    if (!any) return;
    tqPROFILE_ZONE("WorldBillboards");
    m_primitives->BeginFrame(context);
    menu->Materials().BeginEdit(context);
    const u32 n = visual.cameraData.Size();
    for (const PlayerVisual::Viewport& viewport : visual.players->viewports) {
        const s32 k = viewport.viewportIndex;
        if (k >= s32(n)) break;
        if (k < 0) continue;
        const CameraData& view = visual.cameraData[u32(k)];
        if (k < 4) {
            if (const TrackSectorBillboardsVisual* sectors = visual.m_trackSectorBillboardsVisual[k]) {
                const u8 mask = ViewMaskOf(visual, u32(k));
                for (const ArrayView<RMLQuad3DQuad>& quads : sectors->quads) RMLQuad3D::UpdateScene(quads, *menu, mask);
            }
        }
        if (visual.trackIconBillboards) BillboardQuads::UpdateScene(*visual.trackIconBillboards, view, *menu);
    }
    menu->FlushMaterials(context);
    m_primitives->EndFrame(context);
}

float GetHdrUiFactor() { return std::bit_cast<float>(int(s_hdrUiFactorBits)); }

void SetHdrUiFactor(float factor) { s_hdrUiFactorBits = std::bit_cast<int>(factor); }

}  // namespace tavik
