// The OIS device protocol over a serial line and over WebSocket frames, the
// stream cut in pieces of any size: the device stays within its bounds and
// asserts nothing.
#include "fuzz/fuzz_entry.h"
#include "fuzz/ois_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunOisStreamInput};
