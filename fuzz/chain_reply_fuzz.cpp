// Any bytes as a chain node's JSON-RPC reply: checked for its result or its
// error, then read as an account and as a token.
#include "fuzz/chain_reply_fuzz_driver.h"
#include "fuzz/fuzz_entry.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunChainReplyInput};
