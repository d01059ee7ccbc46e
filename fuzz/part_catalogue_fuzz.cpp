// Every input as the part catalogue: an accepted one borrows only its own
// texts and names one slot per part; no input is asserted.
#include "fuzz/fuzz_entry.h"
#include "fuzz/part_catalogue_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunPartCatalogueInput};
