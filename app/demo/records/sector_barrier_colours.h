#pragma once
// The script's colour sets of the sector barriers and HUDs: the gameplay
// reads its team colours from them, the in-race selects their own.
#include <cstddef>

#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"

namespace tavik {

class LuaState;
class LuaTableReference;

// A colour set of the sector barriers and HUDs. Scripts build it only with
// Create: nine colours (the neutral one, then teams 0 to 7) and the emissive
// scale.
struct SectorBarrierColours {
    static constexpr u32 NUM_COLORS = 8;
    TVec4<float> neutral;
    TVec4<float> colours[NUM_COLORS] = {};  // team t: entry t
    float emissiveScale = 0.0f;
    u32 padding[3] = {};

    SectorBarrierColours() = default;
    SectorBarrierColours(const TVec4<float>& neutralColour, const TVec4<float>& c0, const TVec4<float>& c1,
                         const TVec4<float>& c2, const TVec4<float>& c3, const TVec4<float>& c4, const TVec4<float>& c5,
                         const TVec4<float>& c6, const TVec4<float>& c7, float scale)
        : neutral(neutralColour), colours{c0, c1, c2, c3, c4, c5, c6, c7}, emissiveScale(scale) {}
};
static_assert(sizeof(SectorBarrierColours) == 160 && alignof(SectorBarrierColours) == 16);
static_assert(offsetof(SectorBarrierColours, emissiveScale) == 144);

// table's function (no arguments), which must return a SectorBarrierColours
// (a box or a reference of it; anything else is a type error, an empty
// reference "NULL reference!"). A missing function or a failed call gives
// zeros.
SectorBarrierColours ReadSectorBarrierColours(LuaState& lua, const LuaTableReference& table, const char* function);

}  // namespace tavik

tqREFLECT(tavik::SectorBarrierColours, "struct tavik::SectorBarrierColours",
          tqNAMED_CONSTRUCTOR("Create", const TVec4<float>&, const TVec4<float>&, const TVec4<float>&,
                              const TVec4<float>&, const TVec4<float>&, const TVec4<float>&, const TVec4<float>&,
                              const TVec4<float>&, const TVec4<float>&, float),
          ::tavik::bind::LuaExposed());
