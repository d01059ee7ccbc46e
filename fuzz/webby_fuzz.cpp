// The webby stand-in, built once per driver: TAVIK_WEBBY_INPUT names it
// (request heads, frame headers, or a connection's whole stream).
#include "fuzz/fuzz_entry.h"
#include "fuzz/web_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::TAVIK_WEBBY_INPUT};
