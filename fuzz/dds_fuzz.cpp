// Every input through the DDS loader over the Direct3D 11 stand-in: damaged
// files are outside data, checked and never asserted.
#include "fuzz/dds_fuzz_driver.h"
#include "fuzz/fuzz_entry.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunDdsInput};
