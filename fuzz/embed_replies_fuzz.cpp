// Any bytes as each outside text Embed mode reads: the login reply, the
// inventory and item-metadata documents, a board's entries reply.
#include "fuzz/embed_replies_fuzz_driver.h"
#include "fuzz/fuzz_entry.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunEmbedRepliesInput};
