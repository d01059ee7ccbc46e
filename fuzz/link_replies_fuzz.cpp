// Any bytes as a reply on the platform client's boot or UI pipe.
#include "fuzz/fuzz_entry.h"
#include "fuzz/link_replies_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunLinkRepliesInput};
