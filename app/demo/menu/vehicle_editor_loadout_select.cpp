/*
 * Reads the loadouts from the scripts once at construction and shows the selected one on two
 * quads, one for its info and one for its slots. Loading the Lua data builds the quads on first
 * use, and selecting a loadout points them at its documents and looks up its abilities' names and
 * icons. The per-frame update then only copies this stored state into the visual record, without
 * calling a script.
 */
#include "menu/vehicle_editor_loadout_select.h"

#include <cstdio>

#include "menu/hub_script_calls.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "vehicle/loadout_calls.h"

namespace tavik {

VehicleEditorLoadoutSelect::VehicleEditorLoadoutSelect(Scope&, LuaState* lua) {
    if (!lua || !lua->L) return;
    LuaTableReference table;
    TryGetGlobal(table, lua->L, LuaGlobalKey("loadout", true));
    if (table.Empty()) return;
    const ArrayData<rde::string> names = LuaCallArray<rde::string, 0>(*lua, LuaTableFunction(&table, "GetAllLoadouts"));
    m_loadoutNames.reserve(names.Length());
    m_loadouts.reserve(names.Length());
    for (u32 i = 0; i < names.Length(); ++i) {
        m_loadoutNames.push_back(names[i]);
        m_loadouts.push_back(ScriptGetLoadout(*lua, table, names[i].c_str()));
    }
    table.Release(lua->L);
    // Done in a second pass because growing the name list could move its strings and leave earlier
    // pointers dangling. The list must not change afterwards either.
    for (const rde::string& name : m_loadoutNames) m_namePointers.push_back(name.c_str());
}

void VehicleEditorLoadoutSelect::LoadLuaData(Scope& scope, LuaState& lua, const LuaTableReference& hub) {
    const VehicleEditorLoadoutSelectData layout =
        LuaCallTableForRecord(lua, hub, "VehicleEditorLoadoutSelect", VehicleEditorLoadoutSelectData());
    m_layout = layout;
    // The quads are made together, so testing one covers both. Later loads keep them and only run
    // InitializeLua again.
    if (!m_infoQuad) {
        // The first loadout's documents; without one there is nothing to show.
        if (m_loadouts.empty()) return;
        const LoadoutConfig& first = m_loadouts[0];
        m_infoQuad = scope.New<RMLQuad>(scope, first.infoRML.c_str(), "CurvedVehicleEditorLoadoutInfoSetup",
                                        "VehicleEditorLoadoutInfoQuad", layout.infoWidth, layout.infoHeight);
        m_slotsQuad = scope.New<RMLQuad>(scope, first.slotsRML.c_str(), "CurvedVehicleEditorLoadoutSlotsSetup",
                                         "VehicleEditorLoadoutSlotsQuad", layout.slotsWidth, layout.slotsHeight);
    }
    m_infoQuad->InitializeLua(lua);
    m_slotsQuad->InitializeLua(lua);
}

void VehicleEditorLoadoutSelect::SetSelected(LuaState* lua, u32 index) {
    if (!tqVerifyMsg(index < m_loadouts.size(), "i<length")) return;
    const LoadoutConfig& loadout = m_loadouts[index];
    if (m_infoQuad) {
        m_infoQuad->m_documentName = loadout.infoRML;
        m_infoQuad->m_reloadRequested = true;
    }
    if (m_slotsQuad) {
        m_slotsQuad->m_documentName = loadout.slotsRML;
        m_slotsQuad->m_reloadRequested = true;
    }
    const rde::string* abilities[kSlots] = {&loadout.slot1, &loadout.slot2, &loadout.slot3, &loadout.slot4,
                                            &loadout.slotFusion};
    for (u32 k = 0; k < kSlots; ++k) {
        // Cleared first, so an empty slot or a call without scripts does not keep the previous
        // loadout's ability.
        m_slotNames[k] = rde::string();
        m_slotIcons[k] = rde::string();
        if (abilities[k]->empty() || !lua) continue;
        const AbilityConfigCopy ability = ScriptGetAbility(*lua, abilities[k]->c_str());
        m_slotNames[k] = ability.displayName;
        m_slotIcons[k] = ability.hudIconTexture;
    }
}

void VehicleEditorLoadoutSelect::Update(Scope& frameScope, bool visible, VehicleEditorLoadoutVisual& visual) const {
    visual.visible = visible;
    // A hidden frame sets nothing but the flag, so readers must check it before using the other
    // fields.
    if (!visible) return;
    for (u32 k = 0; k < kSlots; ++k) {
        snprintf(visual.slotIcons[k], VehicleEditorLoadoutVisual::kTextSize, "%s", m_slotIcons[k].c_str());
        snprintf(visual.slotNames[k], VehicleEditorLoadoutVisual::kTextSize, "%s", m_slotNames[k].c_str());
    }
    if (m_infoQuad) m_infoQuad->ExportVisualData(frameScope, visual.info, 0.0f, 0.0f, 1.0f, 0.0f);
    if (m_slotsQuad) m_slotsQuad->ExportVisualData(frameScope, visual.slots, 0.0f, 0.0f, 1.0f, 0.0f);
}

}  // namespace tavik
