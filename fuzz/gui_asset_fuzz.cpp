// Every input through the script GUI's asset readers: as a user image and as
// a font file. Both are outside data: nothing in them may trip an assertion.
#include "fuzz/fuzz_entry.h"
#include "fuzz/gui_asset_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunGuiAssetInput};
