// The inventory's cache file, item definition texts and RAM records: each
// result keeps its rules and no input is asserted.
#include "fuzz/fuzz_entry.h"
#include "fuzz/inventory_fuzz_driver.h"
#include "tavik/web/session_logger.h"

// The platform glue (which writes the cache's ids) names the analytics
// logger; the fuzz build has none, as a run without "analytics" does.
void tavik::SessionLogger::SetParameter(const char*, const char*) {}

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunInventoryInput};
