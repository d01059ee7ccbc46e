// Every input through the shader-pack check and the lookups of the packs it
// accepts: damaged packs are outside data, checked and never asserted.
#include "fuzz/fuzz_entry.h"
#include "fuzz/fxp_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunShaderPackInput,
                                               &tavik::fuzz::IsExpectedShaderPackAssertion};
