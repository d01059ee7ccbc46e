/*
 * Switches the sector widgets by writing their enabled flags directly, then passes in the same
 * check.
 */
#include "gameplay/gameplay_data.h"
#include "hud/hud_manager.h"
#include "hud/lua_hud_widgets.h"
#include "hud/race_hud_widgets.h"
#include "tutorial/objectives_korvo/input_objectives.h"

namespace tavik {

TutorialObjective::Result EnableSectorHUDObjective::Check(Scope&, TutorialModule&, ObjectiveContext&,
                                                          GameplayData& gameplay, GameSystems*,
                                                          const FrameTimeSample&, const VehicleUserInput&,
                                                          const TutorialCallbacks&) {
    u32 hud = 0;
    HudManager* huds = FindVehicleHud(gameplay, m_vehicle, hud);
    // Leave before hud is used as an index into the sector widgets.
    if (!huds) return Pass;
    // The player's sector HUD and the shared sector boxes, as the HUD
    // manager's widgets hold them.
    if (SectorHud2* sector = huds->m_sectorHud[hud].Get()) sector->m_enabled = m_enable;
    // Tested apart from the sector HUD, since either widget can be absent. This one has no index,
    // so a step for any one vehicle switches the same boxes.
    if (SectorBoxesHud2* boxes = huds->m_sectorBoxesHud.Get()) boxes->m_enabled = m_enable;
    return Pass;
}

}  // namespace tavik
