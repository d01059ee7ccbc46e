// The records of the types that cos_gradient.h declares.
#include "vehicle/cos_gradient.h"

tqREGISTER_TYPE(tavik::CosGradient);
