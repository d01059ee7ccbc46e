// What the program registers before main, against the lists it must hold.
// Types of subsystems not built yet join the expected lists when they are.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gameplay/billboard_quads.h"
#include "render/aofx.h"
#include "render/atmosphere.h"
#include "render/pipeline_params.h"
#include "support/bind_records.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/bind.h"
#include "tavik/core/test_component.h"

namespace tavik {
namespace {

// One row of the table below. It holds counts, not names, so swapping one member for another goes
// unnoticed here, while adding or removing one fails. Types whose names and order matter have
// tests of their own further down.
struct Expected {
    const char* name;
    u32 members;
    u32 methods;
    // Vec4 has 1 here and so three entries in its record: its own at index 0, "[default]" at 1 and
    // "[copy]" at 2.
    u32 constructors;  // bound ones, ahead of "[default]" and "[copy]"
    // Compared exactly. A zero also means that the row's constructors are not compared.
    u32 luaFlags;
};

// Walks the whole registry instead of stopping at the first match, so that a name registered twice
// is noticed. With duplicates the last one is returned, along with its position. When the name is
// missing the result is null and the index keeps the caller's value.
const bind::TypeBinding* FindRegistered(const char* name, int* index) {
    int i = 0;
    const bind::TypeBinding* found = nullptr;
    int count = 0;
    for (const bind::TypeBinding* t : bind::RegisteredTypes()) {
        // A record may have no name, and strcmp must not be given a null pointer.
        if (t->name && strcmp(t->name, name) == 0) {
            found = t;
            *index = i;
            ++count;
        }
        ++i;
    }
    // At most one, not exactly one: a missing type is left to the caller, which asserts on the
    // null result with a message of its own.
    EXPECT_LE(count, 1) << name << " registered twice";
    return found;
}

// Looks up each listed type by name and compares the sizes of its lists. It works in one
// direction: a registered type without a row is not reported here. Whoever adds a member, method
// or constructor to a listed type has to change its row too.
TEST(RegistrationInventory, RecordsOfTheTypesBuiltSoFar) {
    // The order of the rows plays no part, as each one is looked up by name. Rows with zero
    // members are not placeholders to skip: their record must exist, and the first member added to
    // it fails the count.
    const Expected types[] = {
        {"AofxLayer", 18, 0, 0, 10},
        {"AofxParams", 2, 0, 0, 10},
        {"BillboardInstanceId", 2, 0, 0, 0},
        {"BillboardTypeComponent", 5, 0, 0, 0},
        // The graphics types scripts see.
        {"MaterialChangeList", 0, 6, 1, 2},
        {"Material", 0, 11, 1, 2},
        {"ConstantBuffer", 0, 0, 1, 2},
        {"CB_ClippingPlanes", 8, 0, 0, 10},
        {"StateGroupWriter", 0, 2, 0, 2},
        {"ShaderPackAsset", 0, 1, 0, 2},
        {"ShaderPackInfo", 0, 2, 0, 2},
        {"ModelFactory", 0, 1, 0, 2},
        {"ModelNode", 0, 2, 0, 2},
        {"SubMesh", 0, 2, 0, 2},
        {"ModelAsset", 0, 5, 0, 2},
        {"ModelList", 0, 3, 0, 2},
        {"ModelGroup", 0, 1, 0, 2},
        {"Mat4", 0, 3, 0, 2},
        // The vehicle table's replicated records; no script sees them.
        {"GameVehicleSystem", 2, 0, 0, 0},
        {"GameVehicle", 20, 0, 0, 0},
        {"VehiclePhysicsResult", 5, 0, 0, 0},
        {"CarState", 11, 0, 0, 0},
        {"WheelState", 8, 0, 0, 0},
        // The player table's: only a row's ready flag travels.
        {"PlayerSystem", 0, 0, 0, 0},
        {"Player", 1, 0, 0, 0},
        // The race simulation's records (the three enumerations are listed
        // with the others below); no script sees them but the two track-effect
        // records. The rows still without members get theirs with the
        // track-effect glue.
        {"RaceState", 10, 0, 0, 0},
        {"GameplayData", 22, 0, 0, 0},
        {"WrongWaySystem", 0, 0, 0, 0},
        {"WrongWayComponent", 3, 0, 0, 0},
        {"AreaOfEffectShape", 4, 0, 0, 0},
        {"AreaOfEffectComponent", 8, 0, 0, 0},
        {"AreaOfEffectSystem", 0, 0, 0, 0},
        {"CaptureData", 3, 0, 0, 0},
        {"SectorUpgradeComponent", 5, 0, 0, 0},
        {"BestSectorTime", 12, 0, 0, 0},
        {"SectorUpgradeSystem", 1, 0, 0, 0},
        {"SectorPadSystem", 0, 0, 0, 0},
        {"SectorPadComponent", 4, 0, 0, 0},
        {"SectorCellsSystem", 0, 0, 0, 0},
        {"SectorCellComponent", 1, 0, 0, 0},
        {"PlasmaSystem", 0, 0, 0, 0},
        {"PlasmaComponent", 2, 0, 0, 0},
        {"KersComponent", 6, 0, 0, 0},
        {"KersSystem", 0, 0, 0, 0},
        {"GliderSystem", 0, 0, 0, 0},
        {"GliderComponent", 12, 0, 0, 0},
        {"FusionSystem", 0, 0, 0, 0},
        {"FusionComponent", 8, 0, 0, 0},
        {"EnergySystem", 0, 0, 0, 0},
        {"EnergyComponent", 7, 0, 0, 0},
        {"DeathzoneSystem", 0, 0, 0, 0},
        {"DeathzoneComponent", 3, 0, 0, 0},
        {"CheckpointSystem", 0, 0, 0, 0},
        {"CheckpointComponent", 23, 0, 0, 0},
        {"trackposition", 3, 0, 0, 0},
        {"checkpoint_result", 3, 0, 0, 0},
        {"BoosterComponent", 8, 0, 0, 0},
        {"BoosterSystem", 0, 0, 0, 0},
        {"WindSystem", 0, 0, 0, 0},
        {"WindComponent", 2, 0, 0, 0},
        {"VehicleUpgrade", 3, 0, 0, 0},
        {"UpgradableComponents", 5, 0, 0, 0},
        {"UpgradesComponent", 2, 0, 0, 0},
        {"UpgradesSystem", 0, 0, 0, 0},
        {"TrackEffectSystem", 0, 0, 0, 0},
        {"TrackEffectDescription", 24, 0, 0, 10},
        {"TrackEffectComponent", 19, 0, 0, 0},
        {"TrackEffectConfig", 29, 0, 0, 10},
        {"TrackAbilitySystem", 0, 0, 0, 0},
        {"TrackAbilityComponent", 4, 0, 0, 0},
        // The engine's services scripts reach, and the native-only records
        // of the scope set and the index pools.
        {"Tavik", 0, 0, 0, 2},
        {"WetnessHacks", 0, 0, 0, 2},
        {"LuaScope", 1, 1, 0, 2},
        {"TriggerCollection", 0, 2, 0, 2},
        {"MultiScope", 1, 0, 0, 0},
        {"EnumerablePool", 0, 0, 0, 0},
        {"NonEnumerablePool", 0, 0, 0, 0},
        // Script values and the tuning records scripts fill.
        {"Vec2", 1, 0, 1, 10},
        {"AssetName", 1, 0, 1, 2},
        {"VehicleConfig", 56, 0, 0, 10},
        {"AxleConfig", 43, 0, 0, 10},
        {"TorqueSample", 2, 0, 0, 10},
        {"VehicleControl", 5, 0, 0, 10},
        // Vectors, paints, lamps and the vehicle handle.
        {"Vec4", 1, 1, 1, 10},
        {"Vec3", 1, 0, 1, 10},
        {"CosGradient", 4, 0, 0, 10},
        {"LuaVehicle", 0, 6, 0, 2},
        {"VehiclePaintConfig", 1, 0, 0, 10},
        {"VehicleLightsConfig", 12, 0, 0, 10},
        {"SpoilerRotation", 2, 0, 0, 10},
        // The frame record, built by type only.
        {"GameFrameData", 6, 0, 0, 0},
        // The render data and the menu models its scripts name.
        {"RenderData", 11, 0, 0, 0},
        {"MenuConfig", 8, 0, 0, 10},
        // The render pipeline's script-supplied records.
        {"BloomLayer", 6, 0, 0, 10},
        {"BloomConfig", 8, 0, 0, 10},
        {"LinearCurveParams", 2, 0, 0, 10},
        {"ReinhardCurveParams", 3, 0, 0, 10},
        {"LogCurveParams", 3, 0, 0, 10},
        {"FilmicCurveParams", 8, 0, 0, 10},
        {"SCurveParams", 4, 0, 0, 10},
        {"S2CurveParams", 6, 0, 0, 10},
        {"TwisterCurveParams", 5, 0, 0, 10},
        // The race rules and the hub's records.
        {"RaceRules", 49, 0, 0, 10},
        {"RRSectorInGameUpgrade", 2, 0, 0, 10},
        {"RREnergyBonus", 3, 0, 0, 10},
        // The scene configuration: replicated, never seen by scripts.
        {"GameSceneConfig", 5, 0, 0, 0},
        {"GameClientConfig", 3, 0, 0, 0},
        {"GameClientPlayer", 2, 0, 0, 0},
        {"HubMenuSetup", 13, 0, 1, 10},
        {"GamePadMenuConfig", 5, 0, 0, 10},
        {"HubHomeConfig", 4, 0, 0, 10},
        {"HubSplashConfig", 4, 0, 0, 10},
        {"HubBestTimesConfig", 2, 0, 0, 10},
        {"CurvedMenuSetup", 9, 0, 0, 10},
        {"HoloEdgeGlowSetup", 3, 0, 0, 10},
        {"HubInfoAnimation", 10, 0, 0, 10},
        // The tutorial's types (the objective base, with its results, is
        // checked below).
        {"TutorialModule", 0, 0, 1, 2},
        {"TrafficSpawner", 0, 3, 1, 2},
        {"TrafficAi", 0, 3, 1, 2},
        {"TrafficSpawnerConfig", 0, 0, 1, 2},
        {"ObjectiveTrack", 0, 0, 1, 2},
        {"TutorialActivity", 0, 0, 0, 2},
        {"InstructionalActivity", 0, 0, 1, 2},
        {"SimulationActivity", 0, 1, 1, 2},
        {"ObjectiveUiOverlay", 0, 0, 1, 2},
        {"HeldInAir", 0, 0, 1, 2},
        {"PopupObjective", 0, 0, 1, 2},
        {"NoInputPopupObjective", 0, 0, 1, 2},
        {"TargetAnglePopupObjective", 0, 0, 1, 2},
        {"PopupLine", 4, 0, 0, 10},
        {"DisableInputObjective", 0, 0, 1, 2},
        {"SetRangeInputObjective", 0, 0, 1, 2},
        {"SetActionInputObjective", 0, 0, 1, 2},
        {"StartRaceObjective", 0, 0, 1, 2},
        {"StartSectorObjective", 0, 0, 1, 2},
        {"FillEnergyObjective", 0, 0, 1, 2},
        {"FillPlasmaObjective", 0, 0, 1, 2},
        {"FillUpgradesObjective", 0, 0, 1, 2},
        {"SetSpeedObjective", 0, 0, 1, 2},
        {"ResetVehicleObjective", 0, 0, 1, 2},
        {"HideHUDNodesObjective", 0, 0, 1, 2},
        {"HideHUDGroupsObjective", 0, 0, 1, 2},
        {"FinishLapObjective", 0, 0, 1, 2},
        {"ShowHUDGroupsObjective", 0, 0, 1, 2},
        {"WrongWayObjective", 0, 0, 1, 2},
        {"EnableNotificationsObjective", 0, 0, 1, 2},
        {"PastTrackPointObjective", 0, 0, 1, 2},
        {"TeleportToTrackPointObjective", 0, 0, 1, 2},
        {"TimeoutObjective", 0, 0, 1, 2},
        {"StartHeldInAirObjective", 0, 0, 1, 2},
        {"EndHeldInAirObjective", 0, 0, 1, 2},
        {"EnableSectorHUDObjective", 0, 0, 1, 2},
        {"EnableLapTimeHUDObjective", 0, 0, 1, 2},
        {"SpawnBillboardIconObjective", 0, 0, 1, 2},
        {"RemoveBillboardIconObjective", 0, 0, 1, 2},
        {"RoadLaneId", 0, 1, 0, 2},
        {"GameVehicleId", 0, 1, 0, 2},
        {"TargetAngle", 3, 0, 0, 10},
        {"DismissButton", 2, 0, 0, 10},
    };
    for (const Expected& e : types) {
        int index = -1;
        const bind::TypeBinding* t = FindRegistered(e.name, &index);
        // The record is read through this pointer on the next lines, so a missing type ends the
        // test and the rows after it are not looked at. The count checks below do not stop the
        // loop, so one run can show several wrong counts.
        ASSERT_NE(t, nullptr) << e.name;
        EXPECT_EQ(t->members.Size(), e.members) << e.name;
        EXPECT_EQ(t->methods.Size(), e.methods) << e.name;
        EXPECT_EQ(t->luaFlags, e.luaFlags) << e.name;
        // A type that carries enumeration values cannot have a row here, since this would fail.
        // CarConfig, TonemapParams, RRCellCollection and TutorialObjective do carry some and are
        // checked in separate tests.
        EXPECT_TRUE(t->enumMembers.Empty()) << e.name;
        // "[default]" and "[copy]" close every constructible type's list.
        if (e.luaFlags) {
            // Stops before the indexing below could run past a shorter list. RaceRules, with no
            // bound constructor, must have exactly two entries, at 0 and 1; HubMenuSetup, with
            // one, must have three, and its closing pair sits at 1 and 2.
            ASSERT_EQ(t->constructors.Size(), e.constructors + 2u) << e.name;
            EXPECT_STREQ(t->constructors[e.constructors].name, "[default]");
            EXPECT_STREQ(t->constructors[e.constructors + 1].name, "[copy]");
        }
    }
}

// Kept out of the table because the record also holds four enumeration values, which the loop
// there does not allow.
TEST(RegistrationInventory, TheObjectiveBaseWithItsResults) {
    int index = -1;
    const bind::TypeBinding* t = FindRegistered("TutorialObjective", &index);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->methods.Size(), 1u);
    EXPECT_EQ(t->luaFlags, 2u);
    // Two is what a script-visible type has in the table above when it binds no constructor of its
    // own.
    ASSERT_EQ(t->constructors.Size(), 2u);
    EXPECT_EQ(t->enumMembers.Size(), 4u);
}

// Checks names, values and order of the enumerators. A value that scripts or replicated data rely
// on must not shift when an enumerator is inserted, so the numbers are written out instead of
// being taken from the C++ types.
TEST(RegistrationInventory, EnumerationsKeepTheirValuesAsWritten) {
    struct Enumerator {
        const char* name;
        // Signed, because some lists start at -1, such as Disabled and None.
        s32 value;
    };
    // Values cannot be worked out from positions: GameRules has no 1, so TeamRace is at index 1
    // with value 2, and in AofxBlurRadius index 0 holds -1.
    const struct {
        const char* name;
        std::vector<Enumerator> values;
        // Rows that leave this out get 4. The two track-effect enumerations pass 1, since they are
        // stored in a byte.
        u32 size = 4;  // the record's size and alignment
    } enums[] = {
        {"AofxLayerProcess",
         {{"Disabled", -1}, {"Standard", 0}, {"Deinterleave_2", 1}, {"Deinterleave_4", 2}, {"Deinterleave_8", 3}}},
        {"AofxBlurRadius", {{"None", -1}, {"Radius_2", 0}, {"Radius_4", 1}, {"Radius_8", 2}, {"Radius_16", 3}}},
        {"AofxSampleCount", {{"Low", 0}, {"Medium", 1}, {"High", 2}, {"Ultra", 3}}},
        {"GameRules",
         {{"MainMenu", 0},
          {"TeamRace", 2},
          {"FreeForAll", 3},
          {"TimeTrial", 4},
          {"FreeDrive", 5},
          {"AllSectorsCaptured", 6},
          {"TeamSectorsCaptured", 7}}},
        {"TrackType", {{"Flat", 0}, {"Tube", 1}, {"Mixed", 2}, {"Trick", 3}, {"Sprint", 4}}},
        {"SectorUpgradeType", {{"Gift", 0}, {"Steal", 1}, {"Give", 2}, {"Take", 3}, {"Pads", 4}, {"Loadout", 5}}},
        {"GameSceneState", {{"Intro", 0}, {"Waiting", 1}, {"Gameplay", 2}, {"Outro", 3}}},
        // Stored in a byte.
        {"TrackEffect", {{"GiveEnergy", 0}, {"DrainEnergy", 1}, {"StealEnergy", 2}, {"Boost", 3}, {"Drag", 4}}, 1},
        {"TrackEffectShape",
         {{"PadAttached", 0},
          {"PadCentered", 1},
          {"PadBehind", 2},
          {"TrackCollar", 3},
          {"TrackCollarProjectile", 4},
          {"SingleBeam", 5},
          {"CurvingBeam", 6},
          {"TrailBehind", 7},
          {"TrailCentered", 8}},
         1},
    };
    for (const auto& e : enums) {
        int index = -1;
        const bind::TypeBinding* t = FindRegistered(e.name, &index);
        ASSERT_NE(t, nullptr) << e.name;
        EXPECT_EQ(t->size, e.size) << e.name;
        // For a plain integer of 1 or 4 bytes the alignment equals the size, so one column serves
        // both checks.
        EXPECT_EQ(t->alignment, e.size) << e.name;
        EXPECT_EQ(t->luaFlags, 0u);
        // An enumeration's record holds enumerators and nothing else. With anything in the other
        // lists it would be a type of the kind the first table covers.
        EXPECT_TRUE(t->members.Empty() && t->methods.Empty() && t->constructors.Empty());
        // Has to hold before the loop indexes the record's list by the expected length.
        ASSERT_EQ(t->enumMembers.Size(), e.values.size()) << e.name;
        for (u32 i = 0; i < e.values.size(); ++i) {
            EXPECT_STREQ(t->enumMembers[i].name, e.values[i].name);
            EXPECT_EQ(t->enumMembers[i].value, e.values[i].value) << e.values[i].name;
        }
    }
    // Just the presence of this record is checked. The position is a required argument of the
    // lookup and is not used.
    int scope = -1;
    EXPECT_NE(FindRegistered("Scope", &scope), nullptr);
}

// Scripts list a car configuration's members in an order of their own, and
// see both part enumerations in its table, body values first.
TEST(RegistrationInventory, CarConfigInScriptOrder) {
    int index = -1;
    const bind::TypeBinding* t = FindRegistered("CarConfig", &index);
    ASSERT_NE(t, nullptr);
    // The names are compared position by position, so moving a member fails even though the count
    // stays at 24.
    const char* const members[] = {"bodyAssets", "bodyItems", "cornerAssets", "cornerItems", "make", "model",
                                   "name", "physics", "audio", "aero", "booster", "hud", "raceName", "raceNumber",
                                   "loadout", "trackPhysics", "teamColour", "teamIcon", "hasSeparateCapacitor",
                                   "firstPersonHudOffset", "trails", "cockpitFov", "paint", "lights"};
    ASSERT_EQ(t->members.Size(), std::size(members));
    for (u32 i = 0; i < std::size(members); ++i) EXPECT_STREQ(t->members[i].name, members[i]);
    EXPECT_EQ(t->luaFlags, 10u);
    // Two enumerations share this list. The body values 0 to 30 fill the first 31 places, and the
    // corner values start again at 0 from index 31, up to 4 at index 35: 31 + 5 = 36. A value
    // alone is therefore ambiguous, as both Exterior and SwingarmHinge come first in their
    // enumeration; the name or the position tells them apart.
    ASSERT_EQ(t->enumMembers.Size(), 36u);
    EXPECT_STREQ(t->enumMembers[0].name, "Exterior");
    // The last body value and the first corner value are neighbours, so checking both pins the
    // place where the numbering starts over.
    EXPECT_STREQ(t->enumMembers[30].name, "Extra6");
    EXPECT_EQ(t->enumMembers[30].value, 30);
    EXPECT_STREQ(t->enumMembers[31].name, "SwingarmHinge");
    EXPECT_EQ(t->enumMembers[31].value, 0);
    EXPECT_STREQ(t->enumMembers[35].name, "Tyre");
    EXPECT_EQ(t->enumMembers[35].value, 4);
}

// Registered in the order the property grid and the text writer list them:
// normalScale after upsampleThreshold, though declared after curve. Each
// carries its declared range.
TEST(RegistrationInventory, LayerMembersSitAtTheirReflectedOffsets) {
    // Taken by type instead of by name, so the registry is not searched here.
    const bind::TypeBinding& t = bind::TypeOf<AofxLayer>();
    // The offsets are those of the C++ layout, while the rows follow the registration order. That
    // is why normalScale comes after upsampleThreshold with offset 36, between curve at 32 and
    // nearCut at 40. Moving a field in the struct changes this column, and moving its registration
    // changes the order.
    const struct {
        const char* name;
        u32 offset;
        // Held as float for integer members too, so one table serves both kinds. The integer
        // bounds are converted before they are compared.
        float min, max;
    } members[] = {{"layerProcess", 0, -1, 4},         {"bilateralBlurRadius", 4, -1, 4},
                   {"sampleCount", 8, 0, 3},           {"pixelScale", 12, 1.0f / 256.0f, 2},
                   {"maxRadius", 16, 0, 100},          {"minRadius", 20, 0, 100},
                   {"distanceFade", 24, 0, 2},         {"intensity", 28, 0, 2},
                   {"curve", 32, 1.0f / 256.0f, 2},    {"nearCut", 40, 0, 1000},
                   {"near", 44, 0, 1000},              {"far", 48, 0, 1000},
                   {"farCut", 52, 0, 1000},            {"blurThreshold", 56, 0, 1},
                   {"upsampleThreshold", 60, 0, 1},    {"normalScale", 36, 0, 1},
                   {"useNormals", 64, 0, 1},           {"randomTaps", 65, 0, 1}};
    ASSERT_EQ(t.members.Size(), std::size(members));
    for (u32 i = 0; i < std::size(members); ++i) {
        const bind::DataBinding& m = t.members[i];
        EXPECT_STREQ(m.name, members[i].name);
        EXPECT_EQ(m.offset, members[i].offset) << members[i].name;
        // The record keeps its range either as floats or as integers, and the format tells which.
        // The matching one has to be read, since the other would not hold the declared bounds.
        if (m.format.IsFloatRange()) {
            // Exact comparison works even for 1/256, a power of two that a float holds without
            // rounding.
            EXPECT_EQ(m.format.extra.frange.min, members[i].min) << members[i].name;
            EXPECT_EQ(m.format.extra.frange.max, members[i].max) << members[i].name;
        } else {
            // Enumerations count from their minimum; the two flags are bits.
            const bool flag = m.primitive == bind::DataBinding::Bool;
            // Counted from its minimum of -1, layerProcess turns Disabled into 0 and
            // Deinterleave_8, value 3, into 4. The flags have nothing to shift and so do not use
            // the offset form.
            EXPECT_EQ(m.format.IsOffset(), !flag) << members[i].name;
            EXPECT_EQ(float(m.format.extra.irange.min), members[i].min) << members[i].name;
            EXPECT_EQ(float(m.format.extra.irange.max), members[i].max) << members[i].name;
        }
    }
    // The last flag sits at 65 and ends at 66. The four-byte members round the size up to the next
    // multiple of four, 68.
    EXPECT_EQ(t.size, 68u);
}

// The tonemap record lists s2Curve before sLogCurve, the motion-blur record
// allowExtrapolate second; both carry their enumeration's values.
TEST(RegistrationInventory, RenderParameterRecordsInScriptOrder) {
    // These two records hold members and enumerators together, so they do not fit the table of
    // counts and are compared name by name.
    const struct {
        const char* name;
        std::vector<const char*> members;
        std::vector<const char*> enumerators;
    } records[] = {
        {"TonemapParams",
         {"curveType",     "doSaturation", "doLevels",    "doVignette",   "vividness",     "exposure",
          "gamma",         "saturation",   "hdrSaturation", "vignetteA",  "vignetteB",     "inBlack",
          "inWhite",       "inGrey",       "outBlack",    "outWhite",     "hdrGamma",      "edrGamma",
          "hdrExposure",   "hdrScale",     "edrScale",    "hdrOffset",    "linearCurve",   "reinhardCurve",
          "logCurve",      "filmicCurve",  "sCurve",      "s2Curve",      "sLogCurve",     "twisterCurve",
          "twisterLogCurve"},
         {"Linear", "Reinhard", "Filmic", "Log", "S", "Log_S"}},
        {"MotionBlurParams",
         {"shutterTime", "allowExtrapolate", "blurScale", "blurScaleMode", "enable", "debugView", "quality"},
         {"Low", "Normal", "High"}},
    };
    for (const auto& r : records) {
        int index = -1;
        const bind::TypeBinding* t = FindRegistered(r.name, &index);
        ASSERT_NE(t, nullptr) << r.name;
        // Asserted before the loop, which indexes the record by the expected length. The tonemap
        // record has 31 members and the motion-blur record 7.
        ASSERT_EQ(t->members.Size(), r.members.size()) << r.name;
        for (u32 i = 0; i < r.members.size(); ++i) EXPECT_STREQ(t->members[i].name, r.members[i]);
        ASSERT_EQ(t->enumMembers.Size(), r.enumerators.size()) << r.name;
        for (u32 i = 0; i < r.enumerators.size(); ++i) {
            EXPECT_STREQ(t->enumMembers[i].name, r.enumerators[i]);
            // Here the values do follow the positions, from 0. Filmic is 2 and Log is 3, although
            // the members list logCurve before filmicCurve, so the order of one list says nothing
            // about the other.
            EXPECT_EQ(t->enumMembers[i].value, s32(i));
        }
        EXPECT_EQ(t->luaFlags, 10u) << r.name;
        // With no bound constructor the closing pair is the whole list, so "[default]" is at index
        // 0.
        ASSERT_EQ(t->constructors.Size(), 2u) << r.name;
        EXPECT_STREQ(t->constructors[0].name, "[default]");
        EXPECT_STREQ(t->constructors[1].name, "[copy]");
    }
}

// The cell collection carries its access values on its own type, and the
// hub menu set-up its bound Create.
TEST(RegistrationInventory, HubRecordsWithValuesAndFunctions) {
    // Filled by the lookups below but never read; it serves both of them.
    int index = -1;
    const bind::TypeBinding* cells = FindRegistered("RRCellCollection", &index);
    ASSERT_NE(cells, nullptr);
    // The three members and the three access values are separate lists of one record. It is the
    // access values that keep this type out of the first table.
    EXPECT_EQ(cells->members.Size(), 3u);
    EXPECT_EQ(cells->luaFlags, 10u);
    ASSERT_EQ(cells->enumMembers.Size(), 3u);
    const char* const access[] = {"NoOne", "Owner", "AnyOne"};
    for (u32 i = 0; i < 3; ++i) {
        // A script that names an access value gets its position here as the number: NoOne is 0,
        // Owner 1 and AnyOne 2.
        EXPECT_STREQ(cells->enumMembers[i].name, access[i]);
        EXPECT_EQ(cells->enumMembers[i].value, s32(i));
    }
    const bind::TypeBinding* setup = FindRegistered("HubMenuSetup", &index);
    ASSERT_NE(setup, nullptr);
    // Create is bound as a constructor, so the list of plain functions stays empty. Binding it as
    // a function would also break the row in the first table, which counts one constructor.
    EXPECT_EQ(setup->functions.Size(), 0u);
    // Bound constructors come ahead of "[default]" and "[copy]", which puts Create at index 0.
    EXPECT_STREQ(setup->constructors[0].name, "Create");
    EXPECT_EQ(setup->alignment, 16u);
}

// The rules of the check are in the test support. Run here, they apply to the records this program
// registers, and not to a set made up for a test.
TEST(RegistrationInventory, EveryRecordPassesTheRecordCheck) { test::ExpectConsistentRecords(); }

// The program links every source file, so every type a unit declares has
// its record registered by one of them.
TEST(RegistrationInventory, EveryDeclaredTypeIsRegistered) {
    // Gathers the names first, so the callback has nothing to do but append.
    std::vector<std::string> missing;
    // The callback captures nothing and gets the vector back through the untyped user pointer, so
    // the cast inside it must match the type of the address passed here. The returned count is not
    // needed, as the vector holds one entry per call.
    bind::CountUnregisteredTypes(
        [](const char* declared, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(declared); },
        &missing);
    // ADD_FAILURE does not end the test, so a single run names all the types that were reported.
    for (const std::string& name : missing) ADD_FAILURE() << name << " is declared but not registered";
}

TEST(StartupDefaults, AmbientOcclusionDefaults) {
    // Built without arguments on purpose: what is checked is what a fresh object holds before any
    // script or setting changes it.
    const AofxParams p;
    EXPECT_TRUE(p.m_enabled);
    EXPECT_EQ(p.m_layers[0].sampleCount, AofxSampleCount::Ultra);
    // The first layer is the one that works by default, with a far distance of 900 just inside its
    // cut at 1000. The other two are disabled below.
    EXPECT_EQ(p.m_layers[0].layerProcess, AofxLayerProcess::Deinterleave_4);
    EXPECT_EQ(p.m_layers[0].maxRadius, 20.0f);
    EXPECT_EQ(p.m_layers[0].far, 900.0f);
    EXPECT_EQ(p.m_layers[0].farCut, 1000.0f);
    // Each layer halves the scale of the one before. The three values are powers of two, so the
    // exact comparison is sound.
    const float scales[] = {1.0f, 0.5f, 0.25f};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.m_layers[i].pixelScale, scales[i]);
    // Starts at 1 because the first layer has its own values above. The disabled layers still have
    // settings, so switching one on starts from a far distance of 150 with random taps.
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(p.m_layers[i].layerProcess, AofxLayerProcess::Disabled);
        EXPECT_EQ(p.m_layers[i].far, 150.0f);
        EXPECT_TRUE(p.m_layers[i].randomTaps);
    }
}

TEST(StartupDefaults, SunDirectionIsTheNormalisedVector) {
    // The direction before normalising. Its length is about 1.2029, which gives roughly (0.577,
    // 0.158, 0.801).
    const double v[] = {0.694, 0.19, 0.964};
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The reference is worked out in double, so a small tolerance takes up the rounding of the
    // stored direction. A vector left at its original length would miss by about 0.12 on the first
    // component.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(kDefaultAtmosphere.sunDirection[i], v[i] / length, 1e-6);
    // Whole numbers below 2^24, such as this one and 6420000, are exact in a float, so no
    // tolerance is needed.
    EXPECT_EQ(kDefaultAtmosphere.rayleighThickness, 7994.0f);
    EXPECT_EQ(kDefaultAtmosphere.atmosphereRadius, 6420000.0f);
}

}  // namespace
}  // namespace tavik
