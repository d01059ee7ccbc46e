#include "online/inventory.h"

#include "tavik/core/service_journal.h"

namespace tavik {

Inventory::Inventory(Scope&) { internal::JournalService("Inventory", true); }

Inventory::~Inventory() { internal::JournalService("Inventory", false); }

// Item downloads and uploads go through the platform glue, which hands
// their results over here.
void Inventory::Update(float) {}

}  // namespace tavik
