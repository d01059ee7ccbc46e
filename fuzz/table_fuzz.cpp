// Every input through the component-table stream readers: stream contents
// are checked, never asserted.
#include "fuzz/fuzz_entry.h"
#include "fuzz/table_fuzz_driver.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunTableInput};
