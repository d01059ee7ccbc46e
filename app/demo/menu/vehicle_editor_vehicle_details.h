#pragma once
// The vehicle editor's curved panel with the edited vehicle's make, model,
// name and loadout.
//
// Threads: Update in the hub's update; the quad's markup in the markup pass.
#include "menu/rml_quad.h"
#include "tavik/core/ptr.h"
#include "tavik/core/types.h"
#include "ui/markup_cache.h"

namespace tavik {

class Scope;
struct VehiclePart;

// The panel's share of the editor's frame record; texts cut to their room.
struct VehicleEditorDetailsVisual {
    static constexpr u32 kTextSize = 64;

    RMLQuadVisual quad;
    char make[kTextSize] = {};
    char model[kTextSize] = {};
    char vehicleName[kTextSize] = {};
    char loadout[kTextSize] = {};
    bool visible = false;
};

class VehicleEditorVehicleDetails {
public:
    explicit VehicleEditorVehicleDetails(Scope& scope);
    VehicleEditorVehicleDetails(const VehicleEditorVehicleDetails&) = delete;
    VehicleEditorVehicleDetails& operator=(const VehicleEditorVehicleDetails&) = delete;

    void Update(Scope& frameScope, const VehiclePart* vehicle, VehicleEditorDetailsVisual& visual) const;

    MarkupCache m_markupCache;
    Ptr<RMLQuad> m_quad;
    bool m_visible = false;
};

}  // namespace tavik
