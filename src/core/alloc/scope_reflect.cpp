// Registers Scope's record with every program that links the core.
#include "tavik/core/alloc/scope_reflect.h"

tqREGISTER_TYPE(tavik::Scope);
