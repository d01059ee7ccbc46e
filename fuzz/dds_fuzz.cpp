// libFuzzer entry: every input through the DDS loader over the Direct3D 11
// stand-in. Damaged files are outside data: any assertion report is a finding.
#include <cstdlib>

#include "fuzz/dds_fuzz_driver.h"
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
    if (!tavik::fuzz::RunDdsInput(data, size)) abort();
    return 0;
}
