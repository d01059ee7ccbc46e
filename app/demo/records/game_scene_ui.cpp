// The records of the scene's interface parts.
#include "records/game_scene_ui.h"

tqREGISTER_TYPE(tavik::SimpleVehicleHuds);
tqREGISTER_TYPE(tavik::GameSceneUi);
