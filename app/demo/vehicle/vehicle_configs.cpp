// Choosing and applying car configurations from the scripts.
#include "vehicle/vehicle_configs.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "config/startup_options.h"
#include "gameplay/gameplay_data.h"
#include "gameplay/player_system.h"
#include "tavik/core/assert.h"
#include "tavik/core/hash.h"
#include "tavik/core/math/random.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/loadout.h"
#include "vehicle/vehicle_parts.h"
#include "vehicle/vehicle_audio_hooks.h"
#include "vehicle/vehicle_script.h"

namespace tavik {

namespace {

// A plain substring test: an empty part matches every name, and part must not be null.
bool NameContains(const rde::string& name, const char* part) { return strstr(name.c_str(), part) != nullptr; }
// A null text equals no name, so callers may pass a missing player configuration.
bool Equals(const rde::string& name, const char* text) { return text && name.compare(text) == 0; }
const char* OrEmpty(const char* text) { return text ? text : ""; }

// Takes a random entry out of list: the last entry fills its place.
rde::string Draw(CarConfigNames& list) {
    // The list must not be empty: an index of 0 would still come back and there would be no entry
    // to read. Both callers test for that first.
    const u32 i = RandomConfigIndex(u32(GetThreadRandom()()), u32(list.size()));
    rde::string taken = list[i];
    // Filling the gap from the back avoids shifting the rest but changes the order of what
    // remains. The entry was copied out first, so drawing the last one works too.
    list[i] = list.back();
    list.pop_back();
    return taken;
}

void Append(CarConfigNames& to, const CarConfigNames& from) {
    for (const rde::string& s : from) to.push_back(s);
}

template <class Slot, class Value>
u32 HashEntries(u32 h, const rde::vector<rde::pair<Slot, Value>>& list) {
    for (const auto& entry : list) {
        u32 value;
        if constexpr (std::is_same_v<Value, AssetName>)
            value = entry.second.name;
        else
            value = entry.second;
        // Each entry is fed as five bytes, the slot cut to one byte and then the value with its
        // low byte first, so struct padding and the machine's byte order play no part. Slot 3 with
        // value 0x01020304 gives 03 04 03 02 01.
        const u8 bytes[5] = {u8(entry.first), u8(value), u8(value >> 8), u8(value >> 16), u8(value >> 24)};
        h = Fnv32aBytes(bytes, sizeof bytes, h);
    }
    return h;
}

}  // namespace

// Chains one running hash through the four lists, so the order of entries and of lists counts.
// With all four empty the result is 0.
u32 CarConfigPartsHash(const CarConfig& c) {
    u32 h = 0;
    h = HashEntries(h, c.bodyAssets);
    h = HashEntries(h, c.cornerAssets);
    h = HashEntries(h, c.bodyItems);
    h = HashEntries(h, c.cornerItems);
    return h;
}

// Scales a 32-bit random number onto 0 to m - 1. kScale is very nearly 1 / (2^32 - 1), so the
// largest random value lands on m - 1 and never beyond. Because it rounds to nearest, the two end
// indices get half the share of an inner one: for m = 3 the shares are about 1/4, 1/2 and 1/4.
u32 RandomConfigIndex(u32 random, u32 m) {
    // Without this, m - 1 would wrap to 0xFFFFFFFF.
    if (m == 0) return 0;
    constexpr double kScale = 1.0 / 4294967296.0 + 1.0 / 18446744073709551616.0;
    return u32(std::round(double(random) * double(m - 1) * kScale));
}

// Rewrites names in place at its old length: the player's configuration, then the names matching
// the filter in random order, then the others in their old order, repeated from the start if that
// runs short. For example [p, p, a, b] with player p and no filter becomes p, a and b in either
// order, then p again.
void GameVehicleSystem::ShuffleConfigs(CarConfigNames& names, const char* playerConfig, const char* filter) {
    const bool filtered = filter && *filter;
    CarConfigNames pool;
    bool metOther = false;
    for (const rde::string& name : names) {
        if (!metOther) {
            // Only copies of the player's name at the head of the list are dropped. Once another
            // name has been met, a later copy goes into the pool like the rest.
            if (Equals(name, playerConfig)) continue;
            metOther = true;
        }
        if (filtered && !NameContains(name, filter)) continue;
        pool.push_back(name);
    }

    CarConfigNames result;
    // "all" stands for the whole set and is not a car, so it gets no place of its own.
    if (playerConfig && *playerConfig && strcmp(playerConfig, "all") != 0) result.push_back(playerConfig);
    while (!pool.empty()) result.push_back(Draw(pool));
    if (filtered) {
        for (const rde::string& name : names) {
            if (!Equals(name, playerConfig) && !NameContains(name, filter)) result.push_back(name);
        }
    }
    // Nothing to repeat: the list stays as it is.
    if (result.empty()) return;
    for (u32 j = 0; j < names.size(); ++j) names[j] = result[j % result.size()];
}

// Puts the player's configuration first, then alternates random cars of the two teams, starting
// with the team opposite the player's. What is left follows: the longer team, names matching the
// filter but neither team, and names outside the filter.
void GameVehicleSystem::ShuffleAlternateTeams(CarConfigNames& names, const char* playerConfig, const char* filter,
                                              const char* teamFilter1, const char* teamFilter2) {
    tqAssertMsg(playerConfig && *playerConfig, "0 != playerConfig && 0 < strlen(playerConfig)");
    tqAssertMsg(filter && *filter, "0 != filter && 0 < strlen(filter)");
    tqAssertMsg(teamFilter1 && *teamFilter1, "0 != teamFilter1 && 0 < strlen(teamFilter1)");
    tqAssertMsg(teamFilter2 && *teamFilter2, "0 != teamFilter2 && 0 < strlen(teamFilter2)");
    // A missing text sorts as an empty one.
    playerConfig = OrEmpty(playerConfig);
    // The string searches below cannot take null. An empty filter then matches every name.
    filter = OrEmpty(filter);
    teamFilter1 = OrEmpty(teamFilter1);
    teamFilter2 = OrEmpty(teamFilter2);
    tqAssertMsg(strcmp(teamFilter1, teamFilter2) != 0, "0 != strcmp(teamFilter1, teamFilter2)");

    CarConfigNames team1, team2, neutral, others;
    for (const rde::string& name : names) {
        // All copies of the player's name are dropped, since it is added once below. A name that
        // contains both team texts counts as team 1, which is tested first.
        if (Equals(name, playerConfig)) continue;
        if (!NameContains(name, filter))
            others.push_back(name);
        else if (NameContains(name, teamFilter1))
            team1.push_back(name);
        else if (NameContains(name, teamFilter2))
            team2.push_back(name);
        else
            neutral.push_back(name);
    }

    CarConfigNames result;
    result.push_back(playerConfig);
    // The player's rivals first, then the teams take turns.
    CarConfigNames* from = strstr(playerConfig, teamFilter2) ? &team1 : &team2;
    // Stops as soon as the team whose turn it is has run out. With three rivals and one teammate
    // the order is rival, teammate, rival, and the last rival is appended below.
    while (!from->empty()) {
        result.push_back(Draw(*from));
        from = from == &team1 ? &team2 : &team1;
    }
    Append(result, team1);
    Append(result, team2);
    Append(result, neutral);
    Append(result, others);

    tqAssertMsg(result.size() == names.size(), "shuffled.size() == carConfigs.Size()");
    // The sizes differ when names held the player's configuration more than once or not at all.
    // Taking the smaller keeps both indices in range: a surplus entry is dropped, and slots beyond
    // a short result keep their old names.
    const u32 n = result.size() < names.size() ? u32(result.size()) : u32(names.size());
    for (u32 j = 0; j < n; ++j) names[j] = result[j];
}

// Picks a list of configuration names for the race and applies one to each vehicle in the table.
// The list comes from the forced set, else the player's configuration, else "all".
void GameVehicleSystem::LoadConfigs(LuaState& lua, GameplayData& data, VehicleAudioHooks* audio, const VehiclePart* chassis,
                                    VehicleParts* parts, const char* playerConfig, const char* filter,
                                    bool alternateTeams, const RaceRules& rules, const char* teamFilter1,
                                    const char* teamFilter2, const PlayerSystem* players) {
    // Kept for ReloadConfig and ReloadLuaData, which are not told the track type.
    m_trackType = s32(rules.trackType);
    const char* forced = rules.forcedVehicle.empty() ? nullptr : rules.forcedVehicle.c_str();
    const char* set = !rules.forcedVehicleSet.empty() ? rules.forcedVehicleSet.c_str()
                      : playerConfig                 ? playerConfig
                                                     : "all";
    CarConfigNames names = ScriptGetCarConfigs(lua, set);

    const StartupOptions& options = GetStartupOptions();
    const bool competition = options.CompetitionSet();
    if (options.tutorial || (competition && rules.forcedVehicleSet.empty())) {
        LuaTableReference hub;
        TryGetGlobal(hub, lua.L, LuaGlobalKey("HubMenu"));
        const rde::string first = LuaPCallResult<0>(
            lua, LuaTableKey(&hub, competition ? "GetCompetitionVehicle" : "GetTutorialVehicle"), 1, rde::string(),
            [](lua_State* L, int index, rde::string& out, LuaErrorSink sink) { FetchLuaResult(L, index, out, sink); });
        if (!hub.Empty()) hub.Release(lua.L);
        // Goes in before the shuffle, so it is sure to be vehicle 0's name only when no shuffle
        // runs.
        names.insert(names.begin(), first);
    }

    if (rules.winCondition != GameRules::MainMenu && !forced) {
        if (alternateTeams)
            ShuffleAlternateTeams(names, playerConfig, filter, teamFilter1, teamFilter2);
        else
            ShuffleConfigs(names, playerConfig, filter);
    }
    // An empty list would make the modulo below divide by zero.
    if (!tqVerifyMsg(!names.empty(), "carConfigs.length")) return;

    const u32 n = u32(names.size());
    for (Iterator it = begin(); it != end(); ++it) {
        const u32 i = it.GetId().Index();
        // The main menu shows each name once and leaves surplus vehicles alone. In a race the
        // names wrap: with three names, vehicle index 4 gets name 1.
        if (rules.winCondition == GameRules::MainMenu && i >= n) continue;
        const char* name = names[i % n].c_str();
        if (forced && players) {
            for (u32 p = 0; p < players->NumPlayers(); ++p) {
                // An id's value is its index plus one, 0 meaning no vehicle. The first player
                // holding this vehicle settles the matter, and the forced car goes to local
                // drivers only.
                if (players->GetPlayer(p)->vehicle.Value() != i + 1) continue;
                if (players->IsLocalDriver(p)) name = forced;
                break;
            }
        }
        // The assembled chassis belongs to the first vehicle alone, and a forced vehicle overrides
        // it.
        const VehiclePart* ownChassis = i == 0 && !forced ? chassis : nullptr;
        it->ApplyConfig(lua, data, audio, name, ownChassis, parts, rules.trackType, rules);
    }
}

void GameVehicleSystem::HackLoadConfig(LuaState& lua, GameplayData& data, VehicleAudioHooks* audio,
                                       const VehiclePart* chassis, VehicleParts* parts, GameVehicleId id) {
    GameVehicle* v = Find(id);
    if (!tqVerifyMsg(v, "vehicleId")) return;
    // ApplyConfig loads "default" for the name "all". The track counts as flat here, whatever type
    // LoadConfigs remembered.
    v->ApplyConfig(lua, data, audio, "all", chassis, parts, TrackType::Type::Flat, data.m_raceRules);
}

void GameVehicleSystem::ReloadConfig(GameVehicleId id, LuaState& lua, GameplayData& data, VehicleAudioHooks* audio,
                                     VehicleParts* parts, const char* configName) {
    // An id beyond the table names no vehicle, as 0 does.
    if (!tqVerifyMsg(id.IsValid() && id.Index() < Capacity(), "id")) return;
    GameVehicle* v = Find(id);
    if (!v) return;
    // No chassis is passed, so the parts come from the named configuration and not from an
    // assembled car.
    v->ApplyConfig(lua, data, audio, configName, nullptr, parts, TrackType::Type(m_trackType), data.m_raceRules);
}

void GameVehicleSystem::ReloadLuaData(Scope& scope, LuaState& lua, TrackAbilitySystem* abilities,
                                      VehicleParts* parts) {
    // Refreshes the shared vehicle configuration first, then each vehicle's loadout, then the
    // track ability components already in use.
    LoadVehicleConfig(lua, TrackType::Type(m_trackType), parts);
    for (GameVehicle& v : *this) {
        // A vehicle that has had no configuration applied has no loadout to refresh.
        if (!v.m_loadout) continue;
        v.m_loadout->Load(scope, lua);
        if (!abilities) continue;
        for (u32 k = 0; k < Loadout::kNumSlots; ++k) {
            const TrackAbilityComponentId id = v.m_trackAbilities[k].Get();
            const AbilityConfig& slot = v.m_loadout->slots[k];
            // Only a slot that has a component and still holds a track ability after the reload is
            // written; other components keep their settings.
            if (!id.IsValid() || slot.abilityType != AbilityConfig::TrackAbility) continue;
            if (!tqVerifyMsg(slot.trackAbility, "effect")) continue;
            abilities->SetComponent(id, *slot.trackAbility);
        }
    }
}

// Replaces everything the vehicle takes from its configuration. The order matters: the old loadout
// goes first, m_carConfig is stored before UpdateParts edits it, and m_configLoaded is set last.
void GameVehicle::ApplyConfig(LuaState& lua, GameplayData& data, VehicleAudioHooks* audio, const char* configName,
                              const VehiclePart* chassis, VehicleParts* parts, TrackType::Type trackType,
                              const RaceRules& rules) {
    // The name may be this vehicle's own: keep a copy before anything changes.
    const rde::string name = chassis ? kAssembledVehicleConfig : OrEmpty(configName);
    // The loadout lives in m_scope, so the pointer is cleared before the unwind would leave it
    // dangling.
    m_loadout = nullptr;
    m_scope->Unwind();

    CarConfig cfg = ScriptGetCarConfig(lua, name.compare("all") == 0 ? "default" : name.c_str());
    // Covers the script's own part lists; UpdateParts may replace those lists later without
    // changing this hash.
    cfg.partsHash = CarConfigPartsHash(cfg);
    if (!rules.physicsOverride.empty()) {
        cfg.physics = rules.physicsOverride;
        // An overriding physics name is paired with the default car's track physics, not with this
        // car's.
        cfg.trackPhysics = ScriptGetCarConfig(lua, "default").trackPhysics;
    }
    // A loadout whose name already starts with "expo" is kept.
    if (GetStartupOptions().expoloadout && strncmp(cfg.loadout.c_str(), "expo", 4) != 0) cfg.loadout = kExpoLoadout;

    m_configName = name;
    m_carConfig = cfg;
    m_hasSeparateCapacitor = cfg.hasSeparateCapacitor;
    m_partsDirty = true;

    rde::string loadoutName = cfg.loadout;
    if (chassis) {
        if (!chassis->m_loadout.empty()) loadoutName = chassis->m_loadout;
        UpdateParts(chassis);
    }
    // The last word on the loadout: the rules' choice beats the chassis's, which beats the
    // configuration's.
    if (!rules.forcedLoadout.empty()) loadoutName = rules.forcedLoadout;

    LoadPhysics(lua, trackType, parts);

    Loadout* loadout = m_scope->New<Loadout>();
    // The name is set before Load, and m_loadout takes the object only once it is loaded.
    loadout->name = loadoutName;
    loadout->Load(m_scope, lua);
    m_loadout = loadout;

    const PaintGradients paints =
        cfg.paint.empty() ? PaintGradients()
                          : ScriptGetVehiclePaints<VehiclePaintConfig>(lua, cfg.paint.c_str()).cosGradients;
    const VehicleLightsConfig lights =
        cfg.lights.empty() ? VehicleLightsConfig{} : ScriptGetVehicleLights<VehicleLightsConfig>(lua, cfg.lights.c_str());
    m_model.SetLightsAndPaint(paints, lights);

    // Each system may be absent, and Find may give nothing for this vehicle; either way that name
    // is skipped. Fusion and booster both take the booster name.
    if (data.m_fusionSystem) {
        if (FusionComponent* c = data.m_fusionSystem->Find(m_fusion.Get())) c->fusionName = cfg.booster;
    }
    if (data.m_boosterSystem) {
        if (BoosterComponent* c = data.m_boosterSystem->Find(m_booster.Get())) c->boostName = cfg.booster;
    }
    if (data.m_gliderSystem) {
        if (GliderComponent* c = data.m_gliderSystem->Find(m_glider.Get())) c->aeroConfigName = cfg.aero;
    }

    if (audio) audio->NewVehicle(lua, m_script, cfg.audio.c_str(), rules.winCondition == GameRules::MainMenu);
    m_configLoaded = true;
}

// Rebuilds the part lists and the fitted shares from an assembled car. The lists are emptied
// first, so a null chassis leaves them empty.
void GameVehicle::UpdateParts(const VehiclePart* chassis) {
    m_carConfig.bodyAssets.clear();
    m_carConfig.cornerAssets.clear();
    m_carConfig.bodyItems.clear();
    m_carConfig.cornerItems.clear();
    if (!chassis) return;
    if (chassis->m_partDef) m_carConfig.bodyItems.push_back({chassis->m_partDef->m_bodyPartId, chassis->m_partDef->m_itemDefId});

    // The body slots come first, and the corner slots start at index BodyPartModel_NumOf, where
    // the walk at the end begins.
    tqAssertMsg(chassis->ChildSlots() == VehicleParts::kChassisSlots,
                "vehicle->m_children.size() == CarConfig::BodyPartModel_NumOf + 4");
    u32 wings = 0, aero = 0;
    bool boost = false, kers = false;
    for (u32 i = 0; i < CarConfig::BodyPartModel_NumOf; ++i) {
        const VehiclePart* part = chassis->Child(i);
        if (!part) continue;
        const VehiclePartDef* def = part->m_partDef;
        if (!tqVerifyMsg(def, "bodyPart->m_partDef")) continue;
        // A slot the car has no place for would reach past the model's slots.
        if (!tqVerifyMsg(def->m_bodyPartId != CarConfig::BodyPartModel_NumOf,
                         "CarConfig::BodyPartModel_NumOf != bodyPart->m_partDef->m_bodyPartId"))
            continue;
        // The item is filed under the definition's own part id, while the counts below go by the
        // slot it sits in.
        m_carConfig.bodyItems.push_back({def->m_bodyPartId, def->m_itemDefId});
        switch (i) {
            case CarConfig::Wings:
            case CarConfig::AeroInner:
                ++wings;
                break;
            case CarConfig::AeroMain:
            case CarConfig::AeroSide:
            case CarConfig::AeroSpoilerFront:
                ++aero;
                break;
            case CarConfig::Boost:
                boost = true;
                break;
            case CarConfig::Kers:
                kers = true;
                break;
            default:
                break;
        }
    }
    m_kersFitted = kers ? 1.0f : 0.0f;
    m_boostFitted = boost ? 1.0f : 0.0f;
    m_partsDirty = true;
    // Shares of the slots counted above, three for aero and two for wings: two aero parts give
    // about 0.67, one wing part 0.5.
    m_aeroFitted = float(aero) * 0.33333334f;
    m_wingsFitted = float(wings) * 0.5f;

    // Follows a chain down from the first corner slot: each part's single child is the next one,
    // and a part with any other number of slots ends it.
    for (const VehiclePart* part = chassis->Child(CarConfig::BodyPartModel_NumOf); part;
         part = part->ChildSlots() == 1 ? part->Child(0) : nullptr) {
        const VehiclePartDef* def = part->m_partDef;
        // A missing definition ends the walk, whereas a part with no corner place is only left out
        // and its child is still visited.
        if (!tqVerifyMsg(def, "cornerPart->m_partDef")) break;
        if (tqVerifyMsg(def->m_cornerPartId != CarConfig::CornerPartModel_NumOf,
                        "CarConfig::CornerPartModel_NumOf != cornerPart->m_partDef->m_cornerPartId"))
            m_carConfig.cornerItems.push_back({def->m_cornerPartId, def->m_itemDefId});
    }
}

}  // namespace tavik
