// Any bytes as the decimal text of a big integer: the parse stays canonical,
// agrees with the grammar, and plain texts print back as themselves.
#include "fuzz/big_integer_text_fuzz_driver.h"
#include "fuzz/fuzz_entry.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunBigIntegerTextInput};
