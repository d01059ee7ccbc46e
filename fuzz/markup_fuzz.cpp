// Every input through the libRocket stand-in as a document and a style sheet.
// Markup is outside data: nothing it holds may trip an assertion.
#include "fuzz/fuzz_entry.h"
#include "fuzz/markup_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunMarkupInput};
