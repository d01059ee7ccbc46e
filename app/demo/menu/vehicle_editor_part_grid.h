#pragma once
// The vehicle editor's part picker: the parts a page offers, one per grid
// cell, with the selection the editor acts on.
//
// Threads: SetParts and Update in the hub's update.
#include "game/components/user_input.h"
#include "gameplay/frame_time_sample.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/vector.h"

namespace tavik {

class LuaState;
class Scope;
struct FittedPart;
struct SparePart;
struct VehiclePart;
struct VehiclePartDef;

// One cell's part.
struct PartGridItem {
    const VehiclePartDef* def = nullptr;  // the catalogue's
    rde::string name;
    bool hasSpare = false;  // false: only on another vehicle
};

// The grid's share of the editor's frame record.
struct PartGridVisual {
    s32 selected = -1;
    u32 count = 0;
    bool active = false;
    bool modal = false;
    bool changed = false;
};

// What Update asks the editor to do.
struct PartGridSelection {
    enum Action : u32 { None = 0, Install = 1, Uninstall = 2 };

    const VehiclePartDef* def = nullptr;
    bool hasSpare = true;
    Action action = None;
};

class VehicleEditorPartGrid {
public:
    static constexpr u32 kMaxItems = 70;

    explicit VehicleEditorPartGrid(Scope& scope);
    VehicleEditorPartGrid(const VehicleEditorPartGrid&) = delete;
    VehicleEditorPartGrid& operator=(const VehicleEditorPartGrid&) = delete;

    // Installed parts first, then spares, then parts of other vehicles, up to
    // kMaxItems; opens the grid on the first.
    void SetParts(const rde::vector<SparePart>& spares, const rde::vector<FittedPart>& installed,
                  const rde::vector<FittedPart>& used, const char* sort);
    // cancel closes the grid, ok asks to install and uninstall to remove the
    // selected part; none of them while modal. Handled presses are consumed.
    PartGridSelection Update(Scope& frameScope, MenuUserInput& input, const FrameTimeSample& time, LuaState* lua,
                             const VehiclePart* vehicle, PartGridVisual& visual, bool modal, const char* filter,
                             const char* sort);
    bool IsActive() const { return m_active; }

    PartGridItem m_items[kMaxItems];
    u32 m_count = 0;
    s32 m_selected = 0;
    bool m_active = false;
    bool m_changed = true;
};

}  // namespace tavik
