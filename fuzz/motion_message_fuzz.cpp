// Every input through the motion telemetry's WebSocket message handling:
// requests, configuration texts and what is ignored.
#include "fuzz/fuzz_entry.h"
#include "fuzz/motion_message_fuzz_driver.h"
#include "tavik/core/log.h"

namespace {
// Ignored messages log a line each: with the in-memory log full, its lines
// are recycled and no run looks like a leak to the leak check.
void FillTheLog() {
    for (tavik::u32 i = 0; i < 4096; ++i) tqLogInfo("Fuzz", "filling the in-memory log");
}
}  // namespace

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunMotionMessageInput, nullptr, &FillTheLog};
