// libFuzzer entry: every input through the bit-stream readers and the diff
// applier. Any assertion report is a finding: stream contents are checked,
// never asserted.
#include <cstdlib>

#include "fuzz/replication_fuzz_driver.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"

namespace {
void OnAssertion(const char*, int, const char*, const char*) { abort(); }
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavik::ApplyLogLevel(0);
    tavik::internal::SetAssertionHook(OnAssertion);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (!tavik::fuzz::RunReplicationInput(data, size)) abort();
    return 0;
}
