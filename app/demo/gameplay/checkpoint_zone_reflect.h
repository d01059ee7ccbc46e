#pragma once
// The checkpoint zone as scripts see it: a track script builds its gates
// with CheckpointZone.Create; the gate geometry the constructor derives stays
// out of reach.
#include "gameplay/checkpoint_system.h"
#include "tavik/gx/gx_lua.h"

tqREFLECT(tavik::CheckpointZone, "struct tavik::CheckpointZone", tqFIELD(respawnTransform), tqFIELD(gateTransform),
          tqFIELD(sector), tqFIELD(subsector), tqFIELD(trackLocation), tqFIELD(hasRespawn), tqFIELD(created),
          tqFUNCTION(Create), ::tavik::bind::LuaExposedWithTable());
