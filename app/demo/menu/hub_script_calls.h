#pragma once
// The hub's calls into its scripts by name, one routine per result form, all
// on the one call protocol (lua_call.h): zone "LuaPCall<N>", function looked
// up afresh on every attempt, Lua errors and wrong results through the
// state's error callback (0 runs the whole call again, 1 gives the form's
// default), stack left as found.
//
// Arguments cross as Lua strings (pass texts as const char*), booleans,
// numbers, and "tavik.ptr" userdata for RaceRules* and Scope* (nil for null).
#include "menu/hub_config.h"
#include "tavik/lua/lua.h"
#include "tavik/lua/lua_call.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

// A function stored in a script table, named by the table's reference and
// the field. An empty reference names a missing function.
struct LuaTableFunction : LuaTableKey {
    LuaTableFunction(const LuaTableReference* table, const char* name) : LuaTableKey(table, name) {}
};

// A text result as the scripts gave it: null for nil. Held as a copy, so it
// stays valid after the call whatever Lua collects.
struct LuaText {
    bool present = false;
    rde::string text;
    const char* Get() const { return present ? text.c_str() : nullptr; }
};

namespace hub_calls {
// nil gives null; a string is copied; anything else is "Expected string".
void FetchText(lua_State* L, int index, LuaText& out, LuaErrorSink sink);
// A number taken as an integer; anything else, nil included, is the type
// error naming "int".
void FetchInt(lua_State* L, int index, s32& out, LuaErrorSink sink);
// A number; anything else, nil included, is the type error naming "float".
void FetchFloat(lua_State* L, int index, float& out, LuaErrorSink sink);

template <class T>
void FetchArrayResult(lua_State* L, int first, ArrayData<T>& out, LuaErrorSink sink) {
    FetchLuaTableArray(L, first, out, sink);
}
}  // namespace hub_calls

// Null for nil, for a missing function and after a failed call.
template <u32 N, class Key, class... A>
LuaText LuaCallText(LuaState& state, const Key& key, const A&... args) {
    return LuaPCallResult<N>(state, key, 1, LuaText(), &hub_calls::FetchText, args...);
}

// Empty for nil, for a missing function and after a failed call.
template <u32 N, class Key, class... A>
rde::string LuaCallString(LuaState& state, const Key& key, const A&... args) {
    return LuaPCallResult<N>(
        state, key, 1, rde::string(),
        [](lua_State* L, int first, rde::string& out, LuaErrorSink sink) { FetchLuaResult(L, first, out, sink); },
        args...);
}

// A number; fallback for a missing function and after a failed call.
template <u32 N, class Key, class... A>
float LuaCallFloat(LuaState& state, const Key& key, float fallback, const A&... args) {
    return LuaPCallResult<N>(state, key, 1, fallback, &hub_calls::FetchFloat, args...);
}

// Arrays of texts, flags, numbers, game modes and page records; empty after
// a failed call.
template <class T, u32 N, class Key, class... A>
ArrayData<T> LuaCallArray(LuaState& state, const Key& key, const A&... args) {
    return LuaPCallResult<N>(state, key, 1, ArrayData<T>(), &hub_calls::FetchArrayResult<T>, args...);
}

// The same into an array the caller keeps: a list of unchanged length
// reuses its block, so a call every frame takes nothing from the heap. Empty
// after a failed call.
template <class T, u32 N, class Key, class... A>
void LuaCallArrayInto(LuaState& state, const Key& key, ArrayData<T>& kept, const A&... args) {
    const bool read = LuaPCallResult<N>(
        state, key, 1, false,
        [&kept](lua_State* L, int first, bool& out, LuaErrorSink sink) {
            hub_calls::FetchArrayResult(L, first, kept, sink);
            out = true;
        },
        args...);
    if (!read) kept.Free();
}

// A record by value (RaceRules, HubMenuSetup, GamePadMenuConfig): a table
// onto the default record, or an object of the type copied; the default
// after a failed call. GamePadMenuConfig's texts point into Lua's strings:
// copy them before the next Lua step.
template <class T, u32 N, class Key, class... A>
T LuaCallRecord(LuaState& state, const Key& key, const A&... args) {
    return LuaPCallResult<N>(
        state, key, 1, T(),
        [](lua_State* L, int first, T& out, LuaErrorSink sink) {
            FetchLuaRecord(L, first, lua_type(L, first), out, nullptr, sink);
        },
        args...);
}

// The scripts' own RaceRules, or a table made into a record of scratch;
// without scratch a table is refused ("scratch") and gives null, as do nil
// and a failed call.
template <u32 N, class Key, class... A>
RaceRules* LuaCallRaceRulesPointer(LuaState& state, const Key& key, Scope* scratch, const A&... args) {
    return LuaPCallResult<N>(
        state, key, 1, static_cast<RaceRules*>(nullptr),
        [scratch](lua_State* L, int first, RaceRules*& out, LuaErrorSink sink) {
            out = FetchLuaResultPointer<RaceRules>(L, first, scratch, sink);
        },
        args...);
}

// The menu tree's rules and player count; null and 0 after a failed call.
struct RaceRulesAndPlayers {
    RaceRules* rules = nullptr;
    s32 players = 0;
};
template <u32 N, class Key, class... A>
RaceRulesAndPlayers LuaCallRaceRulesAndPlayers(LuaState& state, const Key& key, Scope* scratch, const A&... args) {
    return LuaPCallResult<N>(
        state, key, 2, RaceRulesAndPlayers(),
        [scratch](lua_State* L, int first, RaceRulesAndPlayers& out, LuaErrorSink sink) {
            const u32 before = sink ? sink->failures : 0;
            out.rules = FetchLuaResultPointer<RaceRules>(L, first, scratch, sink);
            if (!sink || sink->failures == before) hub_calls::FetchInt(L, first + 1, out.players, sink);
        },
        args...);
}

// The event's four texts (vehicle, rules name, table, track); missing ones
// are null.
struct LuaFourTexts {
    LuaText texts[4];
};
template <u32 N, class Key, class... A>
LuaFourTexts LuaCallFourTexts(LuaState& state, const Key& key, const A&... args) {
    return LuaPCallResult<N>(
        state, key, 4, LuaFourTexts(),
        [](lua_State* L, int first, LuaFourTexts& out, LuaErrorSink sink) {
            const u32 before = sink ? sink->failures : 0;
            for (int i = 0; i < 4 && (!sink || sink->failures == before); ++i)
                hub_calls::FetchText(L, first + i, out.texts[i], sink);
        },
        args...);
}

// Two texts (nil gives empty), the first result first.
struct LuaTwoStrings {
    rde::string first;
    rde::string second;
};
template <u32 N, class Key, class... A>
LuaTwoStrings LuaCallTwoStrings(LuaState& state, const Key& key, const A&... args) {
    return LuaPCallResult<N>(
        state, key, 2, LuaTwoStrings(),
        [](lua_State* L, int first, LuaTwoStrings& out, LuaErrorSink sink) {
            const u32 before = sink ? sink->failures : 0;
            FetchLuaResult(L, first, out.first, sink);
            if (!sink || sink->failures == before) FetchLuaResult(L, first + 1, out.second, sink);
        },
        args...);
}

// Three texts (nil gives empty), in result order.
struct LuaThreeStrings {
    rde::string texts[3];
};
template <u32 N, class Key, class... A>
LuaThreeStrings LuaCallThreeStrings(LuaState& state, const Key& key, const A&... args) {
    return LuaPCallResult<N>(
        state, key, 3, LuaThreeStrings(),
        [](lua_State* L, int first, LuaThreeStrings& out, LuaErrorSink sink) {
            const u32 before = sink ? sink->failures : 0;
            for (int i = 0; i < 3 && (!sink || sink->failures == before); ++i)
                FetchLuaResult(L, first + i, out.texts[i], sink);
        },
        args...);
}

}  // namespace tavik
