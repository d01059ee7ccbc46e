// The icon billboards' replicated state through the stream readers and the
// diff applier: stream contents are checked, never asserted.
#include "fuzz/billboard_fuzz_driver.h"
#include "fuzz/fuzz_entry.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunBillboardInput};
