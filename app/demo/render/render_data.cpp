/*
 * Owns the set-up and tear-down of what a scene draws besides its world: vehicles, track markers,
 * trails, menus and UI. Create decides which renderers exist, and the later steps test each
 * pointer instead of repeating that decision. Precache then requests their assets,
 * PrepareStaticAssets hands out layer ids and model initializers, InitializeGraphics makes GPU
 * resources from the loaded assets, and CreateScenes builds the model groups and registers the
 * layers. That order matters, since each step uses what earlier ones stored in the members.
 * DisposeGraphics unregisters the layers before it releases their resources.
 */
#include "render/render_data.h"

#include <bit>
#include <cstdio>

#include "config/game_scene_config.h"
#include "config/race_rules.h"
#include "scene/gameframedata.h"
#include "gameplay/billboard_quads.h"
#include "gameplay/area_of_effect_system.h"
#include "gameplay/player_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/vehicle_data.h"
#include "config/game_systems.h"
#include "hud/track_checkpoint_ui.h"
#include "menu/modal_icon.h"
#include "menu/rml_quad_3d.h"
#include "records/camera_data.h"
#include "render/dynamic_probes.h"
#include "render/game_render_pipe.h"
#include "render/hologram_material.h"
#include "render/menu_config.h"
#include "render/menu_renderer.h"
#include "render/primitive_ring_buffer.h"
#include "render/render_data_reflect.h"
#include "render/vehicle_trail_renderer.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/bind.h"
#include "tavik/core/profile.h"
#include "tavik/core/thread/atomic.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/model_group.h"
#include "tavik/gx/model_list.h"
#include "tavik/gx/pipeline.h"
#include "tavik/gx/shader_pack.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/gx/texture_name.h"
#include "tavik/rendering/pipeline_assets.h"
#include "tavik/rendering/vr_model_renderer.h"
#include "track/track.h"
#include "render/track_sector_barriers.h"
#include "track/track_checkpoint_models.h"
#include "render/track_sector_billboards.h"
#include "render/track_sector_pads.h"
#include "tavik/rendering/streaming_model_pool.h"
#include "tavik/ui/gui_asset_scope.h"
#include "tavik/ui/gui_device.h"
#include "tavik/ui/gui_renderer.h"

namespace tavik {

namespace {

// The float is kept as its bit pattern in an integer atomic, so a reader gets a whole old or a
// whole new value. 3.75 is stored as 0x40700000 and applies until SetHdrUiFactor is called.
constinit Atomic s_hdrUiFactorBits{std::bit_cast<int>(3.75f)};

// The gameplay's vehicle table holds at most this many rows.
constexpr u32 kRenderDataMaxTrailSlots = 320;
// The overlay and pad textures are requested in their DXT5 form.
constexpr TextureName kRenderDataOverlayCircle = GetTextureDxt5("ability_overlay_circle_01.tga");
constexpr TextureName kRenderDataOverlayHex = GetTextureDxt5("ability_overlay_hex_01.tga");
// The position is the pad kind: the same index selects the loaded asset, its texture id and its
// place in the "Pads" resource list, so a reordering here changes what the shader finds in each
// place.
constexpr TextureName kRenderDataPadTextures[TrackSectorPads::kKinds] = {
    GetTextureDxt5("su_charge.png"), GetTextureDxt5("su_discharge.png"), GetTextureDxt5("su_plasma.png")};

// Stands in for the game pipe while it has no passes yet (or none
// exists): a collection over it would declare stages without passes.
class RenderDataNoStagesPipeline final : public gx::Pipeline {
public:
    // With every mask empty, a collection over this pipeline has no stage to fill or rebuild.
    gx::StageMask InitStages(gx::PipelineStagesInitializer&) override { return 0; }
    gx::StageMask GetDirtyStages(ArrayView<const u32>) override { return 0; }
    gx::StageMask RenderedStages() override { return 0; }
    gx::StageMask StageSubset(int) override { return 0; }
};

}  // namespace

// Everything is allocated in scope, so the members are plain pointers that must not be used after
// it unwinds. Without a GPU device nothing is created.
void RenderData::Create(Scope& scope, GameSystems& systems, const GameSceneConfig& config, AssetScope* assets) {
    gx::GpuDevice* gpu = systems.m_gpuDevice.Get();
    if (!gpu) return;
    const RaceRules& rules = config.raceRules;
    m_trackSectorBarriers = scope.New<TrackSectorBarriers>(scope, systems.m_lua.Get());
    // The main menu has no track play, so the checkpoint, pad and trail objects stay null there,
    // and the later steps skip them.
    if (rules.winCondition != GameRules::MainMenu) {
        m_trackCheckpointUI = scope.New<TrackCheckpointUI>();
        m_trackCheckpointModels = scope.New<TrackCheckpointModels>();
        // Both rules must hold: pads as the upgrade type without sector capture still give false.
        const bool teamDisplay = rules.sectorCaptureAllowed && rules.sectorUpgradeType == SectorUpgradeType::Pads;
        m_trackSectorPads = scope.New<TrackSectorPads>(scope.New<HologramMaterialCollection>(), teamDisplay);
        m_vehiceTrailRenderer = scope.New<VehicleTrailRenderer>(rules.numRacers, config.CountActivePlayers(),
                                                                kRenderDataMaxTrailSlots);
    }
    if (gpu->GetCapabilities().featureLevel >= u32(gx::GpuFeatureLevel::Model5_0))
        m_dynamicProbes = scope.New<DynamicProbes>(scope);
    if (systems.m_hmd) m_vrModelRenderer = scope.New<VrModelRenderer>();
    m_loadingIcon = scope.New<ModalIcon>();
    // Created before the menu renderer, which receives this pointer and writes its quads through
    // it.
    m_primitives = scope.New<PrimitiveRingBuffer>();
    m_menuRenderer = scope.New<MenuRenderer>(m_primitives);
    if (systems.m_gui) {
        m_guiRenderer = scope.New<GuiRenderer>(scope, *systems.m_gui, *gpu);
        m_guiAssetScope = scope.New<GuiAssetScope>(scope, *systems.m_gui);
    }
    GameRenderPipe* pipe = systems.m_renderPipe.Get();
    // A pipe that exists but is not ready is treated like a missing one. The choice has to be made
    // here because the collection and the draw-item scene below are built on it.
    if (pipe && pipe->IsReady())
        m_pipeline = pipe;
    else
        m_pipeline = scope.New<RenderDataNoStagesPipeline>();
    m_pipelines = scope.New<gx::PipelineCollection>(scope, m_pipeline);
    m_drawItemScene = scope.New<gx::DrawItemScene>(scope, *gpu, *m_pipelines);
    // The streaming pool needs an asset scope and a model factory; if either is missing the
    // pointer is left as it was. It also takes the draw-item scene, which therefore has to exist
    // by now.
    if (assets && systems.m_modelFactory) {
        // The groups are built on the window thread, which owns the device.
        const TaskSection thread = TaskSection::FromMask(systems.m_windowThread.WorkersUsed());
        m_streamingModelPool =
            scope.New<StreamingModelPool>(scope, thread, *m_drawItemScene, *assets, *systems.m_modelFactory);
    }
}

// Stores the requested assets in the objects Create made. A missing model or texture factory skips
// just the loads that need it, and shader packs come from the device's own pool.
void RenderData::Precache(GameSystems& systems, AssetScope& assets) {
    gx::GpuDevice* gpu = systems.m_gpuDevice.Get();
    if (!gpu) return;
    gx::ShaderPackPool& packs = gpu->GetShaderPackPool();
    if (m_menuRenderer) m_menuRenderer->Precache(*gpu, assets);
    ModelFactory* models = systems.m_modelFactory.Get();
    TextureFactory* textures = systems.m_textureFactory.Get();
    if (TrackCheckpointModels* upgrades = m_trackCheckpointModels; upgrades && models) {
        // One load per stage model; InitializeGraphics later adds the same asset once for each
        // sector and slot.
        for (u32 k = 0; k < TrackCheckpointModels::kStages; ++k)
            upgrades->m_models[k] = models->Load(AssetName(TrackCheckpointModels::kModelNames[k]), assets);
    }
    if (TrackSectorBarriers* barriers = m_trackSectorBarriers; barriers && textures) {
        barriers->m_overlayTextures[0] = textures->Load(assets, AssetName(kRenderDataOverlayCircle.text));
        barriers->m_overlayTextures[1] = textures->Load(assets, AssetName(kRenderDataOverlayHex.text));
    }
    if (TrackSectorPads* pads = m_trackSectorPads; pads && textures) {
        for (u32 k = 0; k < TrackSectorPads::kKinds; ++k)
            pads->m_textureAssets[k] = textures->Load(assets, AssetName(kRenderDataPadTextures[k].text));
    }
    if (ModalIcon* icon = m_loadingIcon) {
        // A script without a menu configuration names no icon: nothing to load.
        const MenuConfig config = systems.m_lua ? ReadMenuConfig(*systems.m_lua) : MenuConfig();
        // The icon's model stays unset if the configuration names none or there is no model
        // factory.
        if (NamesAsset(config.loadingIconGeo) && models) icon->m_model = models->Load(config.loadingIconGeo, assets);
        snprintf(icon->m_name, sizeof(icon->m_name), "%s", "Menu_Loading");
    }
    if (VehicleTrailRenderer* trails = m_vehiceTrailRenderer) {
        trails->m_shaderPack = packs.Load(assets, kPipelineEffectAsset);
        if (textures) trails->m_texture = textures->Load(assets, AssetName(VehicleTrailRenderer::kTexture));
    }
    if (DynamicProbes* probes = m_dynamicProbes) probes->m_shaders = packs.Load(assets, kPipelineEffectAsset);
    if (VrModelRenderer* vr = m_vrModelRenderer) vr->m_shaderPack = packs.Load(assets, kMaterialEffectAsset);
}

// Must run before the models are built from list, so that the initializers appended here can take
// part. The layer ids are also given here because PrimitiveRingBuffer accepts one non-zero id and
// refuses a second, which makes this a single call per object.
void RenderData::PrepareStaticAssets(GameSystems& systems, gx::ModelList& list, gx::DrawItemScene& scene) {
    tqPROFILE_ZONE("PrepareStaticAssets");
    if (GameRenderPipe* pipe = systems.m_renderPipe.Get()) pipe->AddOitMeshInitializer(list.m_meshInitializers);
    if (m_vehiceTrailRenderer) m_vehiceTrailRenderer->SetLayerId(scene.AllocLayer());
    if (m_vrModelRenderer) m_vrModelRenderer->SetLayerId(scene.AllocLayer());
    if (m_primitives) m_primitives->SetLayerId(scene.AllocLayer());
    if (m_trackCheckpointUI) list.m_nodeInitializers.Append(m_trackCheckpointUI->Initializer(), 0);
    if (m_trackCheckpointModels) list.m_nodeInitializers.Append(m_trackCheckpointModels->Initializer(), 0);
    // The barriers hook in twice, once per model node and once per mesh; the other track objects
    // here need just the node hook.
    if (TrackSectorBarriers* barriers = m_trackSectorBarriers) {
        list.m_nodeInitializers.Append(barriers->Initializer(), 0);
        list.m_meshInitializers.Append(barriers->GetMeshInitializer(), 0);
    }
    if (m_trackSectorPads) list.m_nodeInitializers.Append(m_trackSectorPads->NodeInitializer(), 0);
}

void RenderData::InitializeGraphics(Scope& scope, GameSystems& systems, gx::ModelList& vehicleModels) {
    gx::GpuDevice* gpu = systems.m_gpuDevice.Get();
    if (!gpu) return;
    // Each combination of sector, stage and slot gets its own instance. With 2 sectors, 3 stages
    // and 4 slots that would be 24 instances of 3 models. InstanceIndex fixes where each is
    // stored, so other code must look them up through it too.
    if (TrackCheckpointModels* upgrades = m_trackCheckpointModels) {
        for (u32 s = 0; s < TrackCheckpointModels::kSectors; ++s) {
            for (u32 k = 0; k < TrackCheckpointModels::kStages; ++k) {
                const gx::ModelAsset* model = upgrades->m_models[k].Get();
                // Precache must have loaded the stage models by now.
                tqAssertMsg(model, "model");
                for (u32 m = 0; m < TrackCheckpointModels::kSlots; ++m)
                    upgrades->m_instances[TrackCheckpointModels::InstanceIndex(s, k, m)] = vehicleModels.Add(model);
            }
        }
    }
    // The flag keeps a repeated call from creating a second resource list and losing the id of the
    // first. It is set only once the list exists, so a call that found no first texture can be
    // followed by another try.
    if (TrackSectorPads* pads = m_trackSectorPads; pads && !m_padsInitialised) {
        ResourceId ids[TrackSectorPads::kKinds];
        for (u32 k = 0; k < TrackSectorPads::kKinds; ++k) {
            pads->m_textures[k] = pads->m_textureAssets[k].Id();
            ids[k] = pads->m_textures[k];
        }
        // Without its first texture the list would hand the shader nothing.
        if (tqVerifyMsg(pads->m_textures[0] != TextureId(0), "textures[0] != TextureId(0)")) {
            pads->m_textureList = gpu->CreateResourceList({"Pads"}, TrackSectorPads::kKinds, TrackSectorPads::kKinds, ids);
            m_padsInitialised = true;
        }
    }
    // Guarded because PrimitiveRingBuffer refuses to be initialized while it already has its
    // rings.
    if (m_primitives && !m_primitivesInitialised) {
        m_primitives->Initialize(scope, *gpu);
        m_primitivesInitialised = true;
    }
    if (m_vehiceTrailRenderer) m_vehiceTrailRenderer->Initialize(scope, *gpu, systems.m_cb0);
    if (m_dynamicProbes) m_dynamicProbes->Initialize(scope, *gpu);
    if (m_vrModelRenderer) m_vrModelRenderer->Initialize(scope, *gpu, systems.m_cb0);
}

void RenderData::CreateScenes(Scope& scope, GameSystems& systems, gx::ModelList& vehicleModels,
                              gx::ModelList& uiModels) {
    // m_uiScene doubles as the mark that this has run. The draw-item scene and the pipeline
    // collection are tested too, as they are null when Create had no device.
    gx::GpuDevice* gpu = systems.m_gpuDevice.Get();
    // Once per scene: the layers' slots are taken after the first call.
    if (!gpu || !m_drawItemScene || !m_pipelines || m_uiScene) return;
    const gx::PipelineStages* stages = &m_pipelines->Stages();
    m_vehicleModels = scope.New<gx::ModelGroup>(scope, "Vehicles", *gpu, vehicleModels, stages, 0u,
                                                    m_pipelines->CollectStageMask(0));
    // The UI models are a separate list, so they need the transparency initializer of their own,
    // added before their group is built.
    if (GameRenderPipe* pipe = systems.m_renderPipe.Get()) pipe->AddOitMeshInitializer(uiModels.m_meshInitializers);
    if (ModalIcon* icon = m_loadingIcon) {
        // A named local, because the call below passes its address as an array of one.
        const gx::MeshInitializer mesh = icon->MeshInit();
        icon->m_modelId = uiModels.Add(icon->m_model.Get(), icon->NodeInit(), {&mesh, 1});
    }
    m_uiScene = scope.New<gx::ModelGroup>(scope, "UI", *gpu, uiModels, stages, 2u, m_pipelines->CollectStageMask(1));

    // Null entries are skipped and the rest packed to the front in this order. In a main menu
    // without a headset the trail and VR layers are null, which leaves vehicles, UI and
    // primitives, plus the world group if it is set.
    gx::DrawLayer* candidates[6] = {m_vehicleModels, m_worldGroup, m_uiScene, m_vehiceTrailRenderer,
                                    m_vrModelRenderer, m_primitives};
    m_numSceneLayers = 0;
    for (gx::DrawLayer* layer : candidates)
        if (layer) m_sceneLayers[m_numSceneLayers++] = layer;
    // The packed array and its count are kept in members, as DisposeGraphics removes exactly these
    // layers again.
    if (m_numSceneLayers) m_drawItemScene->AddScenes(m_numSceneLayers, m_sceneLayers);
    // The cloud scene is built here unless the barriers already have one.
    if (m_trackSectorBarriers && !m_trackSectorBarriers->m_cloudScene) m_trackSectorBarriers->InitializeScene(scope, *gpu);
}

void RenderData::DisposeGraphics(gx::GpuDevice& device) {
    // The draw-item scene may go before the layers' scopes unwind: it must
    // hold none of them by then.
    for (u32 i = m_numSceneLayers; i-- > 0;) m_drawItemScene->RemoveScenes(1, &m_sceneLayers[i]);
    // A second call then finds no layer to remove. The loop above also never touches
    // m_drawItemScene when CreateScenes did not run, since the count is still zero.
    m_numSceneLayers = 0;
    if (m_vehicleModels) m_vehicleModels->DisposeGraphics(device);
    if (m_uiScene) m_uiScene->DisposeGraphics(device);
    if (m_guiRenderer) m_guiRenderer->DisposeGraphics(device);
    if (m_guiAssetScope) m_guiAssetScope->DisposeGraphics(device);
    if (m_dynamicProbes) m_dynamicProbes->DisposeGraphics(device);
    if (m_vehiceTrailRenderer) m_vehiceTrailRenderer->DisposeGraphics(device);
    if (m_vrModelRenderer) {
        // The cached draws go together with the state group they were built from.
        m_vrModelRenderer->ClearCache();
        m_vrModelRenderer->m_stateGroup = nullptr;
    }
    // The renderer releases its materials and its buffer; after it there is
    // nothing left to release.
    if (m_menuRenderer && m_menuRenderer->Quads().constantBuffer.Get().IsValid()) m_menuRenderer->DisposeGraphics(device);
    // The flag is tested rather than the pointer: the object exists from Create on, but its rings
    // only after InitializeGraphics, and its DisposeGraphics requires them. This comes after the
    // menu renderer, which draws through it.
    if (m_primitivesInitialised) m_primitives->DisposeGraphics(device);
    m_primitivesInitialised = false;
    if (m_trackSectorBarriers) m_trackSectorBarriers->DisposeGraphics(device);
    if (TrackSectorPads* pads = m_trackSectorPads) {
        // The list exists only if the flag is set, so an id that was never created is not
        // released. Clearing the id and the flag afterwards prevents a double release and lets
        // InitializeGraphics build the list anew.
        if (m_padsInitialised) device.ReleaseResourceList(pads->m_textureList);
        pads->m_textureList = ResourceListId();
        m_padsInitialised = false;
        if (pads->m_materials) pads->m_materials->DisposeGraphics(device);
    }
}

float GetHdrUiFactor() { return std::bit_cast<float>(int(s_hdrUiFactorBits)); }

// Stores the factor as given, without clamping; 1.0 is kept as 0x3F800000, and GetHdrUiFactor
// turns the bits back into the same float.
void SetHdrUiFactor(float factor) { s_hdrUiFactorBits = std::bit_cast<int>(factor); }

}  // namespace tavik

tqREGISTER_TYPE(tavik::RenderData);
