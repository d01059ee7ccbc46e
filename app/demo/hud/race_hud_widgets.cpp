#include "hud/race_hud_widgets.h"

#include "tavik/input/control_icon_tracker.h"
#include "tavik/lua/bindlua.h"
#include "tavik/lua/lua_call.h"

namespace tavik {

ControlsHud::ControlsHud(LuaState& lua, LuaTableReference& object) : LuaHudWidget(lua, object, true, false) {
    if (m_table.Empty() || !lua.L) return;
    m_iconTracker = LuaPCallResult<1>(
        lua, LuaTableKey(&m_table, "GetIconTracker"), 1, static_cast<ControlIconTracker*>(nullptr),
        [](lua_State* L, int index, ControlIconTracker*& out, LuaErrorSink sink) {
            out = FetchLuaUserdataPointer<ControlIconTracker>(L, index, lua_type(L, index), sink);
        },
        m_table);
}

SectorBoxesHud2::SectorBoxesHud2(LuaState& lua, LuaTableReference& boxes, LuaTableReference& teamStats)
    : m_lua(&lua) {
    m_boxesTable.Consume(boxes);
    m_teamStatsTable.Consume(teamStats);
}

SectorBoxesHud2::~SectorBoxesHud2() {
    if (!m_lua || !m_lua->L) return;
    if (!m_boxesTable.Empty()) m_boxesTable.Release(m_lua->L);
    if (!m_teamStatsTable.Empty()) m_teamStatsTable.Release(m_lua->L);
}

}  // namespace tavik
