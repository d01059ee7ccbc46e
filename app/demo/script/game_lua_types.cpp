#include "script/game_lua_types.h"

#include "config/race_rules.h"
#include "render/aofx.h"
#include "tavik/input/control_icon_tracker.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

void RegisterGameLuaTypes(lua_State* L) {
    RegisterLuaType<GameRules>(L);
    RegisterLuaType<TrackType::Type>(L);
    RegisterLuaType<SectorUpgradeType>(L);
    RegisterLuaType<RRCellAccess>(L);
    RegisterLuaType<AofxLayerProcess::Type>(L);
    RegisterLuaType<AofxBlurRadius::Type>(L);
    RegisterLuaType<AofxSampleCount::Type>(L);
    RegisterLuaType<AofxLayer>(L);
    RegisterLuaType<AofxParams>(L);
    RegisterLuaType<ControlIconList>(L);
    RegisterLuaType<ControlIconTracker>(L);

    RegisterLuaType<AssetName>(L);
}

}  // namespace tavik
