/*
 * Keeps the list of offered parts and turns the player's presses into requests. SetParts refills
 * the fixed array and opens the grid; Update copies the state into the frame's visual and returns
 * at most one action. Nothing here alters a vehicle: the caller has to carry out the returned
 * action.
 */
#include "menu/vehicle_editor_part_grid.h"

#include "vehicle/vehicle_parts.h"

namespace tavik {

VehicleEditorPartGrid::VehicleEditorPartGrid(Scope&) {}

void VehicleEditorPartGrid::SetParts(const rde::vector<SparePart>& spares, const rde::vector<FittedPart>& installed,
                                     const rde::vector<FittedPart>& used, const char*) {
    m_count = 0;
    auto add = [this](const VehiclePartDef* def, const rde::string& name, bool hasSpare) {
        if (m_count >= kMaxItems) return;
        PartGridItem& item = m_items[m_count++];
        item.def = def;
        item.name = name;
        item.hasSpare = hasSpare;
    };
    // The order decides what is lost at the cap of 70: with 10 installed, 50 spare and 20 used
    // parts, the last 10 used ones are dropped.
    for (const FittedPart& part : installed) add(part.m_partDef, part.m_acquired, true);
    for (const SparePart& part : spares) add(part.m_partDef, part.m_acquired, true);
    for (const FittedPart& part : used) add(part.m_partDef, part.m_acquired, false);
    m_active = true;
    m_changed = true;
    // An empty list selects -1, which makes Update return no action.
    m_selected = m_count > 0 ? 0 : -1;
}

PartGridSelection VehicleEditorPartGrid::Update(Scope&, MenuUserInput& input, const FrameTimeSample&, LuaState*,
                                                const VehiclePart*, PartGridVisual& visual, bool modal, const char*,
                                                const char*) {
    PartGridSelection result;
    visual.active = m_active;
    if (!m_active) return result;
    if (!modal && input.cancel.presses) {
        input.cancel.presses = 0;
        m_active = false;
        visual.active = false;
        return result;
    }
    visual.selected = m_selected;
    visual.count = m_count;
    visual.modal = modal;
    // The change is handed over once: the flag is cleared as soon as a visual carries it.
    visual.changed = m_changed;
    m_changed = false;
    if (modal || m_selected < 0 || u32(m_selected) >= m_count) return result;
    const PartGridItem& item = m_items[m_selected];
    // When both are pressed, ok wins and the uninstall press stays in input.
    if (input.ok.presses) {
        input.ok.presses = 0;
        result.action = PartGridSelection::Install;
        result.def = item.def;
        result.hasSpare = item.hasSpare;
    } else if (input.uninstall.presses) {
        input.uninstall.presses = 0;
        result.action = PartGridSelection::Uninstall;
        result.def = item.def;
    }
    return result;
}

}  // namespace tavik
