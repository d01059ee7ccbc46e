#pragma once
// The tweak board as scripts see it: the type "XTouchMini" with its
// constructors, its 15 methods and its enumerations' members as constants.
// Scripts are the board's only makers; "[default]", "[copy]" and table
// conversion refuse.
//
// Threads: every entry runs on the thread that runs the Lua state.
#include <cstring>

#include "tavik/lua/lua_glue.h"
#include "tavik/midi/xtouch_mini.h"

namespace tavik {

namespace internal {
// An enumeration argument must be a number.
template <class E>
void FetchLuaEnum(lua_State* L, int index, int luaType, E& out, LuaErrorSink sink) {
    if (luaType != LUA_TNUMBER) LuaArgTypeError(L, index, TypeName<E>::Get(), lua_typename(L, luaType), sink);
    out = static_cast<E>(static_cast<u32>(static_cast<u64>(lua_tointeger(L, index))));
}
// A table of strings into a temporary array in the call's scratch scope;
// the strings stay the table's, which the call's arguments hold.
void FetchLuaStringArray(lua_State* L, int index, int luaType, ArrayView<const char*>& out, Scope* scratch,
                         LuaErrorSink sink);
// The array needs the call's scratch scope.
template <>
inline constexpr bool kMayConvertTable<ArrayView<const char*>> = true;
}  // namespace internal

#define tqMIDI_LUA_ENUM(E)                                                                                   \
    template <>                                                                                              \
    inline void FetchLuaValue<E>(lua_State * L, int index, int luaType, E& out, Scope*, LuaErrorSink sink) { \
        internal::FetchLuaEnum(L, index, luaType, out, sink);                                                \
    }                                                                                                        \
    template <>                                                                                              \
    inline constexpr bool kLuaValue<E> = true
tqMIDI_LUA_ENUM(XTouchMini::ButtonLedMode);
tqMIDI_LUA_ENUM(XTouchMini::RingLedMode);
tqMIDI_LUA_ENUM(XTouchMini::RingBehavior);
#undef tqMIDI_LUA_ENUM

template <>
inline void FetchLuaValue<ArrayView<const char*>>(lua_State* L, int index, int luaType, ArrayView<const char*>& out,
                                                  Scope* scratch, LuaErrorSink sink) {
    internal::FetchLuaStringArray(L, index, luaType, out, scratch, sink);
}
template <>
inline constexpr bool kLuaValue<ArrayView<const char*>> = true;

// The board's record with its Lua hooks.
const bind::TypeBinding& XTouchMiniLuaType();
// Once per state, before any script runs.
void RegisterMidiLuaTypes(lua_State* L);

}  // namespace tavik

tqTYPE_NAME(tavik::ArrayView<const char*>, "class tavik::ArrayView<char const *>");

// clang-format off
#define tqMIDI_CONSTANT(Enum, name) \
    ::tavik::bind::EnumeratorItem{#name, static_cast<::tavik::s32>(Self::Enum::name), 0}
tqREFLECT_NAMED(tavik::XTouchMini,
                tqFIELD(m_layer), tqFIELD(m_globalChannel), tqFIELD(m_dataChannel), tqFIELD(m_out), tqFIELD(m_in),
                ::tavik::bind::ConstructorItem<Self, ::tavik::Scope&>{"Scope&"},
                tqMETHOD(GetButton), tqMETHOD(SetButton), tqMETHOD(SetButtonLedMode), tqMETHOD(SetEncoderRange),
                tqMETHOD(SetEncoderValue), tqMETHOD(SetEncoderLedMode), tqMETHOD(SetEncoderBehavior),
                tqMETHOD(GetEncoderValue), tqMETHOD(GetEncoderButton), tqMETHOD(GetSliderValue),
                tqMETHOD(GetCurrentLayerSliderValue), tqMETHOD(DevSetEncoderFadeValue),
                tqMETHOD(DevSelectTweakSystem), tqMETHOD(DevSelectGroup), tqMETHOD(DevSetEncoderName),
                tqMIDI_CONSTANT(RingBehavior, Single), tqMIDI_CONSTANT(RingBehavior, Pan),
                tqMIDI_CONSTANT(RingBehavior, Fan), tqMIDI_CONSTANT(RingBehavior, Spread),
                tqMIDI_CONSTANT(RingBehavior, Trim),
                tqMIDI_CONSTANT(RingLedMode, Off), tqMIDI_CONSTANT(RingLedMode, ValueBlinking),
                tqMIDI_CONSTANT(RingLedMode, Value), tqMIDI_CONSTANT(RingLedMode, AllBlinking),
                tqMIDI_CONSTANT(RingLedMode, All),
                tqMIDI_CONSTANT(ButtonLedMode, Normal), tqMIDI_CONSTANT(ButtonLedMode, Blinking),
                bind::NotConstructible(), bind::LuaExposed());
#undef tqMIDI_CONSTANT
// clang-format on
