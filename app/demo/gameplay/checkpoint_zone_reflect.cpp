// The records of the types that checkpoint_zone_reflect.h declares.
#include "gameplay/checkpoint_zone_reflect.h"

tqREGISTER_TYPE(tavik::CheckpointZone);
