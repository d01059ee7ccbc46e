#pragma once
// What scripts see of the track-effect records: the description of an effect
// and the tuning of all effects, each with its constructors, "SetMembers"
// and member readers. Every unit that reads either record from Lua includes
// this header first, so that all of them use these records.
#include "gameplay/track_effect_description.h"
#include "gameplay/track_effect_system.h"
#include "tavik/lua/lua_glue.h"

namespace tavik {

template <>
struct LuaRecord<TrackEffectDescription> {
    static const bind::TypeBinding& Get();
};
template <>
struct LuaRecord<TrackEffectConfig> {
    static const bind::TypeBinding& Get();
};

// Member reader of a 1-byte enumeration: a number, truncated toward zero,
// stored as its low 8 bits without a range check (0 for what no integer
// holds). Anything else is a type error naming the enumeration.
template <class E>
void FetchLuaEnumByte(lua_State* L, int index, int luaType, void* destination, Scope* scratch, LuaErrorSink sink);

// Member reader of a fixed array of N numbers: a table whose key 0, when it
// holds a value, is element 0 (then keys 1 to #t, at most N - 1 of them),
// else keys 1 to #t (at most N). Elements past those keep their values, as
// does the whole array for nil; anything but a table is reported.
template <class E, u32 N>
void FetchLuaFixedArray(lua_State* L, int index, int luaType, void* destination, Scope* scratch, LuaErrorSink sink);

// Publishes both records to the state.
void RegisterTrackEffectLuaTypes(lua_State* L);

}  // namespace tavik
