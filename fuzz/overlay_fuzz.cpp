// Every input as an objective overlay's setting and fill directives against
// a document that records the edits. A setting without "=" is the one report
// a script's text may trip.
#include "fuzz/fuzz_entry.h"
#include "fuzz/overlay_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunOverlayInput,
                                               &tavik::fuzz::IsExpectedOverlayReport};
