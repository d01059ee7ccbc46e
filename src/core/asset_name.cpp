// The records of the types that asset_name.h declares.
#include "tavik/core/asset_name.h"

tqREGISTER_TYPE(tavik::AssetName);
