// Every input as a controls file: a refused file changes nothing and an
// accepted one keeps its rules; no input is asserted.
#include "fuzz/controls_fuzz_driver.h"
#include "fuzz/fuzz_entry.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunControlsInput};
