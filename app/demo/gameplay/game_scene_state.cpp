// The records of the types that game_scene_state.h declares.
#include "gameplay/game_scene_state.h"

tqREGISTER_TYPE(tavik::GameSceneState);
