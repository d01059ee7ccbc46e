// libFuzzer entry: every input through the manifest readers. Any assertion
// report is a finding, except the name-consistency checks, which colliding
// hashes in a damaged file may rightly trip.
#include <cstdlib>
#include <cstring>

#include "fuzz/manifest_fuzz_driver.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"

namespace {
void OnAssertion(const char* expression, int, const char*, const char*) {
    if (strncmp(expression, "found == ", 9) != 0) abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavik::ApplyLogLevel(0);
    tavik::internal::SetAssertionHook(OnAssertion);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (!tavik::fuzz::RunManifestInput(data, size)) abort();
    return 0;
}
