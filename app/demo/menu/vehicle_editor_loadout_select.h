#pragma once
// The vehicle editor's loadout preview: the selected loadout's info and slots
// documents on two curved quads, with each slot's ability icon and name.
// The loadouts come from the scripts' "loadout" table, read once.
//
// Threads: construction and LoadLuaData on the Lua thread; SetSelected and
// Update in the hub's update.
#include "menu/vehicle_editor_menu_def.h"
#include "vehicle/loadout_config.h"
#include "menu/rml_quad.h"
#include "tavik/core/array.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"
#include "ui/markup_cache.h"

namespace tavik {

class LuaState;
class LuaTableReference;
class Scope;

// The preview's share of the editor's frame record; texts cut to their room.
struct VehicleEditorLoadoutVisual {
    static constexpr u32 kSlots = 5;
    static constexpr u32 kTextSize = 64;

    RMLQuadVisual info;
    RMLQuadVisual slots;
    bool visible = false;
    char slotIcons[kSlots][kTextSize] = {};
    char slotNames[kSlots][kTextSize] = {};
};

class VehicleEditorLoadoutSelect {
public:
    static constexpr u32 kSlots = VehicleEditorLoadoutVisual::kSlots;

    // Reads the loadout names ("loadout".GetAllLoadouts) and each loadout
    // ("loadout".GetLoadout), texts copied.
    VehicleEditorLoadoutSelect(Scope& scope, LuaState* lua);
    VehicleEditorLoadoutSelect(const VehicleEditorLoadoutSelect&) = delete;
    VehicleEditorLoadoutSelect& operator=(const VehicleEditorLoadoutSelect&) = delete;

    // The layout from hub.VehicleEditorLoadoutSelect; the two quads made on
    // the first call (on the first loadout's documents), then their curves
    // read. Without loadouts there are no quads.
    void LoadLuaData(Scope& scope, LuaState& lua, const LuaTableReference& hub);
    // Shows loadout index: its documents reload on the next markup pass and
    // each filled slot's ability is looked up. An index past the list does
    // nothing.
    void SetSelected(LuaState* lua, u32 index);
    void Update(Scope& frameScope, bool visible, VehicleEditorLoadoutVisual& visual) const;

    // The loadout names for the stacked menu's entries.
    ArrayView<const char* const> Names() const { return {m_namePointers.data(), u32(m_namePointers.size())}; }

    RMLQuad* m_infoQuad = nullptr;
    RMLQuad* m_slotsQuad = nullptr;
    MarkupCache m_markupCache;
    VehicleEditorLoadoutSelectData m_layout;
    rde::string m_slotIcons[kSlots];
    rde::string m_slotNames[kSlots];
    rde::vector<rde::string> m_loadoutNames;
    rde::vector<LoadoutConfig> m_loadouts;
    rde::vector<const char*> m_namePointers;  // into m_loadoutNames
};

}  // namespace tavik
