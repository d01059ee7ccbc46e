// Replies of the online services: the video list, its thumbnail pictures and
// the competition server's player objects and boards; outside data is
// checked, never asserted.
#include "fuzz/fuzz_entry.h"
#include "fuzz/online_replies_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunOnlineRepliesInput};
