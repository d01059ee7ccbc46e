// The records of the scene's interface parts.
#include "hud/game_scene_ui.h"

tqREGISTER_TYPE(tavik::SimpleVehicleHuds);
tqREGISTER_TYPE(tavik::GameSceneUi);
