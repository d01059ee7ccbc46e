// Every input as a bank of the FMOD stand-in, loaded through its file callbacks.
#include "fuzz/fmod_bank_fuzz_driver.h"
#include "fuzz/fuzz_entry.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunFmodBankInput};
