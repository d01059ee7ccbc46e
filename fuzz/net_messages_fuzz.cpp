// Every input through the network messages' reads, the user-input walker
// and the scene configuration reader.
#include "fuzz/fuzz_entry.h"
#include "app/net/net_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunNetMessagesInput};
