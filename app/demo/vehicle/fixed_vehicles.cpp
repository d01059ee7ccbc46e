#include "vehicle/fixed_vehicles.h"

#include "tavik/core/service_life.h"

namespace tavik {

FixedVehicles::FixedVehicles(Scope&, AssetScope&, Inventory& inventory) : m_inventory(&inventory) {
    internal::ReportServiceLife("FixedVehicles", this, true);
}

FixedVehicles::~FixedVehicles() { internal::ReportServiceLife("FixedVehicles", this, false); }

}  // namespace tavik
