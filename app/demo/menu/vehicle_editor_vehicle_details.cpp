/*
 * Turns the edited vehicle into the panel's frame record: texts are copied into fixed buffers and
 * the quad's visual is exported last. When the panel is off, or there is no vehicle or chassis
 * part definition, only the visible flag is written, so a reader has to test it before using the
 * texts.
 */
#include "menu/vehicle_editor_vehicle_details.h"

#include <cstdio>

#include "tavik/core/alloc/scope.h"
#include "tavik/core/assert.h"
#include "vehicle/vehicle_parts.h"

namespace tavik {

VehicleEditorVehicleDetails::VehicleEditorVehicleDetails(Scope& scope) {
    m_quad = scope.New<RMLQuad>(scope, "VehicleEditorVehicleDetails.rml", "CurvedVehicleEditorVehicleDetailsSetup",
                                "VehicleEditorVehicleDetailsQuad", 300, 60);
}

void VehicleEditorVehicleDetails::Update(Scope& frameScope, const VehiclePart* vehicle,
                                         VehicleEditorDetailsVisual& visual) const {
    visual.visible = m_visible;
    if (!m_visible) return;
    if (!vehicle) {
        visual.visible = false;
        return;
    }
    const VehiclePartDef* chassisPartDef = vehicle->m_partDef;
    if (!tqVerifyMsg(chassisPartDef, "chassisPartDef")) {
        visual.visible = false;
        return;
    }
    const VehiclePartDef::PartType& type = chassisPartDef->m_type;
    constexpr size_t n = VehicleEditorDetailsVisual::kTextSize;
    // Each text goes through "%s", so a percent sign in a name stays plain text, and at most 63
    // characters plus the terminator are kept.
    snprintf(visual.make, n, "%s", type.m_first.c_str());
    if (type.m_rest.empty())
        snprintf(visual.model, n, "%s", type.m_second.c_str());
    else
        snprintf(visual.model, n, "%s (%s)", type.m_second.c_str(), type.m_rest.c_str());
    snprintf(visual.vehicleName, n, "%s", vehicle->m_name.c_str());
    snprintf(visual.loadout, n, "%s", vehicle->m_loadout.c_str());
    m_quad->ExportVisualData(frameScope, visual.quad, 0.0f, 0.0f, 1.0f, 0.0f);
}

}  // namespace tavik
