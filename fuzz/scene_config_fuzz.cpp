// Every input through the scene configuration's reader: a client's and a
// record file's image, checked, never asserted.
#include "fuzz/fuzz_entry.h"
#include "fuzz/scene_config_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunSceneConfigInput};
