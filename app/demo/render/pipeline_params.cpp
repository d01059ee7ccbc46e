// The render pipeline's script-supplied parameter records.
#include "render/pipeline_params.h"
