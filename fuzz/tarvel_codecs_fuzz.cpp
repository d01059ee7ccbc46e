// Any bytes as hexadecimal, Base64, Base58 and address text and as big
// integers: every decode fits its exact buffer, re-encodes to its canonical
// text, and nothing is asserted.
#include "fuzz/fuzz_entry.h"
#include "fuzz/tarvel_codecs_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunTarvelCodecsInput};
