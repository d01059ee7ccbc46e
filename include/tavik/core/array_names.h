#pragma once
// Printable names of the number and flag arrays scripts hand over; one place,
// so every unit that names them agrees.
#include "tavik/core/array.h"
#include "tavik/core/typeinfo.h"

tqTYPE_NAME((tavik::ArrayData<float>), "struct tavik::ArrayData<float,0> ");
tqTYPE_NAME((tavik::ArrayData<bool>), "struct tavik::ArrayData<bool,0> ");
