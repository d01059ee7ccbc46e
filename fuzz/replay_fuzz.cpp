// Bytes as a replay file through the loader's checks and the readers: the
// check and the loader agree, every answer keeps its contract, no input is
// asserted.
#include "fuzz/fuzz_entry.h"
#include "fuzz/replay_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunReplayInput};
