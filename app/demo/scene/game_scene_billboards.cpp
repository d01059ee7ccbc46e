/*
 * Passes the scene's connect, setup, teardown and draw steps on to the sector billboards, which
 * sit in one slot per local player; a null slot is skipped or, when screens are connected, given a
 * default initializer.
 */
#include "scene/game_scene_billboards.h"

#include "gameplay/checkpoint_system.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/sector_upgrade_system.h"
#include "tavik/core/profile.h"
#include "render/track_sector_billboards.h"

namespace tavik {

void ConnectSectorBillboardScreens(GameScene& scene) {
    for (u32 i = 0; i < GameScene::kMaxLocalPlayers; ++i) {
        TrackSectorBillboards* billboards = scene.m_ui.m_trackSectorBillboards[i];
        // An empty slot is written too, so a screen set by an earlier call does not linger.
        scene.m_interface.screens[i] = billboards ? billboards->Initializer() : gx::NodeInitializer();
    }
}

void InitializeSectorBillboardsMarkup(GameScene& scene, Scope& scope) {
    for (TrackSectorBillboards* billboards : scene.m_ui.m_trackSectorBillboards)
        if (billboards) billboards->InitializeMarkup(scope);
}

void InitializeSectorBillboardsGraphics(GameScene& scene, Scope& scope, gx::GpuDevice& gpu, MenuRenderer* menu) {
    // Without gameplay the render data keeps the track it had, and the billboards are still
    // initialized.
    if (scene.m_gameplay) scene.m_renderData.m_track = scene.m_gameplay->m_track;
    for (TrackSectorBillboards* billboards : scene.m_ui.m_trackSectorBillboards)
        if (billboards) billboards->InitializeGraphics(scope, gpu, menu);
}

// Leaves the slot pointers in place, so the graphics disposal can still reach the same billboards.
void DisposeSectorBillboardsMarkup(GameScene& scene) {
    for (TrackSectorBillboards* billboards : scene.m_ui.m_trackSectorBillboards)
        if (billboards) billboards->DisposeMarkup();
}

void DisposeSectorBillboardsGraphics(GameScene& scene, gx::GpuDevice& gpu) {
    for (TrackSectorBillboards* billboards : scene.m_ui.m_trackSectorBillboards)
        if (billboards) billboards->DisposeGraphics(gpu);
}

void RenderSectorBillboardsMarkup(Scope& frameScope, MarkupDrawList& list,
                                  TrackSectorBillboards* billboards, const GameVisual& visual, u32 vehicleIndex) {
    // The bound is exclusive: with two checkpoint records, index 2 draws nothing. Sector data is
    // tested here because the call below dereferences it.
    if (!billboards || !visual.sectorData || vehicleIndex >= visual.checkpoints.Size()) return;
    billboards->RenderMarkup(frameScope, list, visual.checkpoints[vehicleIndex], *visual.sectorData);
}

}  // namespace tavik
