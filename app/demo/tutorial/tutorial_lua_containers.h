#pragma once
// The lists tutorial constructors take, read from scripts: a Lua table
// converted element by element (from key 0 when it holds a value), or a
// userdata holding a list of the same type, copied. Every list is a value
// argument the wrapper's argument record owns, so what a refused element
// leaves behind goes with the record.
#include "tavik/core/array.h"
#include "tavik/core/array_names.h"
#include "tavik/core/key_value_array.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/rde/basic_string.h"
#include "tutorial/activity.h"
#include "tutorial/lesson.h"
#include "tutorial/objectives_korvo/objective_support.h"
#include "tutorial/objectives_korvo/popup_objectives.h"

tqTYPE_NAME((tavik::ArrayData<tavik::TutorialObjective*>),
            "struct tavik::ArrayData<class tavik::TutorialObjective *,0> ");
tqTYPE_NAME((tavik::ArrayData<tavik::TutorialActivity*>), "struct tavik::ArrayData<class tavik::TutorialActivity *,0> ");
tqTYPE_NAME((tavik::ArrayData<tavik::TutorialHud*>), "struct tavik::ArrayData<class tavik::TutorialHud *,0> ");
tqTYPE_NAME((tavik::ArrayData<tavik::ObjectiveTrack>), "struct tavik::ArrayData<struct tavik::ObjectiveTrack,0> ");
tqTYPE_NAME((tavik::ArrayData<tavik::PopupLine>), "struct tavik::ArrayData<struct tavik::PopupLine,0> ");
tqTYPE_NAME((tavik::ArrayData<tavik::DismissButton>), "struct tavik::ArrayData<struct tavik::DismissButton,0> ");
tqTYPE_NAME((tavik::ArrayData<tavik::TargetAngle>), "struct tavik::ArrayData<struct tavik::TargetAngle,0> ");
tqTYPE_NAME((tavik::ArrayData<const char*>), "struct tavik::ArrayData<char const *,0> ");

tqTYPE_NAME((tavik::KeyValueArray<unsigned int, const char*>),
            "class tavik::KeyValueArray<unsigned int,char const *> ");
tqTYPE_NAME((tavik::KeyValueArray<int, rde::string>),
            "class tavik::KeyValueArray<int,class rde::basic_string<char,class rde::allocator,class "
            "rde::simple_string_storage<char,class rde::allocator> > > ");
tqTYPE_NAME((tavik::KeyValueArray<rde::string, rde::string>),
            "class tavik::KeyValueArray<class rde::basic_string<char,class rde::allocator,class "
            "rde::simple_string_storage<char,class rde::allocator> >,class rde::basic_string<char,class "
            "rde::allocator,class rde::simple_string_storage<char,class rde::allocator> > > ");
tqTYPE_NAME((tavik::KeyValueArray<rde::string, tavik::KeyValueArray<int, rde::string>>),
            "class tavik::KeyValueArray<class rde::basic_string<char,class rde::allocator,class "
            "rde::simple_string_storage<char,class rde::allocator> >,class tavik::KeyValueArray<int,class "
            "rde::basic_string<char,class rde::allocator,class rde::simple_string_storage<char,class "
            "rde::allocator> > > > ");

namespace tavik {

namespace tutorial_lua {
// One element on top of the stack, by the element's kind: a text borrowed
// from Lua (nil is null); an object pointer (nil is null; the bases and HUD
// elements only as handles); a track copied from its userdata; a record
// filled from a table or copied from its userdata. Lists of strings are the
// engine's own value (bindlua.h).
template <class E>
void FetchElement(lua_State* L, int index, E& out, Scope* scratch, LuaErrorSink sink) {
    const int luaType = lua_type(L, index);
    if constexpr (std::is_same_v<E, const char*>) {
        out = internal::FetchString(L, index, luaType, sink);
    } else if constexpr (std::is_pointer_v<E>) {
        out = FetchLuaUserdataPointer<std::remove_pointer_t<E>>(L, index, luaType, sink);
    } else if constexpr (std::is_same_v<E, ObjectiveTrack>) {
        FetchLuaObjectCopy(L, index, luaType, out, sink);
    } else {
        FetchLuaRecord(L, index, luaType, out, scratch, sink);
    }
}

template <class E>
void FetchArray(lua_State* L, int index, int, ArrayData<E>& out, Scope* scratch, LuaErrorSink sink) {
    FetchLuaArray(L, index, out, sink, [scratch](lua_State* S, int at, E& element, LuaErrorSink s) {
        FetchElement(S, at, element, scratch, s);
    });
}

// The overlay's lists: texts by id, settings of a document by name (values
// by number), fills by name.
using OverlayTexts = KeyValueArray<unsigned int, const char*>;
using OverlayValues = KeyValueArray<int, rde::string>;
using OverlaySettings = KeyValueArray<rde::string, OverlayValues>;
using OverlayFills = KeyValueArray<rde::string, rde::string>;
}  // namespace tutorial_lua

}  // namespace tavik

// Each list a value of its own: a reader, and the mark that generated
// entries may take it (the classes copy what they keep from the call).
#define tqTUTORIAL_LUA_LIST(Type, Reader)                                                                     \
    template <>                                                                                              \
    inline constexpr bool tavik::kLuaValue<Type> = true;                                                     \
    template <>                                                                                              \
    inline void tavik::FetchLuaValue<Type>(lua_State * L, int index, int luaType, Type& out, Scope* scratch, \
                                           LuaErrorSink sink) {                                              \
        Reader(L, index, luaType, out, scratch, sink);                                                       \
    }                                                                                                        \
    static_assert(true)

tqTUTORIAL_LUA_LIST(tavik::ArrayData<const char*>, tavik::tutorial_lua::FetchArray);
tqTUTORIAL_LUA_LIST(tavik::ArrayData<tavik::TutorialActivity*>, tavik::tutorial_lua::FetchArray);
tqTUTORIAL_LUA_LIST(tavik::ArrayData<tavik::TutorialObjective*>, tavik::tutorial_lua::FetchArray);
tqTUTORIAL_LUA_LIST(tavik::ArrayData<tavik::TutorialHud*>, tavik::tutorial_lua::FetchArray);
tqTUTORIAL_LUA_LIST(tavik::ArrayData<tavik::ObjectiveTrack>, tavik::tutorial_lua::FetchArray);
tqTUTORIAL_LUA_LIST(tavik::ArrayData<tavik::PopupLine>, tavik::tutorial_lua::FetchArray);
tqTUTORIAL_LUA_LIST(tavik::ArrayData<tavik::DismissButton>, tavik::tutorial_lua::FetchArray);
tqTUTORIAL_LUA_LIST(tavik::ArrayData<tavik::TargetAngle>, tavik::tutorial_lua::FetchArray);
// The nested list first: the settings list reads its values with it, as a
// member value of its own kind.
tqTUTORIAL_LUA_LIST(tavik::tutorial_lua::OverlayValues, tavik::FetchLuaKeyValueList);
tqTUTORIAL_LUA_LIST(tavik::tutorial_lua::OverlayTexts, tavik::FetchLuaKeyValueList);
tqTUTORIAL_LUA_LIST(tavik::tutorial_lua::OverlayFills, tavik::FetchLuaKeyValueList);
tqTUTORIAL_LUA_LIST(tavik::tutorial_lua::OverlaySettings, tavik::FetchLuaKeyValueList);
