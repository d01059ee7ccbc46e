// Every input through the proxy environment reader and the proxy list's reading.
#include "fuzz/fuzz_entry.h"
#include "fuzz/proxy_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunProxyInput};
