#pragma once
// The vehicle HUDs of one local player: three kinds (cockpit, cockpit for a
// headset, trailing), of which the camera picks one each frame, and the
// simple full-view text HUD of one local viewport.
#include "game/gameframedata.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/types.h"

namespace tavik {

class GameRenderPipe;
class MarkupDrawList;
class Scope;
namespace gx {
class GpuDevice;
}

class VehicleHud {
public:
    // The HUD kinds scripts know; m_hudtype indexes the HUD configuration's
    // geometry list with them.
    enum HudType : s32 { COCKPIT = 0, COCKPIT_VR = 1, TRAILING = 2 };

    VehicleHud(s32 hudType, u32 localPlayer) : m_hudtype(hudType), m_localPlayer(localPlayer) {}

    // The markup step: records the HUD's document into list for the vehicle.
    void RenderUi(Scope& frameScope, MarkupDrawList& list, const GameVisual& visual, u32 vehicleIndex, u32 laps);

    // The geometry entry of this HUD among geoCount; -1 (logged) when the
    // script's kind lies outside the list, so the HUD shows no geometry.
    s32 GeometryIndex(u32 geoCount) const;

    s32 m_hudtype;
    u32 m_localPlayer;
    // What the last markup step drew for, and how often it ran.
    u32 m_lastVehicle = ~0u;
    u32 m_lastLaps = 0;
    u32 m_markupSteps = 0;
};

// A local player's three vehicle HUDs, by kind; a slot may be empty.
struct VehicleHuds {
    static constexpr u32 kNumHuds = 3;

    // The HUD for a camera: kind 1 for the camera's mode 0, else kind 0 when
    // the camera is inside the vehicle, else kind 2. A missing one falls back
    // once to the next kind (0 to 1, 1 to 2); null when neither exists.
    VehicleHud* Select(s32 cameraMode, bool inside) const;

    VehicleHud* m_huds[kNumHuds] = {};
};

class SimpleVehicleHud {
public:
    static constexpr u32 kWidth = 1280;
    static constexpr u32 kHeight = 720;

    // The markup step of one camera's slot: when anything is to be shown the
    // document is recorded in frameScope and the slot filled from the
    // camera's world matrix; otherwise the slot is cleared. A slot that
    // already holds commands is left alone (reported).
    void RenderHud(Scope& frameScope, const GameVisual& visual, gx::GpuDevice* device, GameRenderPipe* pipe,
                   const Mat4& world, bool spectator, bool waiting, bool teamSelectGame, bool multiplayer,
                   GameFrameData::Markup::Slot& out);

    u32 m_renders = 0;   // markup steps run
    u32 m_recorded = 0;  // of which recorded the document
    bool m_lastSpectator = false;
    bool m_lastWaiting = false;
    bool m_lastTeamSelectGame = false;
    bool m_lastMultiplayer = false;
};

}  // namespace tavik
