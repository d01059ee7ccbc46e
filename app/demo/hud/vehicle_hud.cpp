#include "hud/vehicle_hud.h"

#include <cstring>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"
#include "tavik/core/profile.h"
#include "tavik/ui/markup_draw_list.h"

namespace tavik {

void VehicleHud::RenderUi(Scope& frameScope, MarkupDrawList& list, const GameVisual& visual, u32 vehicleIndex,
                          u32 laps) {
    (void)frameScope, (void)visual;
    m_lastVehicle = vehicleIndex;
    m_lastLaps = laps;
    ++m_markupSteps;
    list.Add("VehicleHud", this);
}

s32 VehicleHud::GeometryIndex(u32 geoCount) const {
    if (m_hudtype < 0 || u32(m_hudtype) >= geoCount) {
        tqLogError("HUD", "HUD type %d has no geometry among %u entries; the HUD shows none\n", m_hudtype, geoCount);
        return -1;
    }
    return m_hudtype;
}

VehicleHud* VehicleHuds::Select(s32 cameraMode, bool inside) const {
    const u32 kind = cameraMode == 0 ? 1u : inside ? 0u : 2u;
    if (m_huds[kind]) return m_huds[kind];
    return kind + 1 < kNumHuds ? m_huds[kind + 1] : nullptr;
}

void VehicleHuds::SetAbilities(ArrayView<const TextureId> textures) {
    tqAssertMsg(textures.Size() <= VehicleHud::kAbilitySlots,
                "abilityTextures.Size() <= sizeof( ArraySize_( m_abilityTextures ).elems )");
    const u32 n = textures.Size() < VehicleHud::kAbilitySlots ? textures.Size() : VehicleHud::kAbilitySlots;
    for (VehicleHud* hud : m_huds) {
        if (!hud) continue;
        for (u32 i = 0; i < n; ++i) hud->m_abilityTextures[i] = textures[i];
    }
}

void VehicleHuds::AcquireStreamingAssets(StreamingModelPool* pool, u32 flags) {
    for (VehicleHud* hud : m_huds)
        if (hud) hud->AcquireStreamingAssets(pool, flags);
}

void VehicleHuds::AcquireStreamingAssets(const HudConfig& config, StreamingModelPool* pool) {
    for (VehicleHud* hud : m_huds)
        if (hud) hud->AcquireStreamingAssets(config, pool);
}

void VehicleHuds::UpdateSceneHidden(StreamingModelPool* pool) {
    for (VehicleHud* hud : m_huds)
        if (hud) hud->UpdateSceneHidden(pool);
}

void SimpleVehicleHud::RenderHud(Scope& frameScope, const GameVisual& visual, gx::GpuDevice* device,
                                 GameRenderPipe* pipe, const Mat4& world, bool spectator, bool waiting,
                                 bool teamSelectGame, bool multiplayer, GameFrameData::Markup::Slot& out) {
    (void)visual, (void)device, (void)pipe;
    if (!tqVerifyMsg(!out.commands, "!out.commands")) return;
    tqPROFILE_ZONE("HudUpdate");
    ++m_renders;
    m_lastSpectator = spectator;
    m_lastWaiting = waiting;
    m_lastTeamSelectGame = teamSelectGame;
    m_lastMultiplayer = multiplayer;

    // The spectator banner and the waiting prompts are what this HUD shows.
    const bool shown = spectator || waiting;
    MarkupCommands* commands = shown ? frameScope.New<MarkupCommands>() : nullptr;
    if (!commands) {
        memset(&out, 0, sizeof(out));
        return;
    }
    commands->document = "hud.rml";
    commands->width = kWidth;
    commands->height = kHeight;
    ++m_recorded;

    const float tail[4] = {12.0f, 4.4444447f, 2.5f, 6.0f};
    const TVec4<float> axes[4] = {world[3], world[0], world[1], world[2]};
    for (u32 g = 0; g < 4; ++g) {
        const float sign = g == 1 ? -1.0f : 1.0f;
        out.constants[g * 4 + 0] = sign * axes[g].x;
        out.constants[g * 4 + 1] = sign * axes[g].y;
        out.constants[g * 4 + 2] = sign * axes[g].z;
        out.constants[g * 4 + 3] = tail[g];
    }
    out.constants[16] = 1.0f;
    out.constants[17] = out.constants[18] = out.constants[19] = 0.0f;
    out.flags |= GameFrameData::Markup::Slot::kValid;
    out.commands = commands;
}

void VehicleHud::UpdateScene(gx::GpuContext&, gx::DrawItemScene*, StreamingModelPool*, const RenderTime& time,
                             const GameVisual&, u32 vehicle, const Mat4&, float, u32, bool raceOver,
                             const TutorialModuleVisual*) {
    m_sceneUpdates.Note(time, 0);
    m_lastSceneVehicle = vehicle;
    m_lastRaceOver = raceOver;
}

}  // namespace tavik
