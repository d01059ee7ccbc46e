// The billboard records are made in this unit, so the program holds them
// whether or not gameplay code names them yet.
#include "game/ui/billboard_quads.h"
