// Spline points, query values and names through the track's path index and
// name patterns: every answer stays in its range, no input is asserted.
#include "fuzz/fuzz_entry.h"
#include "fuzz/track_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunTrackInput};
