/*
 * Copies the hub's records in depth and converts Lua values into them. A script's list enters
 * through FetchLuaTableArray and, unless its array type has a converter of its own, is read
 * element by element. Record elements are read through their LuaRecord binding, whose members go
 * through HubFetch. A menu's sub-menus lead from there back into FetchLeagueMenu, so nesting is
 * handled by recursion, bounded by a depth count per thread. RegisterHubLuaTypes makes the
 * bindings known to a Lua state.
 */
#include "menu/hub_config.h"

#include <type_traits>

#include "menu/game_mode_select_menu.h"
#include "menu/hub_panel.h"
#include "menu/rml_quad.h"
#include "menu/vehicle_editor_menu_def.h"
#include "render/splash_screens.h"
#include "tavik/lua/lua_call.h"

namespace tavik {

// The order must match the parameter types listed for "Create" in the header. Most parameters are
// floats, so two swapped ones would still compile.
HubMenuSetup::HubMenuSetup(float activeEmissive, float inactiveEmissive, const TVec4<float>& activeRGB,
                           const TVec4<float>& inactiveRGB, u32 menuItemSpacing, float menuBaseY, float menuOffset,
                           float menuAnimTime, float menuTransitionTime, float fadeTime, float menuScaleIn,
                           float menuXZScale, float menuRotation)
    : ActiveEmissive(activeEmissive),
      InactiveEmissive(inactiveEmissive),
      ActiveRGB(activeRGB),
      InactiveRGB(inactiveRGB),
      MenuItemSpacing(menuItemSpacing),
      MenuBaseY(menuBaseY),
      MenuOffset(menuOffset),
      MenuAnimTime(menuAnimTime),
      MenuTransitionTime(menuTransitionTime),
      FadeTime(fadeTime),
      MenuScaleIn(menuScaleIn),
      MenuXZScale(menuXZScale),
      MenuRotation(menuRotation) {}

// Resize drops the target's old texts, so the test keeps a list copied onto itself intact. No
// intermediate copy is needed as in CopyLeagueMenu, because a list of texts can't live inside
// another list's texts.
void CopyStrings(ArrayData<rde::string>& to, const ArrayData<rde::string>& from) {
    if (&to == &from) return;
    to.Resize(from.Length());
    for (u32 i = 0; i < from.Length(); ++i) to[i] = from[i];
}

// The copy constructor is built on this operator, as in the other records here that define one. A
// new member must be added here too, or both kinds of copy leave it out.
HubHomeConfig& HubHomeConfig::operator=(const HubHomeConfig& rhs) {
    if (this == &rhs) return *this;
    name = rhs.name;
    rml = rhs.rml;
    linkURL = rhs.linkURL;
    CopyStrings(childRMLs, rhs.childRMLs);
    return *this;
}

HubBestTimesConfig& HubBestTimesConfig::operator=(const HubBestTimesConfig& rhs) {
    if (this == &rhs) return *this;
    season = rhs.season;
    CopyStrings(trackNames, rhs.trackNames);
    return *this;
}

// Recurses with CopyLeagueMenu, one level of sub-menus per round, until a list is empty. The id is
// copied first: in "entry = entry.subMenuIds[0]" the source is destroyed once the sub-menus are
// replaced.
HubLeagueMenuDef& HubLeagueMenuDef::operator=(const HubLeagueMenuDef& rhs) {
    if (this == &rhs) return *this;
    menuId = rhs.menuId;
    CopyLeagueMenu(subMenuIds, rhs.subMenuIds);
    return *this;
}

void CopyLeagueMenu(ArrayData<HubLeagueMenuDef>& to, const ArrayData<HubLeagueMenuDef>& from) {
    if (&to == &from) return;
    // The source may live inside the target's old entries: copy first.
    ArrayData<HubLeagueMenuDef> copy(from.Length(), MemoryTag());
    for (u32 i = 0; i < from.Length(); ++i) copy[i] = from[i];
    to = std::move(copy);
}

// The same order as for the league entries: id and parts are read while rhs surely exists, and the
// pages, which may hold rhs, are replaced last.
VehicleEditorMenuDef& VehicleEditorMenuDef::operator=(const VehicleEditorMenuDef& rhs) {
    if (this == &rhs) return *this;
    menuId = rhs.menuId;
    CopyStrings(partIds, rhs.partIds);
    // The source may live inside the target's old pages: copy first.
    ArrayData<VehicleEditorMenuDef> copy(rhs.subMenuIds.Length(), MemoryTag());
    for (u32 i = 0; i < rhs.subMenuIds.Length(); ++i) copy[i] = rhs.subMenuIds[i];
    subMenuIds = std::move(copy);
    return *this;
}

HubLeagueMenuPanelData& HubLeagueMenuPanelData::operator=(const HubLeagueMenuPanelData& rhs) {
    if (this == &rhs) return *this;
    textureWidth = rhs.textureWidth;
    textureHeight = rhs.textureHeight;
    multiItemOffset = rhs.multiItemOffset;
    spacing = rhs.spacing;
    curveFn = rhs.curveFn;
    quadFn = rhs.quadFn;
    CopyStrings(rmls, rhs.rmls);
    return *this;
}

// The type is tested before the conversion, so a text such as "2" is refused although lua_tonumber
// would accept it. After an error out keeps its old value.
template <>
void FetchLuaValue<GameRules>(lua_State* L, int index, int luaType, GameRules& out, Scope*, LuaErrorSink sink) {
    // Any 32-bit value crosses: the hub stores 1 itself for the tutorial.
    if (luaType != LUA_TNUMBER) {
        LuaArgTypeError(L, index, TypeName<GameRules>::Get(), lua_typename(L, luaType), sink);
        return;
    }
    // Going through s64 gives negative numbers a defined result: -1 becomes 0xFFFFFFFF, and 2.7 is
    // cut to 2.
    out = GameRules(u32(s64(lua_tonumber(L, index))));
}

namespace {

void FetchElement(lua_State* L, int index, bool& out, LuaErrorSink sink) {
    FetchLuaValue<bool>(L, index, lua_type(L, index), out, nullptr, sink);
}
// As strict as the game modes: only a Lua number is taken, and out is left alone otherwise.
void FetchElement(lua_State* L, int index, float& out, LuaErrorSink sink) {
    const int luaType = lua_type(L, index);
    if (luaType != LUA_TNUMBER) {
        LuaArgTypeError(L, index, TypeName<float>::Get(), lua_typename(L, luaType), sink);
        return;
    }
    out = float(lua_tonumber(L, index));
}
void FetchElement(lua_State* L, int index, GameRules& out, LuaErrorSink sink) {
    FetchLuaValue<GameRules>(L, index, lua_type(L, index), out, nullptr, sink);
}
// A record element: a table onto a fresh element, or an object copied.
template <class T>
void FetchElement(lua_State* L, int index, T& out, LuaErrorSink sink) {
    FetchLuaRecord(L, index, lua_type(L, index), out, nullptr, sink);
}

template <class T>
void FetchArray(lua_State* L, int index, ArrayData<T>& out, LuaErrorSink sink) {
    FetchLuaArray(L, index, out, sink,
                  [](lua_State* S, int i, T& element, LuaErrorSink s) { FetchElement(S, i, element, s); });
}

// The menus nest by tables: a depth count stops a table that holds itself
// before the native stack runs out.
thread_local u32 t_leagueMenuDepth = 0;
// The test comes before the count goes up, so with a kMaxDepth of 64 the 64th nested list is read
// and the 65th refused. The list is emptied before the error is raised, so it is empty even if
// that call doesn't return. Leave takes the level back at the end of the scope, so sibling menus
// start from the same depth. Both menu types share the one counter.
template <class Def>
void FetchLeagueMenu(lua_State* L, int index, ArrayData<Def>& out, LuaErrorSink sink) {
    if (t_leagueMenuDepth >= Def::kMaxDepth) {
        out = ArrayData<Def>();
        LuaRaiseArgError(L, index, "League menu nested too deeply", sink);
        return;
    }
    ++t_leagueMenuDepth;
    struct Leave {
        ~Leave() { --t_leagueMenuDepth; }
    } leave;
    FetchArray(L, index, out, sink);
}

// Members of the hub's records: texts copied (nil is a missing member, as
// for any other type), text pointers into Lua's strings (nil gives null),
// text lists by the array rule; the rest by the generic rules.
template <class M>
struct HubFetch {
    // The destination arrives untyped and must point to an M, as the cast can't check it. The menu
    // branch closes the recursion: list, element, record, member, and the next list.
    static void Fetch(lua_State* L, int index, int luaType, void* destination, Scope* scratch, LuaErrorSink sink) {
        M& out = *static_cast<M*>(destination);
        if constexpr (std::is_same_v<M, rde::string>)
            FetchLuaResult(L, index, out, sink);
        else if constexpr (std::is_same_v<M, const char*>)
            out = internal::FetchString(L, index, luaType, sink);
        else if constexpr (std::is_same_v<M, ArrayData<HubLeagueMenuDef>> ||
                           std::is_same_v<M, ArrayData<VehicleEditorMenuDef>>)
            FetchLeagueMenu(L, index, out, sink);
        else
            LuaFetchMember<M>(L, index, luaType, destination, scratch, sink);
    }
    static constexpr bind::LuaFetchFn kFetch = &Fetch;
};

}  // namespace

// The menu types are tested first so that the outermost list counts towards the depth as well.
template <class T>
void FetchLuaTableArray(lua_State* L, int index, ArrayData<T>& out, LuaErrorSink sink) {
    if constexpr (std::is_same_v<T, HubLeagueMenuDef> || std::is_same_v<T, VehicleEditorMenuDef>)
        FetchLeagueMenu(L, index, out, sink);
    else if constexpr (kLuaValue<ArrayData<T>>)
        FetchLuaValue<ArrayData<T>>(L, index, lua_type(L, index), out, nullptr, sink);
    else
        FetchArray(L, index, out, sink);
}
// The template's body is visible only in this file, so an element type used elsewhere needs its
// own line here or the program won't link.
template void FetchLuaTableArray(lua_State*, int, ArrayData<rde::string>&, LuaErrorSink);
template void FetchLuaTableArray(lua_State*, int, ArrayData<float>&, LuaErrorSink);
template void FetchLuaTableArray(lua_State*, int, ArrayData<bool>&, LuaErrorSink);
template void FetchLuaTableArray(lua_State*, int, ArrayData<GameRules>&, LuaErrorSink);
template void FetchLuaTableArray(lua_State*, int, ArrayData<HubHomeConfig>&, LuaErrorSink);
template void FetchLuaTableArray(lua_State*, int, ArrayData<HubSplashConfig>&, LuaErrorSink);
template void FetchLuaTableArray(lua_State*, int, ArrayData<HubBestTimesConfig>&, LuaErrorSink);
template void FetchLuaTableArray(lua_State*, int, ArrayData<HubLeagueMenuDef>&, LuaErrorSink);
template void FetchLuaTableArray(lua_State*, int, ArrayData<VehicleEditorMenuDef>&, LuaErrorSink);
template void FetchLuaTableArray(lua_State*, int, ArrayData<SplashConfig>&, LuaErrorSink);

// Each Get below hands out the binding made with HubFetch, so the record's texts and nested lists
// follow the rules above instead of the generic ones.
const bind::TypeBinding& LuaRecord<GamePadMenuConfig>::Get() {
    return LuaRecordWith<GamePadMenuConfig, HubFetch>::value;
}
const bind::TypeBinding& LuaRecord<HubHomeConfig>::Get() { return LuaRecordWith<HubHomeConfig, HubFetch>::value; }
const bind::TypeBinding& LuaRecord<HubSplashConfig>::Get() {
    return LuaRecordWith<HubSplashConfig, HubFetch>::value;
}
const bind::TypeBinding& LuaRecord<HubBestTimesConfig>::Get() {
    return LuaRecordWith<HubBestTimesConfig, HubFetch>::value;
}
const bind::TypeBinding& LuaRecord<HubLeagueMenuDef>::Get() {
    return LuaRecordWith<HubLeagueMenuDef, HubFetch>::value;
}
const bind::TypeBinding& LuaRecord<VehicleEditorMenuDef>::Get() {
    return LuaRecordWith<VehicleEditorMenuDef, HubFetch>::value;
}
const bind::TypeBinding& LuaRecord<HubLeagueMenuPanelData>::Get() {
    return LuaRecordWith<HubLeagueMenuPanelData, HubFetch>::value;
}

// The hub's records that have a LuaRecord of their own are registered through its Get, so scripts
// meet the same binding the fetch code uses.
void RegisterHubLuaTypes(lua_State* L) {
    RegisterType(L, LuaRecord<RRCellCollection>::Get());
    RegisterLuaType<RRSectorInGameUpgrade>(L);
    RegisterLuaType<RREnergyBonus>(L);
    RegisterType(L, LuaRecord<RaceRules>::Get());
    RegisterLuaType<HubMenuSetup>(L);
    RegisterType(L, LuaRecord<GamePadMenuConfig>::Get());
    RegisterType(L, LuaRecord<HubHomeConfig>::Get());
    RegisterType(L, LuaRecord<HubSplashConfig>::Get());
    RegisterType(L, LuaRecord<HubBestTimesConfig>::Get());
    RegisterType(L, LuaRecord<HubLeagueMenuDef>::Get());
    RegisterType(L, LuaRecord<HubLeagueMenuPanelData>::Get());
    RegisterType(L, LuaRecord<VehicleEditorMenuDef>::Get());
    RegisterLuaType<VehicleEditorLoadoutSelectData>(L);
    RegisterLuaType<CurvedMenuSetup>(L);
    RegisterLuaType<HoloEdgeGlowSetup>(L);
    RegisterLuaType<HubInfoAnimation>(L);
}

}  // namespace tavik

tqREGISTER_TYPE(tavik::HubMenuSetup);
tqREGISTER_TYPE(tavik::GamePadMenuConfig);
tqREGISTER_TYPE(tavik::HubHomeConfig);
tqREGISTER_TYPE(tavik::HubSplashConfig);
tqREGISTER_TYPE(tavik::HubBestTimesConfig);
tqREGISTER_TYPE(tavik::HubLeagueMenuDef);
tqREGISTER_TYPE(tavik::HubLeagueMenuPanelData);
