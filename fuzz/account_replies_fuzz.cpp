// Any bytes as each of the platform web API's replies to the account: the
// node list, a board lookup, an upload's acceptance, both private session
// replies.
#include "fuzz/account_replies_fuzz_driver.h"
#include "fuzz/fuzz_entry.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunAccountRepliesInput};
