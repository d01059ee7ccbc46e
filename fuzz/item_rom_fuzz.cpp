// Any bytes as an item ROM record: what decodes keeps to the layout's rules.
#include "fuzz/fuzz_entry.h"
#include "fuzz/item_rom_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunItemRomInput};
