// Every input through the libRocket stand-in as a document and a style sheet,
// its text laid out and rasterised in the game's markup face. Markup is
// outside data: nothing it holds may trip an assertion.
#include "fuzz/fuzz_entry.h"
#include "fuzz/markup_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunMarkupInput};
