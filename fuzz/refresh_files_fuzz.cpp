// libFuzzer entry: every input through the developer connection's refresh
// requests. Any assertion report is a finding, except a hash that is not its
// name's, which a request may rightly carry.
#include <cstdlib>

#include "fuzz/web_fuzz_driver.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"

namespace {
void OnAssertion(const char* expression, int, const char*, const char*) {
    if (!tavik::fuzz::IsExpectedRefreshAssertion(expression)) abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavik::ApplyLogLevel(0);
    tavik::internal::SetAssertionHook(OnAssertion);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (!tavik::fuzz::RunRefreshFilesInput(data, size)) abort();
    return 0;
}
