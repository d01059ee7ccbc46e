// Script calls on the game's and the tutorial's bound types: wrong values end as Lua errors,
// and only the reports wrong arguments rightly trip may appear.
#include "app/script/script_api_fuzz_driver.h"
#include "fuzz/fuzz_entry.h"

const tavik::fuzz::Target tavik::fuzz::kTarget{&tavik::fuzz::RunScriptApiInput, nullptr, nullptr,
                                               &tavik::fuzz::IsExpectedScriptApiAssertion};
