// Bytes as a game record file through playback's loader and its chunks'
// decompression: every answer keeps its contract, no input is asserted.
#include "fuzz/fuzz_entry.h"
#include "fuzz/game_record_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunGameRecordInput, nullptr,
                                               &tavik::fuzz::UseTemporaryUserFolder};
