// The results menu view's layouts from the race's rules table.
#include "hud/results_menu.h"
#include "render/camera_data.h"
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

void ResultsMenuV::UpdateScene(gx::GpuContext&, const ResultsMenuVisual*, const CameraData& view, gx::ModelGroup*) {
    tqPROFILE_ZONE("ResultsMenuV_UpdateScene");
    m_sceneUpdates.Note(RenderTime{}, view.viewMask);
}

}  // namespace tavik
