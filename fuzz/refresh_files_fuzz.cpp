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
    // Refused requests log a line each: with the in-memory log full, its
    // lines are recycled and no run looks like a leak to the leak check.
    for (tavik::u32 i = 0; i < 4096; ++i) tqLogInfo("Fuzz", "filling the in-memory log");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (!tavik::fuzz::RunRefreshFilesInput(data, size)) abort();
    return 0;
}
