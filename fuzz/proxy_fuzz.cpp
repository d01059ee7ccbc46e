// libFuzzer entry: every input through the proxy environment reader and the
// proxy list's reading. Any assertion report is a finding.
#include <cstdlib>

#include "fuzz/proxy_fuzz_driver.h"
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
    if (!tavik::fuzz::RunProxyInput(data, size)) abort();
    return 0;
}
