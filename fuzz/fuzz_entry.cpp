// The libFuzzer entry of every target: logging off, assertion reports checked
// against the target's list, each input through its driver, nothing of one
// input's lines left for the next.
#include "fuzz/fuzz_entry.h"

#include <cstdio>
#include <cstdlib>

#include "tavik/core/assert.h"
#include "tavik/core/log.h"

namespace {
void OnAssertion(const char* expression, int line, const char* file, const char* function) {
    const auto& target = tavik::fuzz::kTarget;
    if (target.expectedIn ? target.expectedIn(expression, function) : target.expected && target.expected(expression))
        return;
    // Logging is off: the finding names itself.
    fprintf(stderr, "fuzz: unexpected report \"%s\" in %s (%s:%d)\n", expression, function, file, line);
    abort();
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
    // Each input starts with an empty ring of recent lines: a ring that the
    // inputs before filled would give an input coverage that is not its own,
    // which a smaller corpus then seems to lose.
    tavik::ReleaseMemoryLog();
    return 0;
}
