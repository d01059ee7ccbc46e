// Item, definition and RAM records and leaderboard rows through the platform
// glue's decode and the leaderboard completion: every result keeps its rules
// and nothing is asserted.
#include "fuzz/fuzz_entry.h"
#include "fuzz/tarvel_fuzz_driver.h"
#include "tavik/web/session_logger.h"

// The glue's login names the analytics logger; the fuzz build has none, as a
// run without the option "analytics" does.
void tavik::SessionLogger::SetParameter(const char*, const char*) {}

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunTarvelInput};
