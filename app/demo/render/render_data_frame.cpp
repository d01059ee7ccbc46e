// The frame's render sequence: the visual and the HUD markup of one frame in,
// every view rendered through the game pipeline, then the overlays and the
// present. Runs on the window thread once per frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "config/race_rules.h"
#include "config/startup_options.h"
#include "scene/gameframedata.h"
#include "gameplay/billboard_quads.h"
#include "gameplay/area_of_effect_system.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/player_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/upgrades_system.h"
#include "gameplay/vehicle_data.h"
#include "hud/hud_manager.h"
#include "hud/pause_menu.h"
#include "hud/race_billboards.h"
#include "hud/results_menu.h"
#include "hud/vehicle_hud.h"
#include "records/frame_time.h"
#include "config/game_systems.h"
#include "menu/hub_menu.h"
#include "menu/modal_icon.h"
#include "menu/rml_quad_3d.h"
#include "records/camera_data.h"
#include "vehicle/cockpit_view_mask.h"
#include "render/dynamic_probes.h"
#include "render/flat_camera_stages.h"
#include "render/game_render_pipe.h"
#include "render/hologram_material.h"
#include "render/menu_renderer.h"
#include "render/primitive_ring_buffer.h"
#include "render/render_data.h"
#include "hud/track_checkpoint_ui.h"
#include "render/render_time.h"
#include "render/vehicle_mirrors.h"
#include "render/vehicle_trail_renderer.h"
#include "render/vehicle_viewpoint.h"
#include "records/game_scene_ui.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/math/frustum.h"
#include "tavik/core/profile.h"
#include "tavik/gx/dma_context.h"
#include "tavik/gx/draw_item_scene.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/gpu_marker.h"
#include "tavik/gx/model_group.h"
#include "tavik/gx/pipeline.h"
#include "tavik/gx/render_pass.h"
#include "tavik/imgui/imgui_dev_tools.h"
#include "tavik/imgui/imgui_renderer.h"
#include "tavik/rendering/debug_draw.h"
#include "tavik/rendering/material_change_list.h"
#include "tavik/rendering/vr_model_renderer.h"
#include "tavik/ui/gui_context.h"
#include "tavik/ui/gui_renderer.h"
#include "tavik/ui/markup_system.h"
#include "tavik/vr/vr_frame.h"
#include "tavik/vr/vr_system.h"
#include "track/track_checkpoint_models.h"
#include "render/track_sector_barriers.h"
#include "render/track_sector_billboards.h"
#include "track/starting_line.h"
#include "render/track_sector_pads.h"
#include "gameplay/heldinair.h"
#include "gameplay/lesson_module_hooks.h"
#include "vehicle/vehicle_export.h"

namespace tavik {

namespace {

// Process-wide rather than per RenderData. Render is the reader that matters: on a headset frame
// it takes the value 2 as a one-time request and writes 1 back.
constinit Atomic s_instructionalOverlay{1};
// UpdateMirrors compares this count with 10 to pick its opening speed, so writing 0 here makes the
// mirrors settle quickly again.
constinit Atomic s_mirrorUpdates{0};

constexpr u32 kMaxViews = RenderData::kMaxViews;

// A frame whose cameras are gone still holds the GUI export's lock; the next
// frame's export would wait on it forever.
void EndWithoutViews(GameFrameData& frame, GameVisual& visual) {
    // Used where a frame ends before its views are drawn: by SkipFrame and by the first two early
    // returns of Render. The second of these comes after RenderGui, which has then already
    // released the GUI lock, so this path relies on Release accepting a lock that is no longer
    // held.
    frame.markup.Consume().Abort();
    visual.gui.Release();
}

// A linear search in which the first match wins. Null means either that there are no players or
// that this player has no local viewport; SetViewMasks treats both alike.
const PlayerVisual::Viewport* ViewportOfPlayer(const PlayerVisual* players, s32 player) {
    if (!players) return nullptr;
    for (const PlayerVisual::Viewport& v : players->viewports)
        if (s32(v.playerIndex) == player) return &v;
    return nullptr;
}

// Gives the index of a view, or -1 when no view has that number. UpdateHuds searches with a player
// index, UpdateHudManager with a camera number, so the caller decides what the number means.
s32 FirstViewOfPlayer(ArrayView<const CameraData> views, s32 player) {
    for (u32 j = 0; j < views.Size(); ++j)
        if (views[j].player == player) return s32(j);
    return -1;
}

// The first entry keyed by vehicle index v (its key is v + 1).
template <class T>
const T* FirstOfVehicle(ArrayView<const T> entries, s32 v) {
    // For v = 2 this looks for key 3. UpdateHuds calls it before it has rejected negative vehicle
    // indices, so v = -1 searches for key 0 and yields null unless an entry holds that key.
    for (const T& e : entries)
        if (s32(e.vehicle) == v + 1) return &e;
    return nullptr;
}

// Clears colour only: depth and stencil keep what they hold.
void ClearTarget(Scope& scope, gx::GpuDevice& device, gx::GpuContext& context, const char* name, TextureId target,
                 bool depthAndStencil) {
    // An invalid target is a normal case, since the helpers that choose targets can return an
    // empty id. Leaving here avoids building a pass around it.
    if (!target.IsValid()) return;
    gx::RenderPassWriter writer;
    writer.Begin(device, scope);
    const gx::RenderPass* pass = writer.Create(name, 0, nullptr, target, TextureId());
    writer.End();
    if (!pass) return;
    gx::ClearSettings clear{};
    clear.colorMode = gx::ClearMode::Clear;
    // RenderHmdGui passes true, which clears depth and stencil along with the colour. Render
    // passes false before its views, which leaves both in Restore mode.
    clear.depthMode = depthAndStencil ? gx::ClearMode::Clear : gx::ClearMode::Restore;
    clear.stencilMode = depthAndStencil ? gx::ClearMode::Clear : gx::ClearMode::Restore;
    if (const gx::ClearCommand* command = gx::MakeClearCommand(scope, clear)) context.SubmitClear(*pass, *command);
}

TextureId FirstOutput(const GameRenderPipe& pipe) {
    // The pipe may have no targets; the empty id then goes on to the caller. RenderGui tests it
    // for validity before adding a context.
    return pipe.Targets().Size() ? pipe.Targets()[0] : TextureId();
}

// Sorts the lists of the stages that ask for it, each view with one scratch
// array sized to its longest list, and maps them by stage.
void SortAndMap(Scope& temp, const gx::SceneQueues& queues, const gx::PipelineStages& stages, FlatCameraStages* flat,
                u32 total) {
    // Bounded by both counts, because the queues may cover fewer cameras than there are views. A
    // view past them keeps its default-constructed stage lists.
    for (u32 v = 0; v < total && v < queues.numCameras; ++v) {
        tqPROFILE_ZONE("Sorting");
        const gx::SceneQueues::CameraStages& camera = queues.cameras[v];
        u32 longest = 0;
        // One scratch array serves every list of the view, so it needs the length of the longest
        // one. Lists of 3, 10 and 7 keys share a scratch of 10; if all are empty, nothing is
        // allocated.
        for (u32 i = 0; i < camera.numStages; ++i) longest = std::max(longest, u32(camera.queues[i].size()));
        gx::DrawItemKey* scratch = longest ? temp.Alloc<gx::DrawItemKey>(longest) : nullptr;
        gx::StageMask bits = camera.stageMask;
        // The queues are packed: queue i belongs to the i-th set bit of the stage mask. With mask
        // 0b10110, queues 0, 1 and 2 are stages 1, 2 and 4. The step clears the lowest set bit,
        // and testing bits first keeps zero away from __builtin_ctzll, where the result is
        // undefined.
        for (u32 i = 0; bits && i < camera.numStages; ++i, bits &= bits - 1) {
            const gx::StageIndex stage = gx::StageIndex(__builtin_ctzll(bits));
            rde::vector<gx::DrawItemKey>& list = camera.queues[i];
            // A skipped list stays in its collected order but still uses up its bit and its index,
            // because both advance in the loop's step. Moving that step into the body would pair
            // later queues with the wrong stages.
            if (stage >= stages.stages.size() || stages.stages[stage].sortMode == 0 || list.empty() || !scratch) continue;
            tqAssertMsg(list.size() <= longest, "count <= maxDrawCountPerGroup");
            gx::SortDrawItemKeys(list.data(), scratch, u32(list.size()));
        }
        // Mapping comes after the sorting and covers the whole camera, including the lists that
        // were left unsorted.
        gx::MapStageDrawLists(flat[v].stages, camera);
    }
}

TextureId HeadsetGuiTarget(const GameRenderPipe& pipe) {
    // RenderGui and RenderHmdGui both choose their texture here, so the GUI contexts are built for
    // the same texture that is later cleared, drawn over and given mips.
    return pipe.m_gui.IsValid() ? pipe.m_gui : FirstOutput(pipe);
}

}  // namespace

s32 GetInstructionalOverlayState() { return s_instructionalOverlay; }
void SetInstructionalOverlayState(s32 state) { s_instructionalOverlay = state; }
u32 GetMirrorUpdateCounter() { return u32(int(s_mirrorUpdates)); }
void SetMirrorUpdateCounter(u32 count) { s_mirrorUpdates = s32(count); }

RenderTime RenderData::AdvanceClock(float delta, u32 frame) {
    RenderTime t;
    // The old value is taken before the clock moves, so the pair spans the frame: from 10.0 with a
    // delta of 0.5 it is 10.0 and 10.5. With the comparison option the time is 0, while deltaTime
    // still carries the real delta.
    t.previousTime = m_visualTime;
    m_visualTime = GetStartupOptions().comparison ? 0.0 : m_visualTime + double(delta);
    t.time = m_visualTime;
    t.deltaTime = delta;
    t.frame = frame;
    return t;
}

s32 RenderData::SecondsToStart(double raceStartTime, double gameTime) {
    // Rounding up keeps a started second on display: 2.1 seconds left gives 3, exactly 2.0 gives
    // 2. Shortly after the start, -0.5 gives 0, and from one full second past it the result is
    // negative.
    const double left = std::ceil(raceStartTime - gameTime);
    // Outside the i32 range (or NaN) the cast would be undefined.
    if (!(left >= -2147483648.0 && left <= 2147483647.0)) return 0;
    return s32(left);
}

void RenderData::UpdateStartingLine(const GameVisual& visual) const {
    const PlayerVisual* players = visual.players.Get();
    if (!m_startLine || !players || !m_worldGroup) return;
    // Without race rules the line is given 0 laps instead of being skipped, so its lights still
    // follow the countdown.
    m_startLine->UpdateScene(SecondsToStart(visual.raceStartTime, visual.visualTime.time), visual.checkpoints,
                             visual.raceRules ? visual.raceRules->numLaps : 0u, *players, *m_worldGroup);
}

void RenderData::SetViewMasks(ArrayView<CameraData> views, u32 numCameras, const PlayerVisual* players) {
    // 0xFF << N and 1 << k are undefined from 32 on; from 8 the byte is 0.
    const u8 absent = numCameras >= 8 ? 0 : u8(0xFFu << numCameras);
    // Every view first gets the absent mask, and the second loop overwrites it where a viewport is
    // found. With two cameras the absent mask is 0xFC, and the view of the player on camera 1 ends
    // up with 0x02. The vehicle update and the scene cameras read these masks, so they must be set
    // before either.
    for (CameraData& view : views) view.viewMask = absent;
    for (CameraData& view : views) {
        const PlayerVisual::Viewport* v = ViewportOfPlayer(players, view.player);
        if (!v || v->viewportIndex < 0) continue;
        view.viewMask = v->viewportIndex >= 8 ? 0 : u8(1u << v->viewportIndex);
    }
}

void RenderData::UpdateScene(gx::GpuContext& context, gx::ModelGroup* vehicles, gx::ModelGroup* world,
                             const GameVisual& visual) {
    tqPROFILE_ZONE("RenderData_UpdateScene");
    // The track objects need both sector data and the world group; the checkpoint models also need
    // the vehicle group, since their instances live there.
    if (const SectorData* sectors = visual.sectorData; sectors && world) {
        if (m_trackCheckpointModels && vehicles) m_trackCheckpointModels->UpdateScene(context, *vehicles, *world, *sectors);
        if (m_trackSectorPads) m_trackSectorPads->UpdateScene(*world, *sectors);
        if (m_trackCheckpointUI) m_trackCheckpointUI->UpdateScene(*world, *sectors);
    }
    tqPROFILE_ZONE("nodeMovements");
    // Outside the sector condition, so movements apply in a scene without sectors too. They run in
    // list order, which means the last of several requests for one node is the one applied last.
    for (const NodeMovementRequest& r : visual.nodeMovements)
        if (r.group) r.group->SetNodeLocal(gx::NodeId(r.node), r.local);
}

bool RenderData::RenderGui(GameSystems& systems, gx::GpuDevice& device, gx::GpuContext& context, GameRenderPipe& pipe,
                           GameVisual& visual) {
    // Without a locked export there is nothing to read or release, and the false result keeps the
    // later UI stages from submitting screen groups.
    if (!visual.gui.IsLocked()) return false;
    tqPROFILE_ZONE("Gui");
    GuiRenderer* gui = m_guiRenderer;
    bool screenTargets = false;
    if (gui) {
        const GuiData& data = visual.gui.Get();
        gui->Reset();
        // Group 0 holds the offscreen contexts, group 1 the screen GUIs without a camera, and
        // group c + 2 the GUI of camera c. Render and RenderHmdGui submit by the same numbers, so
        // a change to the layout has to be made in all three.
        gui->EnsureDrawGroups(2);
        for (const GuiTarget& t : data.drawRecords)
            if (t.context) gui->AddContext(0, device, *t.context, t.texture, t.viewport, t.clear, t.antiAliasing);
        const ArrayView<CameraData> cameras = visual.cameraData;
        for (u32 i = 0; i < data.targets.Size(); ++i) {
            const GuiScreenTarget& t = data.targets[i];
            // A camera past the frame's views has no UI stage to draw it in.
            if (!t.context || t.camera >= s32(kMaxViews)) continue;
            // Camera 0 lands in group 2 and camera 3 in group 5. The groups are grown on demand,
            // so a gap between camera numbers leaves an empty group.
            const u32 group = t.camera < 0 ? 1u : u32(t.camera) + 2u;
            gui->EnsureDrawGroups(group + 1);
            // A camera number can be inside the view limit and still past this frame's cameras.
            // Such a target is added without a viewport instead of reading beyond the array.
            const CameraData* camera = t.camera >= 0 && u32(t.camera) < cameras.Size() ? &cameras[u32(t.camera)] : nullptr;
            const gx::RenderPassViewport* viewport = camera && camera->hasViewport ? &camera->viewport : nullptr;
            // With a headset, the first target and those without a camera go to the headset's GUI
            // texture; the others go to the first output. Without a headset everything goes to the
            // first output.
            const TextureId target = (i == 0 || t.camera < 0) && systems.m_hmd ? HeadsetGuiTarget(pipe) : FirstOutput(pipe);
            if (!target.IsValid()) continue;
            gui->AddContext(group, device, *t.context, target, viewport, nullptr, t.draw);
            // Set only once a context was really added, so a frame whose targets were all skipped
            // reports no screen GUI.
            screenTargets = true;
        }
        gui->BuildDrawables(device);
    }
    // Released here, not at the end of the frame: the next frame's export
    // takes the same lock.
    visual.gui.Release();
    // Tested after the release, so the lock is given back even when there is no renderer to use
    // the data.
    if (!gui) return false;
    // The vertices have to be on the GPU side before any group is submitted. Group 0 goes out now
    // because the views may show its textures; the screen groups wait until their view's image
    // exists.
    gui->StreamVertexData(context);
    gui->SubmitDrawGroup(0, context);
    return screenTargets;
}

void RenderData::UpdateVehicles(Scope& scope, gx::GpuContext& context, TextureId target, const VehicleVisuals& vehicles,
                                const GameVisual& visual, ArrayView<CameraData> views,
                                Vector<VehicleViewpoint>& viewpoints) {
    tqPROFILE_ZONE("VehicleUpdateScene");
    // Sized by the number of views, and the loop below checks the capacity before each push, so
    // these vectors do not grow past what was reserved from the scope.
    Vector<CockpitViewMask> cockpits(scope, views.Size());
    if (const PlayerVisual* players = visual.players.Get()) {
        for (const PlayerVisual::Viewport& p : players->viewports) {
            const u32 k = u32(p.viewportIndex);
            // The cast turns a negative camera number into a huge one, so a single comparison
            // rejects both ends. The upper limit on the vehicle index protects the 16-bit id,
            // which is the index plus 1: 65534 becomes 65535, but 65535 would wrap to 0.
            if (k >= views.Size() || !views[k].inside || p.vehicleIndex < 0 || p.vehicleIndex >= 0xFFFF) continue;
            const CameraData& view = views[k];
            const GameVehicleId id(u16(p.vehicleIndex + 1));
            // Viewports sharing a camera would run past N entries.
            if (viewpoints.Size() < viewpoints.Capacity())
                viewpoints.PushBack(VehicleViewpoint{id, view.world.rows[3], view.viewMask, view.viewMode == 0});
            // Modes 0 and 2 both get a cockpit mask, while the viewpoint's flag above is set for
            // mode 0 alone.
            if ((view.viewMode == 0 || view.viewMode == 2) && cockpits.Size() < cockpits.Capacity())
                cockpits.PushBack(CockpitViewMask{id, view.viewMask});
        }
    }
    tqPROFILE_ZONE("GameVehicleSystem");
    // The trails' buffers, then each car's models.
    if (VehicleTrailRenderer* trails = m_vehiceTrailRenderer)
        trails->UpdateBuffers(context, vehicles.trails, visual.visualTime.time);
    // Runs after the loop because it takes both lists complete. They are passed as views of memory
    // from the caller's scope, and the probes may be null.
    UpdateVehicleModelScenes(context, target, vehicles, visual.visualTime.time, visual.visualDt,
                             ArrayView<const VehicleViewpoint>(viewpoints.Begin(), viewpoints.Size()), m_dynamicProbes,
                             ArrayView<const CockpitViewMask>(cockpits.Begin(), cockpits.Size()));
}

void RenderData::UpdateHuds(gx::GpuContext& context, const GameVisual& visual, ArrayView<CameraData> views,
                            ArrayView<const VehicleData> records, const GameSceneUi& ui, const RenderTime& time) {
    const PlayerVisual* players = visual.players.Get();
    if (!players) return;
    tqPROFILE_ZONE("HUD");
    for (u32 i = 0; i < players->viewports.Size(); ++i) {
        const PlayerVisual::Viewport& p = players->viewports[i];
        const s32 v = p.vehicleIndex;
        // The record has four slots; viewports past them have no HUD.
        VehicleHuds* huds = i < GameSceneUi::kMaxLocalPlayers ? ui.m_vehicleHud[i] : nullptr;
        if (const HudAbilities* a = FirstOfVehicle(ArrayView<const HudAbilities>(visual.hudAbilities), v)) {
            if (huds) {
                TextureId textures[HudAbilities::kSlots];
                for (u32 k = 0; k < HudAbilities::kSlots; ++k) textures[k] = TextureId(a->iconTextures[k]);
                huds->SetAbilities(ArrayView<const TextureId>(textures, HudAbilities::kSlots));
            }
            // Outside the test for huds, so the HUD manager gets the abilities even for a viewport
            // with no vehicle HUD. It is indexed by camera number, whereas the vehicle HUDs go by
            // the viewport's place in the list.
            if (p.viewportIndex >= 0 && ui.m_hudManager) ui.m_hudManager->SetHudAbilities(u32(p.viewportIndex), *a);
        }
        if (!huds) continue;
        if (const SetHudConfig* c = FirstOfVehicle(ArrayView<const SetHudConfig>(visual.hudConfigs), v))
            if (c->config) huds->AcquireStreamingAssets(*c->config, m_streamingModelPool);
        // Comes before the checks below, so it also runs for a viewport whose vehicle is missing,
        // inactive or hidden.
        huds->UpdateSceneHidden(m_streamingModelPool);
        const ArrayView<const CameraData> seen(views.Begin(), views.Size());
        if (FirstViewOfPlayer(seen, s32(p.playerIndex)) < 0 || v < 0 || u32(v) >= records.Size()) continue;
        const VehicleData& record = records[u32(v)];
        if (!record.activeVisual || record.hideVisuals || i >= views.Size()) continue;
        const bool finished = u32(v) < visual.checkpoints.Size() && visual.checkpoints[u32(v)].finished;
        // True once this vehicle has finished or the race has a finish time. Without any
        // checkpoint records it stays false, whatever the finish time says. With two records,
        // vehicle 3 has no finished flag of its own, so only the finish time counts for it.
        const bool raceOver = visual.checkpoints.Size() && (finished || visual.raceFinishTime != 0.0);
        const TutorialModuleVisual* tutorial =
            p.playerIndex < visual.tutorialVisuals.Size() ? visual.tutorialVisuals[p.playerIndex] : nullptr;
        const CameraData& view = views[i];
        // Which HUD is drawn depends on the view mode and on whether the camera is inside; a null
        // choice means that nothing is drawn for this viewport.
        if (VehicleHud* hud = huds->Select(view.viewMode, view.inside))
            hud->UpdateScene(context, m_drawItemScene, m_streamingModelPool, time, visual, u32(v), view.world,
                             view.hudFactor, records.Size(), raceOver, tutorial);
    }
}

void RenderData::UpdateHudManager(const GameVisual& visual, ArrayView<CameraData> views, const GameSceneUi& ui) {
    HudManager* hud = ui.m_hudManager;
    const HudManagerVisual* widgets = visual.hudManager;
    const PlayerVisual* players = visual.players.Get();
    if (!hud || !widgets || !players) return;
    // A finish time of exactly 0 stands for a race still going on, the same convention UpdateHuds
    // uses.
    const bool raceLive = visual.raceStarted && visual.raceFinishTime == 0.0;
    tqPROFILE_ZONE("HudManager_RenderGraphics");
    const ArrayView<const CameraData> seen(views.Begin(), views.Size());
    for (u32 i = 0; i < players->viewports.Size() && i < HudManager::kMaxLocalControllers; ++i) {
        const PlayerVisual::Viewport& p = players->viewports[i];
        const s32 k = p.viewportIndex;
        const s32 v = p.vehicleIndex;
        if (k < 0 || k > 4 || v < 0 || !hud->HasHud(i)) continue;
        // Matched by camera number, as the views' players are numbered.
        const s32 j = FirstViewOfPlayer(seen, k);
        if (j < 0) continue;
        const CameraData& view = views[u32(j)];
        // Popups are updated before the race test, so they also appear before the start and after
        // the finish.
        if (Popups* popups = hud->m_popups[i].Get()) popups->UpdateScene(view, m_menuRenderer, widgets->popups[i]);
        // A vehicle without a checkpoint record shows neither.
        const bool shown = raceLive && u32(v) < visual.checkpoints.Size() && !visual.checkpoints[u32(v)].finished;
        // For a race with two records, vehicle 1 passes until it is marked finished, while vehicle
        // 2 does not pass at all. Only the notifications and the reset widget depend on this; the
        // selection menus below do not.
        if (shown) {
            if (Notifications* n = hud->m_notifications[i].Get()) n->UpdateScene(view, visual, m_menuRenderer);
            if (hud->HasResetHud(i)) hud->m_resetHud[i].UpdateScene(widgets->resetHud[i], view, m_menuRenderer);
        }
        HudManager::TeamSelect& team = hud->m_teamSelect[i];
        // Needs the HUD, this frame's data and the visible flag together. The vehicle selection
        // below has no such flag and is updated whenever its data is present.
        if (hud->HasTeamSelect(i) && widgets->teamSelect[i] && team.visible)
            team.quad.UpdateScene(widgets->teamSelect[i]->draw, view, m_menuRenderer);
        if (hud->HasVehicleSelect(i) && widgets->vehicleSelect[i])
            hud->m_vehicleSelect[i].UpdateScene(*widgets->vehicleSelect[i], view, m_menuRenderer);
    }
}

void RenderData::UpdateMenus(Scope& scope, gx::GpuContext& context, const GameVisual& visual,
                             ArrayView<CameraData> views, const GameSceneUi& ui, const FrameTime& timer,
                             const RenderTime& time) {
    // The menus write to the first view without further checks, so an empty list has to be turned
    // away here.
    if (!views.Size()) return;
    if (ui.m_hubMenu && visual.hubMenu) {
        ui.m_hubMenu->UpdateScene(scope, context, *visual.hubMenu, views[0], m_vehicleModels, m_menuRenderer, time,
                                  m_streamingModelPool);
        // Tone scales are multiplied, never assigned, so the dimming of several menus adds up: a
        // hub factor of 0.5 and a pause factor of 0.5 leave 0.25.
        views[0].toneScale *= ui.m_hubMenu->GetFullscreenMenuCameraScale();
    }
    const PlayerVisual* players = visual.players.Get();
    if (ui.m_pauseMenu) {
        // Called with a null visual as well, which is how the view learns that the pause menu is
        // not open. Only the darkening below needs the data.
        ui.m_pauseMenu->m_view->UpdateScene(context, visual.pauseMenu, views[0], m_uiScene, timer, m_menuRenderer);
        // The open pause menu darkens every viewport's view.
        if (visual.pauseMenu && players)
            for (u32 j = 0; j < players->viewports.Size() && j < views.Size(); ++j)
                views[j].toneScale *= visual.pauseMenu->exposureScale;
    }
}

void RenderData::UpdateOverlays(Scope& scope, gx::GpuContext& context, const GameVisual& visual,
                                ArrayView<CameraData> views, const GameSceneUi& ui, const RenderTime& time,
                                bool screenshot) {
    const PlayerVisual* players = visual.players.Get();
    if (!players) return;
    const u32 n = views.Size();
    for (const PlayerVisual::Viewport& p : players->viewports) {
        const s32 k = p.viewportIndex;
        // A camera at or past the view count ends the loop, while a negative one skips just its
        // own viewport. With two views and cameras 0, -1, 1 and 2, the loop handles 0 and 1 and
        // stops at 2.
        if (k >= s32(n)) break;
        if (k < 0) continue;
        CameraData& view = views[u32(k)];
        // Screenshot mode leaves out the name billboards and the track icons further down; the
        // results menu and the sector billboards stay.
        if (!screenshot && ui.m_playerNameBillboards && visual.playerNameBillboards)
            ui.m_playerNameBillboards->UpdateScene(scope, context, *visual.playerNameBillboards, view, m_menuRenderer,
                                                   time, s32(p.playerIndex));
        // The results and sector billboard arrays are read for cameras 0 to 3 only; a later camera
        // still gets names and track icons.
        if (k < 4) {
            const ResultsMenuVisual* results = visual.resultsMenu[k];
            // The menu is updated even when its results are null, so it can react to their
            // absence. The dimming below multiplies into whatever scale the pause menu has already
            // left.
            if (ResultsMenu* menu = ui.m_resultsMenu[k]) menu->m_view.UpdateScene(context, results, view, m_uiScene);
            // The scene behind the results is dimmed.
            if (results && !results->fullBrightness) view.toneScale *= 0.05f;
            const TrackSectorBillboardsVisual* sectors = visual.m_trackSectorBillboardsVisual[k];
            if (ui.m_trackSectorBillboards[k] && sectors && m_menuRenderer)
                for (const ArrayView<RMLQuad3DQuad>& quads : sectors->quads)
                    RMLQuad3D::UpdateScene(quads, *m_menuRenderer, view.viewMask);
        }
        if (!screenshot && visual.trackIconBillboards && m_menuRenderer)
            BillboardQuads::UpdateScene(*visual.trackIconBillboards, view, *m_menuRenderer);
    }
    // One icon for the whole frame, tied to view 0. It is outside the loop, but the early return
    // above still leaves it untouched when there are no players.
    if (m_loadingIcon && m_uiScene && n)
        m_loadingIcon->UpdateScene(context, visual.transitionPending, views[0], *m_uiScene);
}

void RenderData::UpdateTutorials(gx::GpuContext& context, TextureId target, const GameVisual& visual,
                                 const CameraData& view0, ArrayView<const Ptr<LessonModuleHooks>> tutorials,
                                 const RenderTime& time) {
    if (visual.tutorialDrawingOff) return;
    // Empty entries and modules without this feature are passed over. All ghosts are updated
    // against the first view, whichever slot their module belongs to.
    for (const Ptr<LessonModuleHooks>& module : tutorials)
        if (HeldInAir* held = module ? module->GetHeldInAir() : nullptr)
            held->UpdateGhostScene(context, target, time.time, time.deltaTime, view0.world, view0.GetPosition());
}

void RenderData::UpdateMirrors(const GameVisual& visual, const CameraData& view0, const VehicleData& vehicle0,
                               ArrayView<const Ptr<LessonModuleHooks>> tutorials, bool recentre) {
    VehicleMirrors& mirrors = *m_playerVehicleMirrors;
    const TVec4<float> eye = view0.GetPosition();
    // The eye is brought into the vehicle's own space by the inverse body transform, so the mirror
    // update depends on where the viewer sits in the car and not on where the car is on the track.
    const TVec4<float> viewer = TransformVec4(InverseMat4(vehicle0.bodyTransform), eye);
    // Resetting comes before the count is read below, so the very update that follows a re-centre
    // or reset already runs at the fast rate.
    if (recentre || vehicle0.resetCut) SetMirrorUpdateCounter(0);
    // Switching mirrors off stops only their adjustment; their nodes still follow the vehicle at
    // the end of the method.
    if (!visual.mirrorsOff) {
        float factor = 1.0f;
        bool run = true;
        const LessonModuleHooks* module = tutorials.Size() ? tutorials[0].Get() : nullptr;
        if (module && !recentre) {
            // The module's clock stands in for its activity's until activities keep their own.
            const double ran = module->GetActivityClock();
            const bool running = module->IsCurrentActivityRunning() && !module->IsFinished();
            // Only the first module can hold the update back, and not on a re-centring frame. Its
            // activity must be running for at least 0.001 and the vehicle's mirror test must lie
            // within -0.5 to 0.5.
            run = running && std::fabs(vehicle0.mirrorTest) <= 0.5f && ran >= 0.001;
            // Once the activity's clock is past 5, the step is a tenth of normal: a delta of 0.02
            // advances the mirrors by 0.002.
            if (ran > 5.0) factor = 0.1f;
        }
        if (run) {
            const u32 before = GetMirrorUpdateCounter();
            SetMirrorUpdateCounter(before + 1);
            // The count before the increment decides, so counts 0 to 9 give ten fast updates. The
            // fast factor replaces the slow one: a delta of 0.02 becomes 2.0 even late in an
            // activity. Frames that do not run the update do not use up the count.
            if (before < 10) factor = 100.0f;
            mirrors.Update(viewer, factor * visual.visualDt);
        }
    }
    if (m_drawItemScene) mirrors.UpdateNodes(*m_drawItemScene, vehicle0.bodyTransform);
}

void RenderData::UpdateBarriers(gx::GpuContext& context, GameVisual& visual) {
    TrackSectorBarriers* barriers = m_trackSectorBarriers;
    if (!barriers || !(visual.sectorCellEnergies.IsLocked() || visual.areaOfEffect.IsLocked())) return;
    // Either input may be missing. Absent energies become an empty array and an absent status
    // becomes a default one, so a single locked input is enough to refresh the barriers.
    const ArrayView<float> values =
        visual.sectorCellEnergies.IsLocked() ? visual.sectorCellEnergies.Get() : ArrayView<float>();
    const AreaOfEffectVisual* status = visual.areaOfEffect.IsLocked() ? visual.areaOfEffect.Get() : nullptr;
    const AreaOfEffectVisual none;
    ArrayView<const TrackModelPointCloudRange> ranges;
    if (m_track) ranges = {m_track->m_modelPointRanges.data(), u32(m_track->m_modelPointRanges.size())};
    barriers->UpdateScene(context, values, status ? *status : none, ranges);
    // The values and the status point into the locked data, so both locks must last until the
    // barriers have been updated. Release is also called on the one that was not locked.
    visual.sectorCellEnergies.Release();
    visual.areaOfEffect.Release();
}

u32 RenderData::CollectMirrorViews(VrDeviceImpl* hmd, CameraData* views, FrustumPlanes* planes, GameRenderPipe& pipe,
                                   MirrorList& mirrors) {
    if (hmd) views[0].ConvertToHmd(*hmd);
    // Mirror views go behind the regular ones, so this count is also the index of the first free
    // slot. It must be set by the caller beforehand.
    const u32 n = mirrors.regularViews;
    const u32 found = m_playerVehicleMirrors->CollectViews(views[0], planes[0].planes, *m_drawItemScene,
                                                           pipe.m_ldrStage, pipe.m_ldrOnHdrStage, mirrors.views);
    u32 total = n;
    // With 2 regular views and 3 mirrors, slots 2 to 4 are filled and the total is 5. The loop
    // also stops at the limit, since the caller's arrays hold no more than that, and drops the
    // remaining mirrors.
    for (u32 m = 0; m < found && m < mirrors.views.size() && total < kMaxViews; ++m, ++total) {
        CameraData& view = views[total];
        view = mirrors.views[m].camera;
        // Culled by the mirror's footprint only, not its whole flipped view.
        FrustumPlanesFromCorners(planes[total].planes, MulMat4(MirrorCullProjection(view), view.view[0]), true,
                                 nullptr);
    }
    return total;
}

void RenderData::RenderHmdGui(Scope& scope, GameSystems& systems, internal::ThreadId& thread, gx::GpuDevice& device,
                              gx::GpuContext& context, GameRenderPipe& pipe, const ViewOptions& options, bool screenGui,
                              bool screenshot) {
    const TextureId target = HeadsetGuiTarget(pipe);
    ClearTarget(scope, device, context, "HmdGui", target, true);
    if (!screenshot) {
        gx::GpuMarkerScope marker(context, "UI");
        tqPROFILE_ZONE("UI");
        if (screenGui && m_guiRenderer) {
            // The order decides what covers what: camera 0's GUI first, the GUI without a camera
            // over it, and the on-screen markup last.
            m_guiRenderer->SubmitDrawGroup(2, context);
            m_guiRenderer->SubmitDrawGroup(1, context);
        }
        if (options.lists[1]) DeferredGuiSubmit(context, *options.lists[1]);
    }
    // Outside the screenshot test, so the developer windows are drawn in screenshot mode too.
    if (ImGuiRenderer* imgui = systems.m_imgui.Get()) {
        gx::GpuMarkerScope marker(context, "ImGui");
        tqPROFILE_ZONE("ImGui");
        imgui->Render(thread, context, target);
    }
    // Last, because the smaller levels are built from the finished top level; anything drawn later
    // would be missing from them.
    if (target.IsValid()) context.GenerateMips(target);
}

void RenderData::FlushDebugDraw(Scope& temp, GameSystems& systems, const internal::ThreadId& thread, u32 frameIndex,
                                GameFrameData& frameData,
                                gx::GpuContext& context, GameRenderPipe& pipe) {
    // The contexts below are filled by the workers during the frame, so their work has to be over
    // before the lists are read. The wait comes ahead of every early return.
    tqWAIT(, frameData.everythingButRender);
    const gx::RenderPass* pass = pipe.DebugPass();
    DebugDrawRenderer* renderer = systems.m_debugDrawRenderer.Get();
    const u32 frames = u32(systems.m_loop.Frames());
    // A frame count of zero is refused here because it is the divisor two lines below.
    if (!pass || !renderer || !systems.m_debugDrawContexts || !frames) return;
    const u32 perFrame = u32(thread.poolSize);
    // The contexts lie frame by frame, one for each worker. With 3 frames and 8 workers, frame
    // index 7 gives 7 % 3 = 1, so contexts 8 to 15 are drawn.
    const u32 first = (frameIndex % frames) * perFrame;
    rde::vector<gx::DrawItemKey> keys;
    for (u32 w = 0; w < perFrame; ++w) {
        DebugDrawContext* dd = systems.m_debugDrawContexts[first + w];
        if (!dd) continue;
        // Emptied for every context, so each submission carries the keys of one worker only and
        // none is drawn twice.
        keys.clear();
        dd->Render(temp, *renderer, context, *pass, keys, m_visualTime);
        if (!keys.empty()) context.Submit(*pass, AsDrawList(&keys));
    }
}

namespace {

// What a view's late draw needs to flush the developer's lists.
struct DebugFlush {
    // Plain pointers, because the late draw is a function pointer with one untyped argument. The
    // instance lives in one pass of the view loop, so the callback may be used only during that
    // view's Render call.
    RenderData* data;
    Scope* temp;
    GameSystems* systems;
    const internal::ThreadId* thread;
    u32 frameIndex;
    GameFrameData* frame;
    GameRenderPipe* pipe;
};

}  // namespace

void RenderData::SkipFrame(GameFrameData& frame, gx::GpuDevice* gpu) {
    if (gpu) gpu->SkipFrame();
    // Waiting comes before touching the value, since the physics task is still writing it until
    // then. The scene clock is not advanced on this path.
    frame.physicsTask.Read();
    EndWithoutViews(frame, frame.physicsTask.value);
}

void RenderData::Render(Scope& scope, GameSystems& systems, internal::ThreadId& thread, const FrameTime& timer,
                        GameFrameData& frame, const GameSceneUi& ui, ArrayView<const Ptr<LessonModuleHooks>> tutorials,
                        const RaceRules& rules) {
    // 1. The renderer ends the locked views it was handed, so it holds the
    // visual mutably.
    frame.physicsTask.Read();
    GameVisual& visual = frame.physicsTask.value;
    // 2.
    const RenderTime time = AdvanceClock(visual.visualDt, timer.frameIndex);
    // The clock above has already moved, so a frame that turns out to have no views still counts
    // as elapsed time.
    const u32 n = visual.cameraData.Size();
    gx::GpuDevice* gpu = systems.m_gpuDevice.Get();
    GameRenderPipe* pipe = systems.m_renderPipe.Get();
    gx::GpuContext* context = gpu ? gpu->GetImmediateContext() : nullptr;
    // 3. Also without a device or pipeline there is nothing to draw into.
    if (n == 0 || !context || !pipe || !pipe->IsReady() || !pipe->GetActiveStages()) {
        // This path returns before anything has been begun on the device, so the markup and the
        // GUI lock are all that has to be closed. Nothing is presented.
        EndWithoutViews(frame, visual);
        return;
    }
    VrDeviceImpl* hmd = static_cast<VrDeviceImpl*>(systems.m_hmd.Get());
    const bool screenshot = ImGuiScreenshotModeActive();
    const PlayerVisual* players = visual.players.Get();

    // 4.
    const bool screenGui = RenderGui(systems, *gpu, *context, *pipe, visual);

    // 5.
    if (m_primitives) {
        tqPROFILE_ZONE("PrimitiveRingBuffer_BeginFrame");
        // Opens the buffer for the updates that follow. EndFrame closes it before the views are
        // drawn, and the failed headset path has its own call.
        m_primitives->BeginFrame(*context);
    }
    // 6.
    if (m_menuRenderer) {
        m_menuRenderer->SetPlaneHeight(visual.vrMenuHeight);
        // The edits stay open through all the scene updates, because menus, HUD widgets and
        // billboards are handed this renderer. FlushMaterials ends them before drawing.
        m_menuRenderer->Materials().BeginEdit(*context);
    }
    // 7.
    bool recentre = visual.hmdRecenter;
    // With two or more views the final target is shared, so it is cleared once below, before the
    // first view. Clearing it per view would wipe the views already drawn. A lone view is left to
    // the pipe, which is told so.
    const bool singleView = n < 2;
    // 8.
    if (!singleView) ClearTarget(scope, *gpu, *context, "clear", pipe->m_final, false);

    // 9.
    CameraData* views = scope.Alloc<CameraData>(kMaxViews);
    FrustumPlanes* planes = scope.Alloc<FrustumPlanes>(kMaxViews);
    if (!views || !planes) {
        EndWithoutViews(frame, visual);
        return;
    }
    // All slots are constructed, not just those of the cameras, because CollectMirrorViews later
    // assigns into the ones behind them.
    for (u32 i = 0; i < kMaxViews; ++i) new (views + i) CameraData();
    memset(static_cast<void*>(planes), 0, sizeof(FrustumPlanes) * kMaxViews);
    const u32 cameras = n < kMaxViews ? n : kMaxViews;
    // Working on copies lets the updates change masks and tone scales without touching the frame's
    // own cameras.
    for (u32 i = 0; i < cameras; ++i) views[i] = visual.cameraData[i];
    for (u32 i = 0; i < visual.frustums.Size() && i < kMaxViews; ++i) planes[i] = visual.frustums[i];
    const ArrayView<CameraData> regular(views, cameras);
    // 10.
    if (hmd) {
        views[0].ConvertToHmd(*hmd);
        // The scene is collected once for the headset's view, so its planes have to enclose both
        // eyes. With the planes of one eye, objects at the other's outer edge would be culled.
        UnionFrustumPlanes(planes[0].planes, MulMat4(views[0].projection[0], views[0].view[0]),
                           MulMat4(views[0].projection[1], views[0].view[1]));
    }
    // 11.
    SetViewMasks(regular, cameras, players);
    // 12.
    if (visual.materialChanges) {
        gx::GpuMarkerScope marker(*context, "GameplayMaterialEdits");
        tqPROFILE_ZONE("GameplayMaterialEdits");
        // Runs ahead of the scene updates and before any drawing, so every view sees the edited
        // materials.
        visual.materialChanges->Apply(*context);
    }

    Vector<VehicleViewpoint> viewpoints(scope, cameras);
    {
        // 13.
        tqPROFILE_ZONE("UpdateNodes");
        const VehicleVisuals* vehicles = visual.vehicleVisual.Get();
        const ArrayView<const VehicleData> records =
            vehicles ? ArrayView<const VehicleData>(vehicles->vehicles.Begin(), vehicles->vehicles.Size())
                     : ArrayView<const VehicleData>();
        // 14.
        if (visual.upgrades && m_upgrades && m_vehicleModels)
            m_upgrades->UpdateScene(*context, *m_vehicleModels, *visual.upgrades, records);
        // 15, 16.
        if (vehicles) UpdateVehicles(scope, *context, FirstOutput(*pipe), *vehicles, visual, regular, viewpoints);
        // 17.
        UpdateScene(*context, m_vehicleModels, m_worldGroup, visual);
        // 18.
        UpdateHuds(*context, visual, regular, records, ui, time);
        // 19, 20.
        UpdateMenus(scope, *context, visual, regular, ui, timer, time);
        // 21.
        UpdateHudManager(visual, regular, ui);
        // 22, 23.
        UpdateOverlays(scope, *context, visual, regular, ui, time, screenshot);
        // 24.
        UpdateTutorials(*context, FirstOutput(*pipe), visual, views[0], tutorials, time);
        // 25.
        if (m_playerVehicleMirrors && records.Size())
            UpdateMirrors(visual, views[0], records[0], tutorials, recentre);
        // 26.
        UpdateStartingLine(visual);
        // 27.
        UpdateBarriers(*context, visual);
    }

    // 29.
    if (hmd) {
        tqPROFILE_ZONE("hmd_BeginFrame");
        if (GetInstructionalOverlayState() == 2) {
            // Written back at once so the request works for one frame. The mirrors have already
            // been updated with the old flag, so this re-centring reaches VrBeginFrame only.
            SetInstructionalOverlayState(1);
            recentre = true;
        }
        if (!VrBeginFrame(*hmd, *gpu, recentre)) {
            // The frame cannot be drawn, yet what was opened must still be closed: the markup, the
            // material edits and the primitive buffer. The GUI lock is already released by
            // RenderGui. The device is presented, but the frame is not marked as presented.
            frame.markup.Consume().Abort();
            if (m_menuRenderer) m_menuRenderer->FlushMaterials(*context);
            if (m_primitives) m_primitives->EndFrame(*context);
            gpu->Present();
            return;
        }
        if (m_vrModelRenderer) {
            const VrModel* left = nullptr;
            const VrModel* right = nullptr;
            hmd->GetVrModels(*context, views[0].world, &left, &right);
            m_vrModelRenderer->UpdateModels(left, right);
        }
    }
    // 30, 31.
    if (m_menuRenderer) m_menuRenderer->FlushMaterials(*context);
    // Has to follow the last scene update and precede the first draw, since the updates are what
    // fill these buffers.
    if (m_primitives) m_primitives->EndFrame(*context);
    pipe->PrepareFrame();

    // 32.
    Scope temp(scope, "temp");
    // 33.
    if (m_drawItemScene) m_drawItemScene->UpdateData(temp, *context);

    // 34.
    MirrorList mirrors;
    // Set before the mirrors are collected, because their views are placed from this index on.
    mirrors.regularViews = cameras;
    u32 total = cameras;
    if (m_playerVehicleMirrors && !visual.mirrorsOff && m_drawItemScene)
        total = CollectMirrorViews(hmd, views, planes, *pipe, mirrors);

    // 35.
    gx::SceneCamera* sceneCameras = temp.Alloc<gx::SceneCamera>(total);
    // Each view becomes one camera numbered by its slot, so queue v belongs to view v later. If
    // the allocation failed, the view below is empty and nothing is collected.
    for (u32 v = 0; sceneCameras && v < total; ++v)
        sceneCameras[v] = {v, 0u, views[v].fovY, views[v].viewMask};
    const ArrayView<const gx::SceneCamera> sceneView(sceneCameras, sceneCameras ? total : 0u);
    // Six planes per view, laid end to end: for 3 views there are 18, and those of view 1 start at
    // index 6. This relies on FrustumPlanes holding exactly its six planes with no padding.
    const ArrayView<const TVec4<float>> planeView(planes[0].planes, 6 * total);
    // 36.
    DynamicProbes* probes = m_dynamicProbes && m_trackSectorBarriers ? m_dynamicProbes : nullptr;
    if (probes && m_drawItemScene && m_trackSectorBarriers->m_cloudScene) {
        probes->UpdateProbes(*m_drawItemScene);
        probes->BeginFrame(temp, *gpu, *m_trackSectorBarriers->m_cloudScene, sceneView, planeView);
        probes->RenderProbes(temp, *context);
    }
    // 37.
    gx::SceneQueues* queues = nullptr;
    // Culling runs after the nodes have moved and after the mirror views were added, so the lists
    // match what this frame shows. Without a scene the queues stay null and the views are drawn
    // with empty stage lists.
    if (m_drawItemScene && sceneCameras)
        queues = m_drawItemScene->Collect(temp, sceneView, gx::FrustumSet{total, planeView}, nullptr);

    // 38.
    GameFrameData::Markup& markup = frame.markup.Consume();
    ViewOptions options;
    options.lists[0] = markup.offScreen;
    options.lists[1] = markup.onScreen;
    options.overlayOnly = markup.overlayOnly;
    // The off-screen markup is drawn before the views that may show it. The on-screen list is kept
    // for the first view, after its image is done.
    if (options.lists[0] && pipe->m_markup) DeferredGuiSubmit(*context, *options.lists[0]);

    // 39, 40.
    FlatCameraStages* flat = temp.Alloc<FlatCameraStages>(total);
    for (u32 v = 0; flat && v < total; ++v) new (flat + v) FlatCameraStages();
    if (flat && queues && m_pipelines) SortAndMap(temp, *queues, m_pipelines->Stages(), flat, total);

    // 41.
    pipe->DrawDevWindow();

    // 42.
    const ViewOptions none;
    // Mirror views pass through the same loop, behind the regular ones.
    for (u32 v = 0; flat && v < total; ++v) {
        tqPROFILE_ZONE("PerCamera");
        CameraData& view = views[v];
        if (m_trackSectorBarriers && visual.sectorData && visual.sectorData->sectorCaptureAllowed) {
            const SectorData& s = *visual.sectorData;
            const bool teamDisplay = rules.sectorCaptureAllowed && rules.sectorUpgradeType == SectorUpgradeType::Pads;
            // Repeated for each view because the barrier colours depend on the viewer's team; two
            // split-screen players on different teams need different values before their view is
            // drawn.
            m_trackSectorBarriers->UpdateMaterials(*context, view.team, s.ownerTeam, s.stages, s.barrierColours,
                                                   s.trackColours, teamDisplay);
        }
        const gx::RenderPassViewport* viewport = view.hasViewport ? &view.viewport : nullptr;
        // Only view 0 carries the markup lists, so they are submitted once and not for every view.
        ViewOptions viewOptions = v == 0 ? options : none;
        // From "temp": the frame scope is sealed while its child is open.
        if (hmd) RenderHmdGui(temp, systems, thread, *gpu, *context, *pipe, viewOptions, screenGui, screenshot);
        DebugDrawContext* debugDraw = systems.GetDebugDrawContext(thread, timer.frameIndex);
        // The developer's lists go over the view's image: drawn before it, they were covered.
        DebugFlush flush{this, &temp, &systems, &thread, timer.frameIndex, &frame, pipe};
        if (systems.m_debugDrawRenderer) {
            viewOptions.drawLate = [](void* user, gx::GpuContext& late) {
                const DebugFlush& f = *static_cast<const DebugFlush*>(user);
                f.data->FlushDebugDraw(*f.temp, *f.systems, *f.thread, f.frameIndex, *f.frame, late, *f.pipe);
            };
            // The pointer stays valid because flush lives until the end of this pass, which is
            // after the pipe's Render call.
            viewOptions.drawLateUser = &flush;
        }
        if (visual.aofx) pipe->SetAmbientOcclusionParams(*visual.aofx);
        ViewHud hud;
        if (v < GameFrameData::Markup::kNumCameras) {
            // The view takes its HUD slot: what is left after the last view is aborted.
            GameFrameData::Markup::Slot& slot = markup.hudCommands[v];
            hud.composite = slot.flags & GameFrameData::Markup::Slot::kValid;
            memcpy(hud.constants, slot.constants, sizeof(hud.constants));
            hud.markup = slot.commands;
            // Cleared once the view has taken the commands, so the closing Abort does not find
            // them again. The first camera moves along: after view 1 it is 2.
            slot.commands = nullptr;
            if (markup.firstCamera < v + 1) markup.firstCamera = v + 1;
        }
        {
            tqPROFILE_ZONE("RenderPipe");
            // The single-view flag also requires a regular view, so a mirror view beside one
            // camera is never treated as the only view.
            pipe->Render(temp, probes, viewOptions, hud, ArrayView<const FlatCameraStages>(flat, total), view, s32(v),
                         visual.visualDt, m_visualTime, singleView && v < cameras, debugDraw, viewport, true);
        }
        if (!hmd && !screenshot && (viewOptions.lists[1] || screenGui)) {
            gx::GpuMarkerScope marker(*context, "UI");
            tqPROFILE_ZONE("UI");
            if (viewOptions.lists[1]) DeferredGuiSubmit(*context, *viewOptions.lists[1]);
            // Group v + 2 is the one RenderGui filled for camera v. It comes after the markup and
            // so lies over it.
            if (screenGui && m_guiRenderer) m_guiRenderer->SubmitDrawGroup(v + 2, *context);
        }
    }
    // 43. The screen GUI without a camera.
    if (!hmd && !screenshot && screenGui && m_guiRenderer) m_guiRenderer->SubmitDrawGroup(1, *context);
    // 44, 45.
    pipe->CopyFinalToCapture(*context);
    // Ends the markup after the last view, which covers slots no view took, such as the second
    // slot when only one view was drawn.
    markup.Abort();
    // 46.
    if (systems.m_imgui && !hmd) {
        tqPROFILE_ZONE("ImGui");
        // Drawn after the copy to the capture target, so the developer windows do not appear in
        // it. With a headset they were already drawn in RenderHmdGui.
        systems.m_imgui->Render(thread, *context, FirstOutput(*pipe));
    }
    // 47.
    {
        tqPROFILE_ZONE("Present");
        if (hmd) VrEndFrame(*hmd, *gpu);
        else gpu->Present();
        // Set on both ways of presenting, but not on the early returns above.
        systems.m_framePresented = true;
    }
    // 48: the mirror list and the temp scope go with their holders.
}

}  // namespace tavik
