// The records of the types that starting_line_reflect.h declares.
#include "track/starting_line_reflect.h"

tqREGISTER_TYPE(tavik::StartingLine);
