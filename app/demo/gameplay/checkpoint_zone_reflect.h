#pragma once
// The checkpoint zone as scripts see it: a track script builds its gates
// with GcNew.CheckpointZone(name, spawn, checkpoint, sector, subsector) and
// hands them back in arrays, as objects or tables. The track location the
// system writes stays out of reach.
#include "gameplay/checkpoint_system.h"
#include "tavik/gx/gx_lua.h"

namespace tavik {
// A zone's place in the race order read from a table: the three numbers.
template <class T>
struct LuaRecord;
template <>
struct LuaRecord<trackposition> {
    static const bind::TypeBinding& Get();
};
}  // namespace tavik

tqREFLECT(tavik::CheckpointZone, "struct tavik::CheckpointZone", tqFIELD(spawn), tqFIELD(checkpoint), tqFIELD(plane),
          tqFIELD(uv_width_height), tqFIELD(t_pos), tqFIELD(hasSpawn), tqFIELD(initialized), tqFIELD(circle),
          tqNAMED_CONSTRUCTOR("Create", const char*, const Mat4&, const Mat4&, s32, s32),
          ::tavik::bind::LuaExposedWithTable());
