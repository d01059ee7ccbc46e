#pragma once
// A car configuration as the vehicle scripts describe it: which models make
// up the car, its names, loadout, physics preset and its variants per track
// type, paint, lamps, sound, aero and booster settings, HUD and camera values.
// The member names are the keys of the script table.
#include "config/race_rules.h"
#include "tavik/core/asset_name.h"
#include "tavik/core/types.h"
#include "tavik/rde/basic_string.h"
#include "tavik/rde/pair.h"
#include "tavik/rde/vector.h"

namespace tavik {

struct CarConfig {
    // The body slots of a car; NumOf stands for no slot.
    enum BodyPartModel : s32 {
        Exterior,
        Interior,
        Wings,
        Chassis,
        BodyBottom,
        BodyTop,
        BodyInt,
        BodyGlass,
        BodyVent,
        BodyAddonBottom,
        BodyAddonGlass,
        AeroMain,
        AeroInner,
        AeroSide,
        AeroSpoilerFront,
        EngInner,
        EngOuter,
        EngConnector,
        CapFront,
        CapMid,
        CapBack,
        CapConnector,
        Boost,
        Kers,
        DecalStatic,
        Extra1,
        Extra2,
        Extra3,
        Extra4,
        Extra5,
        Extra6,
        BodyPartModel_NumOf,
    };
    // The parts of one wheel corner; NumOf stands for no position.
    enum CornerPartModel : s32 {
        SwingarmHinge,
        Swingarm,
        Hub,
        Rim,
        Tyre,
        CornerPartModel_NumOf,
    };

    rde::vector<rde::pair<BodyPartModel, AssetName>> bodyAssets;
    rde::vector<rde::pair<CornerPartModel, AssetName>> cornerAssets;
    rde::vector<rde::pair<BodyPartModel, u32>> bodyItems;  // inventory item definition ids
    rde::vector<rde::pair<CornerPartModel, u32>> cornerItems;
    rde::string make;
    rde::string model;
    rde::string name;
    rde::string raceName;
    u32 raceNumber = 0;
    rde::string loadout;
    rde::string physics;
    rde::string teamColour;
    rde::string teamIcon;
    rde::string paint;   // empty: no paint set
    rde::string lights;  // empty: no lamp set
    rde::string audio;
    rde::string aero;
    rde::string booster;
    rde::string hud;
    s32 trails = 0;
    float cockpitFov = 70.0f;
    rde::vector<rde::pair<TrackType::Type, rde::string>> trackPhysics;
    bool hasSeparateCapacitor = false;
    float firstPersonHudOffset = 0.0f;
    // Not a script key: the hash of the four part lists, taken when the
    // configuration is applied.
    u32 partsHash = 0;
};

static_assert(CarConfig::Extra6 == 30 && CarConfig::BodyPartModel_NumOf == 31);
static_assert(CarConfig::Tyre == 4 && CarConfig::CornerPartModel_NumOf == 5);

}  // namespace tavik
