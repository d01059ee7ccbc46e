// The webby stand-in's parsers, built once per parser: TAVIK_WEBBY_INPUT names
// the driver (request heads or frame headers).
#include "fuzz/fuzz_entry.h"
#include "fuzz/web_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::TAVIK_WEBBY_INPUT};
