// Every input through the stream-format pool and the shader bytecode
// container over the Direct3D 11 stand-in: damaged packs are outside data,
// checked and never asserted.
#include "fuzz/fuzz_entry.h"
#include "fuzz/sfmt_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunStreamFormatInput};
