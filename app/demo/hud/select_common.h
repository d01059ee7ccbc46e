#pragma once
// What the in-race selects share: the team colours, their markup text and
// the texts their per-frame records carry.
#include "tavik/core/array.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class LuaState;
class LuaTableReference;
class Scope;

struct SectorBarrierColours {
    static constexpr u32 NUM_COLORS = 8;
    float leading[4] = {};
    TVec4<float> colours[NUM_COLORS] = {};  // team t: entry t
    u32 trailing = 0;
};

// table's function (no arguments) as the scripts give it elsewhere in the
// game: a list of RGBA colours, entries left out are 0, entries past 8 are
// not read. A missing function or a failed call gives zeros.
SectorBarrierColours ReadSectorBarrierColours(LuaState& lua, const LuaTableReference& table, const char* function);

// "#rrggbbaa" of a 0..1 RGBA colour: each channel truncated to int(x * 255),
// its low 8 bits kept.
rde::string MarkupColourText(const TVec4<float>& colour);

// text copied into the frame scope ("" for null), so a record outlives a
// change of its source made meanwhile.
const char* CopyFrameText(Scope& frameScope, const char* text);

// table's function (no arguments) as a list of names; empty on a failed call.
void ReadNameList(LuaState& lua, const LuaTableReference& table, const char* function, ArrayData<rde::string>& out);

}  // namespace tavik
