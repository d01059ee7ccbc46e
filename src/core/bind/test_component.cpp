// Registers the reference record with every program that links the core.
#include "tavik/core/test_component.h"

tqREGISTER_TYPE(tavik::TestComponent);
