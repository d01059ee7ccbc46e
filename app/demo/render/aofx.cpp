// The ambient-occlusion records live in this unit of the game.
#include "render/aofx.h"
