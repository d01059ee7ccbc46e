#include "vehicle/fixed_vehicles.h"

#include "tavik/core/service_journal.h"

namespace tavik {

FixedVehicles::FixedVehicles(Scope&, AssetScope&, Inventory& inventory) : m_inventory(&inventory) {
    internal::JournalService("FixedVehicles", true);
}

FixedVehicles::~FixedVehicles() { internal::JournalService("FixedVehicles", false); }

}  // namespace tavik
