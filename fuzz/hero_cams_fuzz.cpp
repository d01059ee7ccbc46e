// Every input as a hero-shot file: an accepted list holds only finite
// numbers and shots that last; no input is asserted.
#include "fuzz/fuzz_entry.h"
#include "fuzz/hero_cams_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunHeroCamsInput};
