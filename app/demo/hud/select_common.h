#pragma once
// What the in-race selects share: the team colour sets, their markup text
// and the texts their per-frame records carry.
#include "records/sector_barrier_colours.h"
#include "tavik/core/array.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class LuaState;
class LuaTableReference;
class Scope;

// "#rrggbbaa" of a 0..1 RGBA colour: each channel truncated to int(x * 255),
// its low 8 bits kept.
rde::string MarkupColourText(const TVec4<float>& colour);

// text copied into the frame scope ("" for null), so a record outlives a
// change of its source made meanwhile.
const char* CopyFrameText(Scope& frameScope, const char* text);

// table's function (no arguments) as a list of names; empty on a failed call.
void ReadNameList(LuaState& lua, const LuaTableReference& table, const char* function, ArrayData<rde::string>& out);

}  // namespace tavik
