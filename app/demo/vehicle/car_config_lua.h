#pragma once
// CarConfig as scripts see it: its members in the order scripts list them
// (not the declaration order), and both part enumerations as values of
// CarConfig, body values first, so 0 to 4 each name a body and a corner part.
// partsHash is the game's own and not a script key.
//
// Member rules: texts are copied (nil gives ""); the part and track lists are
// filled from a table by walking it, each key a number, each value the
// list's value type (an AssetName value, a number or a text), appended in
// walk order behind the entries the list holds; a list object replaces the
// list, and any other value is refused by the list's name.
//
// Include this header wherever a CarConfig crosses to or from Lua.
#include "tavik/lua/lua_glue.h"
#include "vehicle/car_config.h"

tqREFLECT(tavik::CarConfig, "struct tavik::CarConfig", tqFIELD(bodyAssets), tqFIELD(bodyItems), tqFIELD(cornerAssets),
          tqFIELD(cornerItems), tqFIELD(make), tqFIELD(model), tqFIELD(name), tqFIELD(physics), tqFIELD(audio),
          tqFIELD(aero), tqFIELD(booster), tqFIELD(hud), tqFIELD(raceName), tqFIELD(raceNumber), tqFIELD(loadout),
          tqFIELD(trackPhysics), tqFIELD(teamColour), tqFIELD(teamIcon), tqFIELD(hasSeparateCapacitor),
          tqFIELD(firstPersonHudOffset), tqFIELD(trails), tqFIELD(cockpitFov), tqFIELD(paint), tqFIELD(lights),
          tqENUMERATOR(Exterior), tqENUMERATOR(Interior), tqENUMERATOR(Wings), tqENUMERATOR(Chassis),
          tqENUMERATOR(BodyBottom), tqENUMERATOR(BodyTop), tqENUMERATOR(BodyInt), tqENUMERATOR(BodyGlass),
          tqENUMERATOR(BodyVent), tqENUMERATOR(BodyAddonBottom), tqENUMERATOR(BodyAddonGlass), tqENUMERATOR(AeroMain),
          tqENUMERATOR(AeroInner), tqENUMERATOR(AeroSide), tqENUMERATOR(AeroSpoilerFront), tqENUMERATOR(EngInner),
          tqENUMERATOR(EngOuter), tqENUMERATOR(EngConnector), tqENUMERATOR(CapFront), tqENUMERATOR(CapMid),
          tqENUMERATOR(CapBack), tqENUMERATOR(CapConnector), tqENUMERATOR(Boost), tqENUMERATOR(Kers),
          tqENUMERATOR(DecalStatic), tqENUMERATOR(Extra1), tqENUMERATOR(Extra2), tqENUMERATOR(Extra3),
          tqENUMERATOR(Extra4), tqENUMERATOR(Extra5), tqENUMERATOR(Extra6), tqENUMERATOR(SwingarmHinge),
          tqENUMERATOR(Swingarm), tqENUMERATOR(Hub), tqENUMERATOR(Rim), tqENUMERATOR(Tyre),
          bind::LuaExposedWithTable());
tqTYPE_NAME(tavik::CarConfig::BodyPartModel, "enum tavik::CarConfig::BodyPartModel");
tqTYPE_NAME(tavik::CarConfig::CornerPartModel, "enum tavik::CarConfig::CornerPartModel");
// The part and track lists go by the name scripts know them by.
tqTYPE_NAME((rde::vector<rde::pair<tavik::CarConfig::BodyPartModel, tavik::AssetName>>),
            "class tavik::KeyValueArray<enum tavik::CarConfig::BodyPartModel,struct tavik::AssetName> ");
tqTYPE_NAME((rde::vector<rde::pair<tavik::CarConfig::CornerPartModel, tavik::AssetName>>),
            "class tavik::KeyValueArray<enum tavik::CarConfig::CornerPartModel,struct tavik::AssetName> ");
tqTYPE_NAME((rde::vector<rde::pair<tavik::CarConfig::BodyPartModel, tavik::u32>>),
            "class tavik::KeyValueArray<enum tavik::CarConfig::BodyPartModel,unsigned int> ");
tqTYPE_NAME((rde::vector<rde::pair<tavik::CarConfig::CornerPartModel, tavik::u32>>),
            "class tavik::KeyValueArray<enum tavik::CarConfig::CornerPartModel,unsigned int> ");
tqTYPE_NAME((rde::vector<rde::pair<tavik::TrackType::Type, rde::string>>),
            "class tavik::KeyValueArray<enum tavik::TrackType::Type,class rde::basic_string<char,class "
            "rde::allocator,class rde::simple_string_storage<char,class rde::allocator> > > ");

namespace tavik {
// The held-in-air object copies the configuration it is given, so a table will do.
template <>
inline constexpr bool kLuaTableReference<CarConfig> = true;


template <>
struct LuaRecord<CarConfig> {
    static const bind::TypeBinding& Get();
};

}  // namespace tavik
