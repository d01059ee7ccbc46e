// The HUD task: every interface element of the scene lays its markup out
// for the frame, into the two command lists and the per-camera HUD slots
// that rendering consumes after everythingButRender.
#include <algorithm>
#include <cmath>

#include "gameplay/controller_task.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "hud/hud_manager.h"
#include "hud/pause_menu.h"
#include "hud/results_menu.h"
#include "gameplay/sector_upgrade_system.h"
#include "hud/race_billboards.h"
#include "hud/vehicle_hud.h"
#include "loop/game_loop.h"
#include "config/game_systems.h"
#include "records/camera_data.h"
#include "render/game_render_pipe.h"
#include "menu/hub_menu.h"
#include "scene/game_scene.h"
#include "scene/game_scene_billboards.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/gx/gpu_device.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/ui/markup_draw_list.h"
#include "tutorial/tutorial_module.h"
#include "vehicle/vehicle_export.h"

namespace tavik {

namespace {

// The size handed to the tutorial pass as its canvas, whatever the target's resolution; it is also
// the 16:9 shape its rectangle is fitted to.
constexpr u32 kMarkupCanvasWidth = 1280;
constexpr u32 kMarkupCanvasHeight = 720;
// Slots indexed by controller: results menus, sector billboards, vehicle HUDs.
constexpr s32 kMarkupControllerSlots = 4;

// The landed menus and billboards draw through the list by name until
// their own markup steps exist.
void AddMarkupOf(MarkupDrawList& list, const char* who, const void* object) {
    // A null object is skipped, so a caller can hand over an interface pointer it has not checked.
    if (object) list.Add(who, object);
}

// The tutorial modules' on-screen interface; true when an activity drew.
bool WriteTutorialMarkup(const GameScene::MarkupInputs& in, GameVisual& visual, MarkupDrawList& onScreen) {
    tqPROFILE_ZONE("guiOnScreen");
    // The rectangle's fields are 16 bits wide, so sizes are capped at 65535; without the cap a
    // width of 65536 would wrap to 0. The whole target stays in use when the fit below returns
    // nothing.
    AspectFitRect rect{0, u16(std::min<u32>(in.targetWidth, 0xFFFF)), 0, u16(std::min<u32>(in.targetHeight, 0xFFFF))};
    if (auto fit = ComputeAspectFitRect(rect.width, rect.height, kMarkupCanvasWidth, kMarkupCanvasHeight)) rect = *fit;
    LessonUiPass pass;
    pass.scope = in.frameScope;
    pass.list = &onScreen;
    pass.time = in.time;
    pass.target = in.target;
    pass.width = kMarkupCanvasWidth;
    pass.height = kMarkupCanvasHeight;
    // Points at a local, so a module may use the rectangle only during its RenderUi call.
    pass.rect = &rect;
    bool drew = false;
    // The scene script makes every module the race holds: each is a TutorialModule.
    for (const Ptr<LessonModuleHooks>& p : visual.tutorialModules.Get()) {
        TutorialModule* module = static_cast<TutorialModule*>(p.Get());
        // A negative m_current means no activity is selected, so such a module is passed over like
        // a missing, hidden or finished one.
        if (!module || module->m_hidden || module->m_current < 0 || module->IsFinished()) continue;
        // The call stands on the right of |=, which does not short-circuit: each running module
        // still draws after an earlier one has returned true.
        drew |= module->RenderUi(pass);
    }
    return drew;
}

// Results and sector billboards of the local drivers, in row order; the
// first controller beyond the cameras ends the walk.
void WritePlayerMenusMarkup(const GameScene::MarkupInputs& in, const GameVisual& visual, u32 numCameras,
                            MarkupDrawList& list) {
    for (const GameScene::MarkupPlayer& player : in.players) {
        const s32 c = player.controller;
        // The camera count is cast to signed so that a controller of -1 does not compare as a huge
        // number and end the walk. With two cameras and rows of controllers -1, 0, 2, 1, the first
        // is skipped below, 0 is drawn, 2 stops the loop and 1 is not reached.
        if (c >= s32(numCameras)) break;
        // The upper bound is separate from the camera test because there may be more cameras than
        // entries in the arrays indexed by c.
        if (c < 0 || c >= kMarkupControllerSlots || !player.localDriver) continue;
        if (ResultsMenu* results = in.ui->m_resultsMenu[c]) {
            ResultsMenuUiInput ui;
            ui.frameScope = in.frameScope;
            ui.list = &list;
            ui.device = in.device;
            ui.record = visual.resultsMenu[c];
            if (const VehicleVisuals* vehicles = visual.vehicleVisual.Get()) ui.vehicles = vehicles->vehicles;
            ui.checkpoints = visual.checkpoints;
            ui.sectors = visual.sectorUpgrades;
            if (const SectorData* sectors = visual.sectorData)
                ui.teamColours = ArrayView<const TVec4<float>>(sectors->hudColours, SectorData::kColours);
            ui.players = visual.players.Get();
            ui.teamNames = visual.teamColourNames;
            results->m_view.RenderUi(ui);
        }
        // Results are shown without a vehicle, but billboards need one: a row without a vehicle
        // carries index 0, which is also a real vehicle's index.
        if (player.hasVehicle)
            RenderSectorBillboardsMarkup(*in.frameScope, list, in.ui->m_trackSectorBillboards[c], visual,
                                         player.vehicleIndex);
    }
}

// The scene's part of a simple HUD slot after the HUD wrote it.
void FinishHudSlot(GameFrameData::Markup::Slot& slot, const CameraData& camera) {
    // Elements 7 and 11 are read as the width and height the HUD left in the slot, so this must
    // run after RenderHud.
    slot.constants[3] = GameScene::HudScale(slot.constants[7], slot.constants[11], camera.aspect, camera.fovY);
    slot.constants[15] = 0.0f;
    slot.constants[16] = 0.0f;
}

}  // namespace


// Takes the larger of what the width and the height each ask for, so both are covered. With fovY
// at 90 degrees (in radians, as tanf expects) k is 1; width 4, height 2 and aspect 1.6 then give
// max(2.5, 2) = 2.5. A zero aspect or fovY would divide by zero.
float GameScene::HudScale(float width, float height, float aspect, float fovY) {
    const float k = 1.0f / tanf(fovY * 0.5f);
    return std::max((width / aspect) * k, height * k);
}

void GameScene::WriteMarkup(const MarkupInputs& in, GameVisual& visual, GameFrameData::Markup& out) {
    // In other scene states nothing is laid out and the output record is left as it came in.
    if (visual.m_state != GameSceneState::Waiting && visual.m_state != GameSceneState::Gameplay) return;
    if (!tqVerifyMsg(in.frameScope && in.time && in.ui, "in.frameScope && in.time && in.ui")) return;
    Scope& frameScope = *in.frameScope;
    // Allocated from the frame scope and handed out by pointer, so the list must not be used after
    // that scope ends.
    MarkupDrawList* offScreen = frameScope.New<MarkupDrawList>(in.device);
    if (!offScreen) return;

    // The on-screen list is made only when there are modules and a target with a size; a zero
    // width or height leaves nothing to fit the canvas into.
    if (visual.tutorialModules.Get().Size() && in.targetWidth && in.targetHeight) {
        out.onScreen = frameScope.New<MarkupDrawList>(in.device);
        if (out.onScreen) out.tutorialUi = WriteTutorialMarkup(in, visual, *out.onScreen);
    }
    // Has to follow WriteTutorialMarkup, which walks these modules; it also runs when nothing was
    // drawn.
    visual.tutorialModules.Release();

    const Ui& ui = *in.ui;
    const u32 numCameras = visual.cameraData.Size();
    {
        tqPROFILE_ZONE("guiOffScreen");
        // Each menu needs both its record in the visual and its interface object; either may be
        // absent.
        if (visual.hubMenu && ui.m_hubMenu) ui.m_hubMenu->RenderUi(frameScope, *offScreen, *visual.hubMenu);
        if (visual.pauseMenu && ui.m_pauseMenu)
            ui.m_pauseMenu->m_view->RenderMarkup(frameScope, *offScreen, in.device, *visual.pauseMenu);
        if (visual.hudManager) {
            AddMarkupOf(*offScreen, "HudManager", ui.m_hudManager);
            if (ui.m_hudManager) {
                ui.m_hudManager->RenderMarkup(frameScope, *offScreen, visual);
                ui.m_hudManager->RenderResetHudsMarkup(frameScope, *offScreen, visual);
            }
        }
        WritePlayerMenusMarkup(in, visual, numCameras, *offScreen);
        if (ui.m_playerNameBillboards)
            ui.m_playerNameBillboards->RenderMarkup(frameScope, *offScreen, visual.playerNameBillboards);
    }

    // A slot per camera, within the record's and the HUD arrays' sizes.
    const u32 numSlots = std::min<u32>({numCameras, GameFrameData::Markup::kNumCameras, Ui::kMaxSimpleHuds});
    // Gates both simple HUD passes below: without rules, or with no game type, no slot is written.
    const bool simpleHud = in.rules && !in.rules->HasNoGameType();
    const bool teamGame =
        in.rules &&
        (in.rules->winCondition == GameRules::TeamRace || in.rules->winCondition == GameRules::TeamSectorsCaptured) &&
        in.rules->inGameTeamSelect;
    const u32 laps = in.rules ? in.rules->numLaps : 0;
    ArrayView<VehicleData> vehicles;
    if (visual.vehicleVisual) vehicles = visual.vehicleVisual->vehicles;

    // First pass, for players with a vehicle: the full HUD goes into the off-screen list, then the
    // simple HUD into the controller's own slot.
    for (const MarkupPlayer& player : in.players) {
        if (!player.hasVehicle) continue;
        const s32 c = player.controller;
        if (c >= s32(numCameras)) break;
        // After this line c is a valid index for the cameras, the output slots and the simple
        // HUDs, since numSlots is the smallest of the three sizes.
        if (c < 0 || u32(c) >= numSlots) continue;
        const CameraData& camera = visual.cameraData[u32(c)];
        // The full HUD array has its own, separate limit; a controller beyond it can still get a
        // simple HUD below.
        if (c < kMarkupControllerSlots && ui.m_vehicleHud[c]) {
            if (VehicleHud* hud = ui.m_vehicleHud[c]->Select(camera.viewMode, camera.inside))
                hud->RenderUi(frameScope, *offScreen, visual, player.vehicleIndex, laps);
        }
        // Stays null when the index lies past the vehicle list, which is empty without vehicle
        // visuals. Only the simple HUD depends on it; the full HUD above has already been written.
        const VehicleData* data = player.vehicleIndex < vehicles.Size() ? &vehicles[player.vehicleIndex] : nullptr;
        SimpleVehicleHud* simple = ui.m_simpleVehicleHud[c];
        if (!data || !data->activeVisual || data->hideVisuals || !simpleHud || !simple) continue;
        GameFrameData::Markup::Slot& slot = out.hudCommands[c];
        // Controllers from 4 up have no waiting entry to read and count as not waiting.
        const bool waiting = c < 4 && visual.waiting.waiting[c];
        simple->RenderHud(frameScope, visual, in.device, in.pipe, camera.world, false, waiting, teamGame,
                          in.multiplayer, slot);
        FinishHudSlot(slot, camera);
        // One past the slot's index, not a tally: a valid slot 2 alone gives 3, so a reader must
        // still test kValid on each slot.
        if (slot.flags & GameFrameData::Markup::Slot::kValid) out.hudCameraCount = u32(c) + 1;
    }

    // Second pass, for rows without a vehicle. The hasVehicle test keeps the passes apart, so no
    // row is handled by both.
    if (in.numLocalPlayers > 0 && simpleHud) {
        for (const MarkupPlayer& player : in.players) {
            const s32 c = player.controller;
            if (player.hasVehicle || c < 0 || u32(c) >= numSlots) continue;
            SimpleVehicleHud* simple = ui.m_simpleVehicleHud[c];
            if (!simple) continue;
            const CameraData& camera = visual.cameraData[u32(c)];
            GameFrameData::Markup::Slot& slot = out.hudCommands[c];
            simple->RenderHud(frameScope, visual, in.device, in.pipe, camera.world, true, false, false, false, slot);
            if (!(slot.flags & GameFrameData::Markup::Slot::kValid)) continue;
            FinishHudSlot(slot, camera);
            out.hudCameraCount = u32(c) + 1;
        }
    }
    // Set last, so the record receives the list only once every element has written to it.
    out.offScreen = offScreen;
}

void GameScene::Markup(Scope& frameScope, GameSystems& systems, const FrameTime& time, ControllerTask& control,
                       GameFrameData& frame) {
    GameFrameData::Markup& out = frame.markup.Write();
    (void)control.m_inputs.Read();
    // The const is cast away because WriteMarkup changes the record: it releases the tutorial
    // modules it holds.
    GameVisual& visual = const_cast<GameVisual&>(frame.physicsTask.Read());

    MarkupInputs in;
    in.frameScope = &frameScope;
    in.device = systems.m_gpuDevice.Get();
    in.pipe = systems.m_renderPipe.Get();
    in.time = &time;
    in.ui = &m_ui;
    in.rules = visual.raceRules;
    // The tutorial's interface goes to the pipeline's first output.
    if (in.pipe && in.device && in.pipe->Targets().Size()) {
        const TextureId target = in.pipe->Targets()[0];
        const gx::TextureInfo info = in.device->GetTextureInfo(target);
        in.target = target.Value();
        in.targetWidth = info.width;
        in.targetHeight = info.height;
    }

    // Rows in the frame scope: the record is per frame and small.
    const PlayerSystem* players = m_gameplay ? m_gameplay->m_playerSystem : nullptr;
    if (players) {
        const u32 n = players->NumPlayers();
        // With no players, or if the allocation fails, rows is null, the loop does not run and
        // in.players keeps its initial value.
        MarkupPlayer* rows = n ? frameScope.Alloc<MarkupPlayer>(n) : nullptr;
        for (u32 i = 0; rows && i < n; ++i) {
            MarkupPlayer& row = rows[i];
            // Starts from the defaults, so a field not set below does not keep whatever the
            // allocated memory held.
            row = MarkupPlayer();
            // This is -1 for a player who is not a local human or spectator, and WriteMarkup
            // passes over negative controllers.
            row.controller = LocalController(int(i));
            row.localDriver = players->IsLocalDriver(int(i));
            const GameVehicleId vehicle = players->GetVehicle(int(i));
            row.hasVehicle = vehicle.IsValid();
            row.vehicleIndex = row.hasVehicle ? vehicle.Index() : 0;
        }
        if (rows) in.players = ArrayView<const MarkupPlayer>(rows, n);
        // Counts humans on all machines, whereas numLocalPlayers, which gates the pass for players
        // without a vehicle, is local only.
        in.multiplayer = players->m_numHumanPlayers > 1;
        in.numLocalPlayers = players->m_numLocalPlayers;
    }
    WriteMarkup(in, visual, out);
}

}  // namespace tavik
