// Every input through the bit-stream readers and the diff applier: stream
// contents are checked, never asserted (a dropped vehicle's handles aside).
#include "fuzz/fuzz_entry.h"
#include "fuzz/replication_fuzz_driver.h"

namespace {
bool Run(const unsigned char* data, size_t size) {
    return tavik::fuzz::IsGameplayReplicationInput(data, size) ? tavik::fuzz::RunGameplayReplicationInput(data, size)
                                                                : tavik::fuzz::RunReplicationInput(data, size);
}
}  // namespace

const tavik::fuzz::Target tavik::fuzz::kTarget{&Run, &tavik::fuzz::IsExpectedReplicationAssertion};
