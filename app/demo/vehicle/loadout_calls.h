#pragma once
// The scripts' loadout calls, shared by the vehicles' loadouts and the
// vehicle editor's loadout preview: their results' texts are copied.
#include "gameplay/ability_config.h"
#include "vehicle/loadout_config.h"
#include "tavik/lua/lua.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

// An ability's record as "GetConfig" gives it.
struct AbilityConfigCopy {
    rde::string displayName;
    rde::string hudIconTexture;
    AbilityConfig::AbilityType abilityType = AbilityConfig::None;
    TrackAbilityComponent* trackAbility = nullptr;
};

class LuaTableReference;

// table.GetLoadout(name) of the scripts' "loadout" table; empty texts
// without the table or after a failed call.
LoadoutConfig ScriptGetLoadout(LuaState& lua, const LuaTableReference& table, const char* name);
// GetConfig("abilities/", name); the empty record after a failed call.
AbilityConfigCopy ScriptGetAbility(LuaState& lua, const char* name);

}  // namespace tavik
