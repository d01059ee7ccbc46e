/*
 * Fills a vehicle's five ability slots and two menu texts from Lua. Load looks up the global
 * "loadout" table, makes one protected call for the loadout's record, then one more for each slot
 * that names an ability. The two Read functions are the callbacks that turn a call's result into a
 * native struct. They report problems through the error sink and detect them by watching its
 * failure count.
 */
#include "vehicle/loadout.h"

#include "gameplay/component_tables.h"
#include "vehicle/loadout_config.h"
#include "tavik/core/string.h"
#include "tavik/lua/lua_call.h"
#include "vehicle/loadout_calls.h"

namespace tavik {

namespace {

// Without a sink this is false, so the readers then carry on to the next member.
bool Failed(LuaErrorSink sink, u32 before) { return sink && sink->failures != before; }

// A record table's text member; nil gives "".
bool ReadText(lua_State* L, int table, const char* key, rde::string& out, LuaErrorSink sink) {
    // The count is taken first so that only this member's failure counts, not an earlier one in
    // the same sink.
    const u32 before = sink ? sink->failures : 0;
    lua_getfield(L, table, key);
    FetchLuaResult(L, lua_gettop(L), out, sink);
    // Popping before the check keeps the Lua stack balanced on both outcomes.
    lua_pop(L, 1);
    return !Failed(sink, before);
}

bool IsTable(lua_State* L, int index, const char* type, LuaErrorSink sink) {
    const int luaType = lua_type(L, index);
    if (luaType == LUA_TTABLE) return true;
    LuaArgTypeError(L, index, type, lua_typename(L, luaType), sink);
    return false;
}

void ReadLoadoutConfig(lua_State* L, int index, LoadoutConfig& out, LuaErrorSink sink) {
    if (!IsTable(L, index, "struct tavik::LoadoutConfig", sink)) return;
    // The two arrays are parallel: keys[i] is read into texts[i], so a new member needs an entry
    // in both at the same place, and a higher loop bound.
    rde::string* texts[] = {&out.slot1, &out.slot2,   &out.slot3,   &out.slot4,
                            &out.slotFusion, &out.infoRML, &out.slotsRML};
    const char* keys[] = {"slot1", "slot2", "slot3", "slot4", "slotFusion", "infoRML", "slotsRML"};
    for (u32 i = 0; i < 7; ++i) {
        // Stops at the first bad member; those already read stay in out.
        if (!ReadText(L, index, keys[i], *texts[i], sink)) return;
    }
}

void ReadAbility(lua_State* L, int index, AbilityConfigCopy& out, LuaErrorSink sink) {
    if (!IsTable(L, index, "struct tavik::AbilityConfig", sink)) return;
    if (!ReadText(L, index, "displayName", out.displayName, sink)) return;
    if (!ReadText(L, index, "hudIconTexture", out.hudIconTexture, sink)) return;
    lua_getfield(L, index, "abilityType");
    const int type = lua_type(L, -1);
    // For nil the fetch is skipped and the type keeps the value out came with, None from
    // ScriptGetAbility.
    if (type != LUA_TNIL)
        FetchLuaEnumeration(L, lua_gettop(L), type, "enum tavik::AbilityConfig::AbilityType", out.abilityType, sink);
    lua_pop(L, 1);
    // The effect is a row value that native code owns.
    lua_getfield(L, index, "trackAbility");
    if (lua_type(L, -1) == LUA_TLIGHTUSERDATA) {
        out.trackAbility = static_cast<TrackAbilityComponent*>(lua_touserdata(L, -1));
    } else if (!lua_isnil(L, -1)) {
        LuaArgTypeError(L, lua_gettop(L), "struct tavik::TrackAbilityComponent *", luaL_typename(L, -1), sink);
    }
    lua_pop(L, 1);
}

}  // namespace

LoadoutConfig ScriptGetLoadout(LuaState& lua, const LuaTableReference& table, const char* name) {
    if (table.Empty()) return LoadoutConfig();
    return LuaPCallResult<1>(lua, LuaTableKey(&table, "GetLoadout"), 1, LoadoutConfig(), &ReadLoadoutConfig, name);
}

AbilityConfigCopy ScriptGetAbility(LuaState& lua, const char* name) {
    return LuaPCallResult<2>(lua, LuaGlobalKey("GetConfig"), 1, AbilityConfigCopy(), &ReadAbility, "abilities/",
                             name);
}

void Loadout::Load(Scope& scope, LuaState& lua) {
    LuaTableReference table;
    TryGetGlobal(table, lua.L, LuaGlobalKey("loadout"));
    if (table.Empty()) return;
    const LoadoutConfig config = ScriptGetLoadout(lua, table, name.c_str());
    // The table is needed only for the one call; config owns its strings, so they stay valid after
    // the release.
    table.Release(lua.L);
    infoRML = config.infoRML;
    slotsRML = config.slotsRML;

    // The order here fixes the slot indices: slots[0] is slot1 and slots[4] is slotFusion.
    const rde::string* abilities[kNumSlots] = {&config.slot1, &config.slot2, &config.slot3, &config.slot4,
                                               &config.slotFusion};
    for (u32 k = 0; k < kNumSlots; ++k) {
        AbilityConfig& slot = slots[k];
        // Clearing comes before the empty test so that a reload leaves nothing of the old ability
        // in a slot that is now empty.
        slot = AbilityConfig();
        if (abilities[k]->empty()) continue;
        const AbilityConfigCopy read = ScriptGetAbility(lua, abilities[k]->c_str());
        // read is destroyed at the end of each pass, so the slot needs copies that live as long as
        // scope.
        slot.displayName = ScopeStrDup(scope, read.displayName.c_str());
        slot.hudIconTexture = ScopeStrDup(scope, read.hudIconTexture.c_str());
        slot.abilityType = read.abilityType;
        slot.trackAbility = read.trackAbility;
    }
}

}  // namespace tavik
