// Every input through the network kit's stand-in: datagrams to a server and a
// client, and packets past the cipher into the packet and message layers.
#include "fuzz/fuzz_entry.h"
#include "fuzz/yojimbo_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunYojimboInput};
