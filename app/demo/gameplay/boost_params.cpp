// The records of the types that boost_params.h declares.
#include "gameplay/boost_params.h"

tqREGISTER_TYPE(tavik::BoostParams);
tqREGISTER_TYPE(tavik::FusionParams);
