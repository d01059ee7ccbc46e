// The popups' pulse rewrite over any inner markup and attribute: only the
// named quoted value changes, to a number, and nothing is asserted.
#include "fuzz/fuzz_entry.h"
#include "fuzz/pulse_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunPulseInput};
