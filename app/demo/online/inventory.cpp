#include "online/inventory.h"

#include "tavik/core/service_life.h"

namespace tavik {

Inventory::Inventory(Scope&) { internal::ReportServiceLife("Inventory", this, true); }

Inventory::~Inventory() { internal::ReportServiceLife("Inventory", this, false); }

// Item downloads and uploads go through the platform glue, which hands
// their results over here.
void Inventory::Update(float) {}

}  // namespace tavik
