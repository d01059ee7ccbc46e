#pragma once
// The vehicle HUDs of one local player: three kinds (cockpit, cockpit for a
// headset, trailing), of which the camera picks one each frame, each with its
// text laid out by a markup document rendered into a texture of its own; and
// the simple full-view text HUD of one local viewport.
#include "game/gameframedata.h"
#include "hud/markup_view.h"
#include "render/render_time.h"
#include "tavik/core/array.h"
#include "tavik/core/math/mat4.h"
#include "tavik/core/owner.h"
#include "tavik/core/types.h"
#include "tavik/gx/gpu_ids.h"
#include "tavik/gx/texture_factory.h"

namespace tavik {

class AssetScope;
class GameRenderPipe;
class GameSystems;
class LuaState;
class LuaTableReference;
class MarkupDrawList;
class Scope;
class StreamingModelPool;
struct TutorialModuleVisual;
namespace gx {
class DrawItemScene;
class GpuContext;
class GpuDevice;
}

class VehicleHud {
public:
    // The HUD kinds scripts know; m_hudtype indexes the HUD configuration's
    // geometry list with them.
    enum HudType : s32 { COCKPIT = 0, COCKPIT_VR = 1, TRAILING = 2 };

    // padUpgrades: the race's sectors upgrade through pads; plasma: the
    // race has plasma.
    VehicleHud(Scope& scope, s32 hudtype, u32 localPlayer, LuaState* lua, const LuaTableReference* uidata,
               bool padUpgrades, bool plasma)
        : m_hudtype(hudtype), m_localPlayer(localPlayer), m_lua(lua), m_uidata(uidata), m_padUpgrades(padUpgrades),
          m_plasma(plasma) {
        (void)scope;
        if (lua && uidata) LoadLuaData(*lua, *uidata);
    }
    // A HUD without scripts (tools, tests).
    VehicleHud(s32 hudType, u32 localPlayer) : m_hudtype(hudType), m_localPlayer(localPlayer) {}

    // The HUD's tuning from uidata's "VehicleHudData": at construction and on
    // every script reload (the scene flags the markup for rebuild first). The
    // record comes with the HUD's indicators; until then a load only counts.
    void LoadLuaData(LuaState& lua, const LuaTableReference& uidata) {
        (void)lua, (void)uidata;
        ++m_luaLoads;
    }
    u32 m_luaLoads = 0;

    // The markup step: records the HUD's document into list for the vehicle.
    void RenderUi(Scope& frameScope, MarkupDrawList& list, const GameVisual& visual, u32 vehicleIndex, u32 laps);

    // The geometry entry of this HUD among geoCount; -1 (logged) when the
    // script's kind lies outside the list, so the HUD shows no geometry.
    s32 GeometryIndex(u32 geoCount) const;

    s32 m_hudtype;
    u32 m_localPlayer;
    // The ability icons the HUD shows, by slot; 0: none.
    static constexpr u32 kAbilitySlots = 5;
    TextureId m_abilityTextures[kAbilitySlots] = {};
    LuaState* m_lua = nullptr;
    const LuaTableReference* m_uidata = nullptr;
    bool m_padUpgrades = false;
    bool m_plasma = false;
    // What the last markup step drew for, and how often it ran.
    u32 m_lastVehicle = ~0u;
    u32 m_lastLaps = 0;
    u32 m_markupSteps = 0;

    // The frame's scene step of the HUD shown for vehicle in a view (its
    // world matrix and HUD factor). The HUD model's placement comes with the
    // HUD's indicators.
    void UpdateScene(gx::GpuContext&, gx::DrawItemScene*, StreamingModelPool*, const RenderTime& time,
                     const GameVisual&, u32 vehicle, const Mat4& viewWorld, float hudFactor, u32 vehicleCount,
                     bool raceOver, const TutorialModuleVisual* tutorial);
    SceneUpdateRecord m_sceneUpdates;
    u32 m_lastSceneVehicle = ~0u;
    bool m_lastRaceOver = false;

    // --- Precache, markup and graphics initialisation (vehicle_hud_init.cpp) ---
    static constexpr u32 kMarkupSize = 1024;
    static constexpr const char* kDocument = "vehiclehud2.rml";
    static constexpr const char* kMarkupName = "VehicleHudRML";
    static constexpr u32 kRmlTextureFlags = 3;
    // "GetHudConfig": requests the HUD sheet texture; a HUD type outside the
    // configuration's geometry list is logged and keeps no geometry.
    void Precache(GameSystems& systems, AssetScope& assets);
    // The context "VehicleHudRML" in scope and the document.
    void InitializeMarkup(Scope& scope);
    void LoadMarkupDocument();
    // The render texture "VehicleHudRML".
    void InitializeGraphics(gx::GpuDevice& device);
    void DisposeGraphics(gx::GpuDevice& device);
    void DisposeMarkup();

    TextureAsset m_hudSheet;
    bool m_hasGeometry = false;  // m_hudtype indexes the configuration's geometry
    // The configuration's model of this kind; empty without one.
    char m_geoName[128] = {};

    // --- The HUD model (vehicle_hud_init.cpp) ---
    // Opens a group of the pool (with flags) for the HUD's model, once; a HUD
    // without a model, or a full pool, requests nothing.
    void AcquireStreamingAssets(StreamingModelPool* pool, u32 flags);
    // The model of this HUD's kind in a vehicle's configuration: a model
    // other than the one streamed releases that one's group and opens a new
    // one. A configuration without a model of this kind is reported.
    void AcquireStreamingAssets(const HudConfig& config, StreamingModelPool* pool);
    // Hides every node of the HUD's model once its group is built.
    void UpdateSceneHidden(StreamingModelPool* pool);
    u32 m_streamingId = 0;  // the pool's group; 0: none
    u32 m_modelId = 0;      // the model in that group
    MarkupView m_markup;
    bool m_reloadMarkup = false;
    OwnId<TextureId> m_rmlTexture;
};

// A local player's three vehicle HUDs, by kind; a slot may be empty.
struct VehicleHuds {
    static constexpr u32 kNumHuds = 3;

    // The HUD for a camera: kind 1 for the camera's mode 0, else kind 0 when
    // the camera is inside the vehicle, else kind 2. A missing one falls back
    // once to the next kind (0 to 1, 1 to 2); null when neither exists.
    VehicleHud* Select(s32 cameraMode, bool inside) const;
    // Each HUD's ability icons: the first five of textures (more is reported).
    void SetAbilities(ArrayView<const TextureId> textures);
    // VehicleHud::AcquireStreamingAssets and UpdateSceneHidden of every HUD.
    void AcquireStreamingAssets(StreamingModelPool* pool, u32 flags);
    void AcquireStreamingAssets(const HudConfig& config, StreamingModelPool* pool);
    void UpdateSceneHidden(StreamingModelPool* pool);

    VehicleHud* m_huds[kNumHuds] = {};
};

class SimpleVehicleHud {
public:
    static constexpr u32 kWidth = 1280;
    static constexpr u32 kHeight = 720;

    // A HUD without markup (tools, tests).
    SimpleVehicleHud() = default;
    // The context "hud" (1280 x 720) in scope with "hud.rml" loaded.
    explicit SimpleVehicleHud(Scope& scope);

    // The markup step of one camera's slot: when anything is to be shown the
    // document is recorded in frameScope and the slot filled from the
    // camera's world matrix; otherwise the slot is cleared. A slot that
    // already holds commands is left alone (reported).
    void RenderHud(Scope& frameScope, const GameVisual& visual, gx::GpuDevice* device, GameRenderPipe* pipe,
                   const Mat4& world, bool spectator, bool waiting, bool teamSelectGame, bool multiplayer,
                   GameFrameData::Markup::Slot& out);

    // --- Markup disposal (vehicle_hud_init.cpp) ---
    void DisposeMarkup();

    u32 m_renders = 0;   // markup steps run
    u32 m_recorded = 0;  // of which recorded the document
    bool m_lastSpectator = false;
    bool m_lastWaiting = false;
    bool m_lastTeamSelectGame = false;
    bool m_lastMultiplayer = false;
    MarkupView m_markup;
};

}  // namespace tavik
