// Every input through the developer connection's refresh requests; a hash that
// is not its name's may rightly be reported.
#include "fuzz/fuzz_entry.h"
#include "fuzz/web_fuzz_driver.h"
#include "tavik/core/log.h"

namespace {
// Refused requests log a line each: with the in-memory log full, its lines
// are recycled and no run looks like a leak to the leak check.
void FillTheLog() {
    for (tavik::u32 i = 0; i < 4096; ++i) tqLogInfo("Fuzz", "filling the in-memory log");
}
}  // namespace

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunRefreshFilesInput,
                                               &tavik::fuzz::IsExpectedRefreshAssertion, &FillTheLog};
