// The results menu view's layouts from the race's rules table.
#include "hud/results_menu.h"
#include "tavik/core/profile.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

void ResultsMenuV::LoadLuaData(LuaState& lua, const LuaTableReference& rules) {
    tqPROFILE_ZONE("ResultsMenuV_LoadLuaData");
    if (!lua.L || rules.Empty()) return;
    m_race = LuaCallTableForRecord(lua, rules, "ResultsData", ResultsData{});
    m_timeTrial = LuaCallTableForRecord(lua, rules, "ResultsDataTimeTrial", ResultsDataTimeTrial{});
    m_capture = LuaCallTableForRecord(lua, rules, "ResultsDataCapture", ResultsDataCapture{});
}

}  // namespace tavik
