// The records of the types that race_billboards.h declares.
#include "hud/race_billboards.h"

tqREGISTER_TYPE(tavik::PlayerNameBillboardsData);
