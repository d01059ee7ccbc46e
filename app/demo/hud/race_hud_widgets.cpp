#include "hud/race_hud_widgets.h"

namespace tavik {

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
