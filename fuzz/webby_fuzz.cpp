// libFuzzer entry of the webby stand-in's parsers, built once per parser:
// TAVIK_WEBBY_INPUT names the driver (request heads or frame headers). Any
// assertion report is a finding.
#include <cstdlib>

#include "fuzz/web_fuzz_driver.h"
#include "tavik/core/assert.h"
#include "tavik/core/log.h"

namespace {
void OnAssertion(const char* expression, int, const char*, const char*) {
    (void)expression;
    abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    tavik::ApplyLogLevel(0);
    tavik::internal::SetAssertionHook(OnAssertion);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
    if (!tavik::fuzz::TAVIK_WEBBY_INPUT(data, size)) abort();
    return 0;
}
