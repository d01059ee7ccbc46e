#pragma once
// The plain records the hub and its scripts exchange: the hub menu's look,
// one record per controls menu, the home, splash and best-times pages, and
// the arrays of them the scripts' calls return. Include this header wherever
// one of them crosses to or from Lua.
#include "config/race_rules.h"
#include "config/lua_array_names.h"
#include "tavik/core/array.h"
#include "tavik/core/array_names.h"
#include "tavik/core/bind.h"
#include "tavik/core/math/vec.h"
#include "tavik/core/types.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/rde/basic_string.h"

namespace tavik {

class Scope;

// Look and motion of the hub menu; all zero until the scripts say otherwise.
struct alignas(16) HubMenuSetup {
    float ActiveEmissive = 0.0f;
    float InactiveEmissive = 0.0f;
    TVec4<float> ActiveRGB{0.0f, 0.0f, 0.0f, 0.0f};
    TVec4<float> InactiveRGB{0.0f, 0.0f, 0.0f, 0.0f};
    u32 MenuItemSpacing = 0;
    float MenuBaseY = 0.0f;
    float MenuOffset = 0.0f;
    float MenuAnimTime = 0.0f;
    float MenuTransitionTime = 0.0f;
    float FadeTime = 0.0f;
    float MenuScaleIn = 0.0f;
    float MenuXZScale = 0.0f;
    float MenuRotation = 0.0f;

    HubMenuSetup() = default;
    // Scripts' "Create": every member, in order.
    HubMenuSetup(float activeEmissive, float inactiveEmissive, const TVec4<float>& activeRGB,
                 const TVec4<float>& inactiveRGB, u32 menuItemSpacing, float menuBaseY, float menuOffset,
                 float menuAnimTime, float menuTransitionTime, float fadeTime, float menuScaleIn, float menuXZScale,
                 float menuRotation);
};
static_assert(alignof(HubMenuSetup) == 16);

// One controls menu. The texts point into Lua-owned strings: the hub copies
// what it keeps before the next Lua step.
struct GamePadMenuConfig {
    const char* menuId = nullptr;
    const char* menuImage = nullptr;
    const char* menuRml = nullptr;
    const char* fullscreenImage = nullptr;
    const char* fullscreenRml = nullptr;
};

// Deep copy of a list of texts; the target's old texts are released first.
void CopyStrings(ArrayData<rde::string>& to, const ArrayData<rde::string>& from);

// One entry of the home page.
struct HubHomeConfig {
    rde::string name;
    rde::string rml;
    rde::string linkURL;
    ArrayData<rde::string> childRMLs;

    HubHomeConfig() = default;
    HubHomeConfig(const HubHomeConfig& rhs) { *this = rhs; }
    HubHomeConfig& operator=(const HubHomeConfig& rhs);
};

// One splash page.
struct HubSplashConfig {
    float continueTime = 0.0f;
    float promptTime = 0.0f;
    rde::string texture;
    rde::string rml;
};

// One best-times page.
struct HubBestTimesConfig {
    s32 season = 0;
    ArrayData<rde::string> trackNames;

    HubBestTimesConfig() = default;
    HubBestTimesConfig(const HubBestTimesConfig& rhs) { *this = rhs; }
    HubBestTimesConfig& operator=(const HubBestTimesConfig& rhs);
};

// One entry of the league series menu, with its sub-menu to any depth.
struct HubLeagueMenuDef {
    // Deeper menus from the scripts are refused (a table may hold itself).
    static constexpr u32 kMaxDepth = 64;

    rde::string menuId;
    ArrayData<HubLeagueMenuDef> subMenuIds;

    HubLeagueMenuDef() = default;
    HubLeagueMenuDef(const HubLeagueMenuDef& rhs) { *this = rhs; }
    HubLeagueMenuDef& operator=(const HubLeagueMenuDef& rhs);
};
// Deep copy of a list of entries, the source's sub-menus included.
void CopyLeagueMenu(ArrayData<HubLeagueMenuDef>& to, const ArrayData<HubLeagueMenuDef>& from);

// The league page's panel: texture size, layout, its Lua set-up functions
// and documents.
struct HubLeagueMenuPanelData {
    u32 textureWidth = 0;
    u32 textureHeight = 0;
    float multiItemOffset = 0.0f;
    float spacing = 0.0f;
    rde::string curveFn;
    rde::string quadFn;
    ArrayData<rde::string> rmls;

    HubLeagueMenuPanelData() = default;
    HubLeagueMenuPanelData(const HubLeagueMenuPanelData& rhs) { *this = rhs; }
    HubLeagueMenuPanelData& operator=(const HubLeagueMenuPanelData& rhs);
};

}  // namespace tavik

tqREFLECT(tavik::HubMenuSetup, "struct tavik::HubMenuSetup", tqFIELD(ActiveEmissive), tqFIELD(InactiveEmissive),
          tqFIELD(ActiveRGB), tqFIELD(InactiveRGB), tqFIELD(MenuItemSpacing), tqFIELD(MenuBaseY), tqFIELD(MenuOffset),
          tqFIELD(MenuAnimTime), tqFIELD(MenuTransitionTime), tqFIELD(FadeTime), tqFIELD(MenuScaleIn),
          tqFIELD(MenuXZScale), tqFIELD(MenuRotation),
          tqNAMED_CONSTRUCTOR("Create", float, float, const TVec4<float>&, const TVec4<float>&, u32, float, float, float,
                              float, float, float, float, float),
          bind::LuaExposedWithTable());
tqREFLECT(tavik::GamePadMenuConfig, "struct tavik::GamePadMenuConfig", tqFIELD(menuId), tqFIELD(menuImage),
          tqFIELD(menuRml), tqFIELD(fullscreenImage), tqFIELD(fullscreenRml), bind::LuaExposedWithTable());
tqREFLECT(tavik::HubHomeConfig, "struct tavik::HubHomeConfig", tqFIELD(name), tqFIELD(rml), tqFIELD(linkURL),
          tqFIELD(childRMLs), bind::LuaExposedWithTable());
tqREFLECT(tavik::HubSplashConfig, "struct tavik::HubSplashConfig", tqFIELD(continueTime), tqFIELD(promptTime),
          tqFIELD(texture), tqFIELD(rml), bind::LuaExposedWithTable());
tqREFLECT(tavik::HubBestTimesConfig, "struct tavik::HubBestTimesConfig", tqFIELD(season), tqFIELD(trackNames),
          bind::LuaExposedWithTable());
tqTYPE_NAME((tavik::ArrayData<tavik::GameRules>), "struct tavik::ArrayData<enum tavik::GameRules::Type,0> ");
tqTYPE_NAME((tavik::ArrayData<tavik::HubSplashConfig>), "struct tavik::ArrayData<struct tavik::HubSplashConfig,0> ");
tqTYPE_NAME((tavik::ArrayData<tavik::HubBestTimesConfig>),
            "struct tavik::ArrayData<struct tavik::HubBestTimesConfig,0> ");
tqTYPE_NAME((tavik::ArrayData<tavik::HubHomeConfig>), "struct tavik::ArrayData<struct tavik::HubHomeConfig,0> ");
tqTYPE_NAME((tavik::ArrayData<tavik::HubLeagueMenuDef>),
            "struct tavik::ArrayData<struct tavik::HubLeagueMenuDef,0> ");
tqREFLECT(tavik::HubLeagueMenuDef, "struct tavik::HubLeagueMenuDef", tqFIELD(menuId), tqFIELD(subMenuIds),
          bind::LuaExposedWithTable());
tqREFLECT(tavik::HubLeagueMenuPanelData, "struct tavik::HubLeagueMenuPanelData", tqFIELD(textureWidth),
          tqFIELD(textureHeight), tqFIELD(multiItemOffset), tqFIELD(spacing), tqFIELD(curveFn), tqFIELD(quadFn),
          tqFIELD(rmls), bind::LuaExposedWithTable());

namespace tavik {

// Texts and text lists follow rules of their own (hub_config.cpp).
template <>
struct LuaRecord<GamePadMenuConfig> {
    static const bind::TypeBinding& Get();
};
template <>
struct LuaRecord<HubHomeConfig> {
    static const bind::TypeBinding& Get();
};
template <>
struct LuaRecord<HubSplashConfig> {
    static const bind::TypeBinding& Get();
};
template <>
struct LuaRecord<HubBestTimesConfig> {
    static const bind::TypeBinding& Get();
};
template <>
struct LuaRecord<HubLeagueMenuDef> {
    static const bind::TypeBinding& Get();
};
template <>
struct LuaRecord<HubLeagueMenuPanelData> {
    static const bind::TypeBinding& Get();
};

// A game mode: a number taken as an integer, not checked against the values.
template <>
void FetchLuaValue<GameRules>(lua_State* L, int index, int luaType, GameRules& out, Scope*, LuaErrorSink sink);

// Arrays from an array table (index 0 first when it holds a value; holes
// are nil elements) or from an array object of the type, copied. Empty after
// a failure.
// Defined for texts, floats, flags, game modes, the three page records and
// the league menu's entries.
template <class T>
void FetchLuaTableArray(lua_State* L, int index, ArrayData<T>& out, LuaErrorSink sink);

// Registers the hub's records with the scripts.
void RegisterHubLuaTypes(lua_State* L);

}  // namespace tavik
