#pragma once
// Printable names of the number and flag arrays scripts hand over; one place,
// so every unit that names them agrees.
#include "tavik/core/array.h"
#include "tavik/core/typeinfo.h"
#include "tavik/rde/basic_string.h"

tqTYPE_NAME((tavik::ArrayData<float>), "struct tavik::ArrayData<float,0> ");
tqTYPE_NAME((tavik::ArrayData<bool>), "struct tavik::ArrayData<bool,0> ");
tqTYPE_NAME((tavik::ArrayData<rde::string>),
            "struct tavik::ArrayData<class rde::basic_string<char,class rde::allocator,class "
            "rde::simple_string_storage<char,class rde::allocator> >,0> ");
