// The records of the types that gameplay_reflect.h declares.
#include "gameplay/gameplay_reflect.h"

tqREGISTER_TYPE(tavik::GameplayData);
