// Leaderboard replies and competition results with any names, scores and
// times through the download's completion and the hub's two time boards,
// over the platform client and libRocket stand-ins: names stay text, rows
// stay within those shown, times stay race times.
#include "fuzz/fuzz_entry.h"
#include "fuzz/leaderboard_fuzz_driver.h"
#include "tavik/web/session_logger.h"

// The glue's login names the analytics logger; the fuzz build has none.
void tavik::SessionLogger::SetParameter(const char*, const char*) {}

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunLeaderboardInput,
                                               &tavik::fuzz::LeaderboardExpectedAssertion};
