// The libFuzzer entry of every target: logging off, assertion reports checked
// against the target's list, each input through its driver.
#include "fuzz/fuzz_entry.h"

#include <cstdlib>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"

namespace {
void OnAssertion(const char* expression, int, const char*, const char*) {
    const auto expected = tavik::fuzz::kTarget.expected;
    if (!expected || !expected(expression)) abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavik::ApplyLogLevel(0);
    tavik::internal::SetAssertionHook(OnAssertion);
    if (tavik::fuzz::kTarget.prepare) tavik::fuzz::kTarget.prepare();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (!tavik::fuzz::kTarget.run(data, size)) abort();
    return 0;
}
