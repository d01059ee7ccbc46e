// The gameplay's script values: the reload that copies the scripts' tables
// into the gameplay and its systems, the team colour swap, and the precache
// of the scene object, vehicle configurations and race assets.
#include "gameplay/gameplay_reload.h"

#include <utility>

#include "config/game_scene_config.h"
#include "vehicle/vd_vehicle.h"
#include "gameplay/billboard_quads.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "gameplay/race_audio_hooks.h"
#include "gameplay/race_camera_hooks.h"
#include "gameplay/track_effect_system.h"
#include "gameplay/upgrade_menu_hooks.h"
#include "records/sector_barrier_colours.h"
#include "config/game_systems.h"
#include "gameplay/gameplay_hooks.h"
#include "tavik/core/assert.h"
#include "tavik/core/fatal_exit.h"
#include "tavik/gx/model_factory.h"
#include "tavik/gx/texture_factory.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_vectors.h"
#include "vehicle/game_vehicle.h"

namespace tavik {

namespace {

// The neutral colour, eight team colours and the scale entry. The colour of team t therefore sits
// at t + 1, an offset the team colour swap relies on.
constexpr u32 kNumTeamColours = 10;
constexpr const char* kSectorBarrierColoursFn = "SectorBarrierColours";
constexpr const char* kSectorHudColoursFn = "SectorHUDColours";
constexpr const char* kNameHudColoursFn = "NameHUDColours";
constexpr const char* kSectorTrackColoursFn = "SectorTrackColours";
constexpr const char* kTeamColourNamesFn = "TeamColourNames";
constexpr const char* kUiInputDeadzoneFn = "GetUIInputDeadzone";
constexpr const char* kCaptureEndsFlashTimeFn = "CaptureEndsFlashTime";
constexpr const char* kTrackEffectConfigFn = "GetConfig";
constexpr const char* kMissingSceneText = "We seem to have loaded a scene that doesn't exist :o";

// One colour table from the script's colour set: its 160 bytes are the ten
// entries, the neutral colour first, the set's scale in the last one.
void ReloadColourTable(LuaState& lua, const LuaTableReference& table, const char* function,
                       TVec4<float> (&out)[kNumTeamColours]) {
    const SectorBarrierColours got = ReadSectorBarrierColours(lua, table, function);
    // Ties the table size to the script record: if NUM_COLORS changes, the build stops here before
    // the loop below can write past out or leave a gap.
    static_assert(kNumTeamColours == SectorBarrierColours::NUM_COLORS + 2);
    out[0] = got.neutral;
    for (u32 t = 0; t < SectorBarrierColours::NUM_COLORS; ++t) out[1 + t] = got.colours[t];
    out[kNumTeamColours - 1] = {got.emissiveScale, 0.0f, 0.0f, 0.0f};
}

// Starts from an empty list as the fallback result. An empty list leaves out empty, and
// ApplyVehicleTeamColours then finds no name to match and swaps nothing.
void ReloadTeamColourNames(LuaState& lua, const LuaTableReference& table, ArrayData<rde::string>& out) {
    const rde::vector<rde::string> names =
        LuaPCallResult<0>(lua, LuaTableKey(&table, kTeamColourNamesFn), 1, rde::vector<rde::string>(),
                          [](lua_State* L, int first, rde::vector<rde::string>& list, LuaErrorSink sink) {
                              FetchLuaNameList(L, first, list, sink);
                          });
    out.Allocate(u32(names.size()), MemoryTag());
    for (u32 i = 0; i < out.Length(); ++i) out[i] = names[i];
}

// The configuration record a vehicle's physics vehicle runs with is
// replaced only when the bytes differ; an unchanged script leaves the
// running car alone.
void ReconfigurePhysicsVehicles(GameVehicleSystem& vehicles) {
    for (GameVehicle& v : vehicles) {
        // A vehicle whose configuration has not loaded has no valid record to hand over, and one
        // without a physics vehicle has nothing to receive it.
        if (!v.m_configLoaded || !v.m_physicsVehicle) continue;
        // The static cast is unchecked: it relies on the physics vehicle being a VdVehicle, and
        // another type here would be undefined behaviour.
        static_cast<VdVehicle*>(v.m_physicsVehicle.Get())->Configure(v.m_vehicleConfig);
    }
}

}  // namespace

// Collects plain pointers that own nothing, so the systems must outlive the returned struct. Apart
// from lua, which comes from a reference, the pointers can be null, and the users test models and
// textures before loading through them.
GameplayScriptServices GameplayScriptServices::Of(GameSystems& systems) {
    GameplayScriptServices s;
    s.lua = &systems.GetLua();
    s.vr = systems.m_vr.Get() != nullptr;
    s.parts = systems.m_vehicleParts.Get();
    s.audio = systems.RaceAudio();
    s.models = systems.m_modelFactory.Get();
    s.textures = systems.m_textureFactory.Get();
    return s;
}

void GameplayData::ReloadLua(GameSystems& systems, u64) { ReloadGameplayLua(*this, GameplayScriptServices::Of(systems)); }

void GameplayData::Precache(Scope& scope, GameSystems& systems, const GameSceneConfig& config, AssetScope& assets) {
    PrecacheGameplay(*this, scope, GameplayScriptServices::Of(systems), config, &assets);
}

// Rereads the script values in a fixed order: colours and names, input settings, vehicles, the
// team colour swap, then the remaining systems. Without a Lua state it changes nothing, and an
// absent system is skipped, so partly filled gameplay data works too.
void ReloadGameplayLua(GameplayData& d, const GameplayScriptServices& services) {
    if (!tqVerifyMsg(services.lua, "lua")) return;
    LuaState& lua = *services.lua;

    // The four colour tables and the names are read again together. This drops swaps made by an
    // earlier ApplyVehicleTeamColours, so the call below starts from the scripts' order and does
    // not swap on top of old swaps.
    ReloadColourTable(lua, d.m_luaSectorUpgrades, kSectorBarrierColoursFn, d.m_barrierColours);
    ReloadColourTable(lua, d.m_luaSectorUpgrades, kSectorHudColoursFn, d.m_sectorHudColours);
    ReloadColourTable(lua, d.m_luaSectorUpgrades, kNameHudColoursFn, d.m_nameHudColours);
    ReloadColourTable(lua, d.m_luaSectorUpgrades, kSectorTrackColoursFn, d.m_trackColours);
    ReloadTeamColourNames(lua, d.m_luaSectorUpgrades, d.m_teamColourNames);

    d.m_uiInputDeadzone = LuaPCallFloat<0>(lua, LuaTableKey(&d.m_luaUiData, kUiInputDeadzoneFn));
    d.m_vehicleInputSettings = ScriptGetVehicleInputSettings(lua);
    if (services.vr) d.m_vrMenuElevation = ScriptGetVrMenuHeight(lua);

    if (d.m_vehicles) {
        // The configurations have to be loaded before ReconfigurePhysicsVehicles, which passes
        // m_vehicleConfig on to the running physics vehicles.
        d.m_vehicles->LoadVehicleConfig(lua, TrackType::Type(d.m_raceRules.trackType), services.parts);
        ReconfigurePhysicsVehicles(*d.m_vehicles);
        d.m_vehicles->ReloadLuaData(d.m_localScope, lua, d.m_trackAbilitySystem, services.parts);
    }

    d.ApplyVehicleTeamColours();

    if (d.m_cameraSystem) d.m_cameraSystem->ReloadLua(lua);
    if (d.m_gameplay)
        d.m_gameplay->m_captureEndsFlashTime = LuaPCallFloat<0>(lua, LuaTableKey(&d.m_luaUiData, kCaptureEndsFlashTimeFn));
    if (d.m_resetSystem) d.m_resetSystem->ReloadLua(lua, d.m_luaUiData);
    if (d.m_upgradesSystem) d.m_upgradesSystem->ReloadLua(lua, d.m_luaVehicleUpgrades);
    if (d.m_sectorUpgradeSystem) d.m_sectorUpgradeSystem->ReloadLua(lua, d.m_luaSectorUpgrades);
    if (d.m_sectorPadSystem) d.m_sectorPadSystem->ReloadLua(lua, d.m_luaSectorUpgrades);

    if (d.m_trackEffectSystem && d.m_trackIconBillboards) {
        // Read once and used twice, so the effect system and the icon shading cannot get different
        // values. The shading is filled by position, which makes the order of the four values
        // matter.
        const TrackEffectConfig config = LoadTrackEffectConfig(lua, kTrackEffectConfigFn);
        d.m_trackEffectSystem->m_config = config;
        d.m_trackIconBillboards->m_iconShading = {config.iconUnrevealedGreyscale, config.iconRevealedAlpha,
                                                  config.iconUnrevealedAlpha, config.iconEmissive};
    }

    if (d.m_abilityUpgradeMenu) d.m_abilityUpgradeMenu->ReloadLuaData(lua, d.m_luaUiData);
}

// Gives a player's team the colour named by the car it drives, by swapping that name and its
// colours with the team's own. For team 0 and a wanted name at index 3, names 0 and 3 change
// places, and so do entries 1 and 4 in the four colour tables. Swapping, unlike copying, keeps two
// teams from ending up with the same colour.
void GameplayData::ApplyVehicleTeamColours() {
    if (!m_matchVehicleColours || !m_playerSystem || !m_vehicles) return;
    const u32 numNames = m_teamColourNames.Length();
    // Runs from the last player to the first, so when two players want conflicting colours the
    // lower index swaps last and wins.
    for (u32 p = m_playerSystem->NumPlayers(); p-- > 0;) {
        const Player* player = m_playerSystem->GetPlayer(int(p));
        if (!player || !player->vehicle.IsValid()) continue;
        const GameVehicle* vehicle = m_vehicles->Find(player->vehicle);
        if (!vehicle) continue;
        const rde::string& wanted = vehicle->m_carConfig.teamColour;
        for (u32 i = 0; i < numNames; ++i) {
            if (m_teamColourNames[i].length() != wanted.length() || m_teamColourNames[i] != wanted) continue;
            // A team with no name or colour entry (a spectator's -1 among
            // them) has nothing to swap with.
            const s32 team = player->teamId;
            const u32 t = u32(team);
            // The index is checked against both the name list and the colour tables, as the
            // scripts decide how many names there are. The signed test stands first because a team
            // of -1 turns into a huge unsigned t.
            const bool inTables = team >= 0 && t < numNames && t + 1 < kNumTeamColours && i + 1 < kNumTeamColours;
            if (t != i && inTables) {
                std::swap(m_teamColourNames[i], m_teamColourNames[t]);
                // The names and the four tables have to move together; a table left out would show
                // the old colour under the new name. Colours sit one entry later than names
                // because entry 0 is neutral.
                for (TVec4<float>* table : {m_barrierColours, m_sectorHudColours, m_nameHudColours, m_trackColours})
                    std::swap(table[t + 1], table[i + 1]);
            }
            break;
        }
    }
}

// Prepares a loaded scene: the scene object first, then the vehicles and their colours, the driver
// names, and last the assets. The scene object leads because the developer draw test and the reset
// system's precache are handed it.
void PrecacheGameplay(GameplayData& d, Scope&, const GameplayScriptServices& services, const GameSceneConfig& config,
                      AssetScope* assets) {
    if (!tqVerifyMsg(services.lua, "lua")) return;
    LuaState& lua = *services.lua;

    ScriptNewScene(d.m_luaScene, lua, d.m_luaSceneClass, config.scene.c_str(), services.models, assets);
    // The content names a scene its scripts do not make.
    if (d.m_luaScene.Empty()) tqFatalExit(1, "%s", kMissingSceneText);
    d.m_sceneHasGetAofx = ScriptHasGetAofx(lua);
    // Remembered so that DeveloperDraw can test a flag on each frame.
    d.m_sceneHasDeveloperDraw = ScriptHasDeveloperDraw(lua, d.m_luaScene);

    if (d.m_vehicles)
        d.m_vehicles->LoadConfigs(lua, d, services.audio, config.customVehicle, services.parts, config.cars.c_str(),
                                  config.filter.c_str(), config.alternateTeams, d.m_raceRules,
                                  config.teamFilter1.c_str(), config.teamFilter2.c_str(), d.m_playerSystem);

    // The flag must be set and the configurations loaded before the call below, which returns at
    // once without the flag and reads the wanted colour from each vehicle's m_carConfig.
    d.m_matchVehicleColours = config.matchVehicleColours;
    d.ApplyVehicleTeamColours();

    if (d.m_playerSystem && !config.playerName.empty())
        d.m_playerSystem->SetPlayerName(0, config.playerName.c_str());
    if (d.m_playerSystem && d.m_vehicles && config.nameAiDriversByCar) {
        for (u32 p = 0; p < d.m_playerSystem->NumPlayers(); ++p) {
            const Player* player = d.m_playerSystem->GetPlayer(int(p));
            // A player with a non-zero clientId keeps the name it has. The others take the name of
            // their car, which is why this follows LoadConfigs.
            if (!player || player->clientId != 0 || !player->vehicle.IsValid()) continue;
            if (const GameVehicle* v = d.m_vehicles->Find(player->vehicle))
                d.m_playerSystem->SetPlayerName(int(p), v->m_carConfig.name.c_str());
        }
    }

    if (d.m_upgradesSystem && services.models && assets) d.m_upgradesSystem->Precache(*services.models, *assets);
    if (d.m_resetSystem) d.m_resetSystem->Precache(lua, d.m_luaScene);
    if (d.m_trackIconBillboards && services.textures && assets)
        d.m_trackIconBillboards->Precache(*services.textures, *assets);
    // The map's key is the texture name and its value the raw id, so the loop variable must be a
    // reference for the id to reach the map.
    if (services.textures && assets) {
        for (auto& icon : d.m_abilityIcons)
            icon.second = services.textures->Load(*assets, GetTextureRaw(icon.first.c_str())).Id().Value();
    }
}

}  // namespace tavik
