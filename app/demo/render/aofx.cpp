// The ambient-occlusion records live in this unit of the game.
#include "render/aofx.h"

tqREGISTER_TYPE(tavik::AofxLayerProcess::Type);
tqREGISTER_TYPE(tavik::AofxBlurRadius::Type);
tqREGISTER_TYPE(tavik::AofxSampleCount::Type);
tqREGISTER_TYPE(tavik::AofxLayer);
tqREGISTER_TYPE(tavik::AofxParams);
