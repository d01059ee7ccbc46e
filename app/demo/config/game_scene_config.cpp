// The records of the types that game_scene_config.h declares.
#include "config/game_scene_config.h"

tqREGISTER_TYPE(tavik::GameClientPlayer);
tqREGISTER_TYPE(tavik::GameClientConfig);
tqREGISTER_TYPE(tavik::GameSceneConfig);
