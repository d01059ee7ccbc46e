// Every input through the bit-stream readers and the diff applier: stream
// contents are checked, never asserted.
#include "fuzz/fuzz_entry.h"
#include "fuzz/replication_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunReplicationInput};
