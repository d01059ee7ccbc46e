// Every input through the model or geometry check and the accessors of the
// blobs it accepts: damaged blobs are outside data, checked and never
// asserted.
#include "fuzz/fuzz_entry.h"
#include "fuzz/mesh_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunMeshInput, &tavik::fuzz::IsExpectedMeshAssertion};
