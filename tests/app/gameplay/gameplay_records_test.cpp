// The gameplay's type records: one row per type of the race simulation, its
// sizes, member counts, constructor entries and destroy function.
#include <gtest/gtest.h>

#include <cstring>

#include "gameplay/area_of_effect_system.h"
#include "gameplay/booster_system.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/deathzone_system.h"
#include "gameplay/energy_system.h"
#include "gameplay/fusion_system.h"
#include "gameplay/game_scene_state.h"
#include "gameplay/gameplay_reflect.h"
#include "gameplay/glider_system.h"
#include "gameplay/kers_system.h"
#include "gameplay/plasma_system.h"
#include "gameplay/player_system.h"
#include "gameplay/race_state.h"
#include "gameplay/sector_cells_system.h"
#include "gameplay/sector_pad_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/track_ability_system.h"
#include "gameplay/track_effect_description.h"
#include "gameplay/track_effect_system.h"
#include "gameplay/upgrades_system.h"
#include "gameplay/wind_system.h"
#include "gameplay/wrong_way_system.h"
#include "tavik/core/bind.h"

namespace tavik::test {
namespace {

// What an entry's in-place function does.
enum GameplayEntry : u8 { kNoEntry, kEntryBuilds, kEntryRefuses };

// One expected row beside what was found. The size, alignment and actual entries are taken from
// the type itself, while the counts, the expected entries and the destroy flag are typed by hand
// in the table.
struct GameplayRecordRow {
    const char* name;
    const bind::TypeBinding* record;
    u32 size, alignment;
    // In the table valueMembers plus subObjects equals members, as 20 + 2 = 22 for GameplayData.
    // TrackEffectConfig is the exception: it lists 29 members and counts none of them as either.
    // valueElements can exceed valueMembers, as in SectorPadComponent with 4 members and 11
    // elements.
    u32 members, valueMembers, valueElements, subObjects;
    GameplayEntry byDefault, copy;
    bool destroy;
    GameplayEntry actualDefault, actualCopy;  // what the record's entries are
};

// Classifies an entry by the address of its in-place function, without calling it, so no object is
// built and a refusing entry is never triggered. The type must be given explicitly because the
// refusing functions are instantiated per type.
template <class T>
GameplayEntry GameplayEntryOf(const bind::TypeBinding& t, const char* name) {
    for (const bind::ConstructorBinding& c : t.constructors) {
        if (strcmp(c.name, name) != 0) continue;
        const bool isDefault = strcmp(name, "[default]") == 0;
        // Index 0 of the wrapper supplies the refusing functions, one for default construction and
        // one for copying. A name other than "[default]" is compared with the copying one, so
        // callers pass just the two bracketed names.
        const auto refusing = isDefault ? &bind::DefaultConstructorWrapper<T, 0>::PlacementStatic
                                        : &bind::DefaultConstructorWrapper<T, 0>::PlacementCopyStatic;
        // Whatever differs from the refusing function counts as building; the result does not show
        // that the construction itself is right.
        return c.construct == refusing ? kEntryRefuses : kEntryBuilds;
    }
    return kNoEntry;
}

// Joins the hand-written expectations with what the type's record holds. The expected entries pass
// through unchanged and are compared later by the test, so a wrong expectation fails there under
// the row's name.
template <class T>
GameplayRecordRow GameplayRecord(const char* name, u32 members, u32 valueMembers, u32 valueElements, u32 subObjects,
                                 GameplayEntry byDefault, GameplayEntry copy, bool destroy) {
    // The row keeps this record's address, and the test later recognises types by comparing
    // addresses, so TypeOf has to return the same object on each call.
    const bind::TypeBinding& t = bind::TypeOf<T>();
    GameplayEntry d = kNoEntry, c = kNoEntry;
    // For an enumeration the wrapper templates are not instantiated at all, and both entries stay
    // kNoEntry.
    if constexpr (!std::is_enum_v<T>) {
        d = GameplayEntryOf<T>(t, "[default]");
        c = GameplayEntryOf<T>(t, "[copy]");
    }
    // The values are matched to the fields by position. The counts are all u32, so swapping two of
    // them would still compile; keep this order in step with the struct.
    return {name,      &t,           u32(sizeof(T)), u32(alignof(T)),
            members,   valueMembers, valueElements,  subObjects,
            byDefault, copy,         destroy,        d,
            c};
}

// Record order: the order the simulation's records are listed in.
std::vector<GameplayRecordRow> GameplayRecordRows() {
    constexpr GameplayEntry B = kEntryBuilds, R = kEntryRefuses, N = kNoEntry;
    // A system's table owns scope memory and rows that its
    // destructor ends, so no system is copied from its record and every
    // system's record can destroy one.
    return {
        GameplayRecord<RaceState>("RaceState", 10, 10, 10, 0, R, B, false),
        GameplayRecord<GameplayData>("GameplayData", 22, 20, 20, 2, R, R, true),
        GameplayRecord<WrongWaySystem>("WrongWaySystem", 0, 0, 0, 0, R, R, true),
        GameplayRecord<WrongWayComponent>("WrongWayComponent", 3, 3, 3, 0, R, B, false),
        GameplayRecord<AreaOfEffectShape>("AreaOfEffectShape", 4, 4, 8, 0, B, B, false),
        GameplayRecord<AreaOfEffectComponent>("AreaOfEffectComponent", 8, 7, 7, 1, B, B, false),
        GameplayRecord<AreaOfEffectSystem>("AreaOfEffectSystem", 0, 0, 0, 0, R, R, true),
        GameplayRecord<CaptureData>("CaptureData", 3, 3, 6, 0, B, B, false),
        GameplayRecord<SectorUpgradeComponent>("SectorUpgradeComponent", 5, 4, 4, 1, R, B, false),
        GameplayRecord<BestSectorTime>("BestSectorTime", 12, 12, 15, 0, B, B, false),
        GameplayRecord<SectorUpgradeSystem>("SectorUpgradeSystem", 1, 0, 0, 1, R, R, true),
        GameplayRecord<SectorPadSystem>("SectorPadSystem", 0, 0, 0, 0, R, R, true),
        GameplayRecord<SectorPadComponent>("SectorPadComponent", 4, 4, 11, 0, R, B, false),
        GameplayRecord<SectorCellsSystem>("SectorCellsSystem", 0, 0, 0, 0, R, R, true),
        GameplayRecord<SectorCellComponent>("SectorCellComponent", 1, 1, 1, 0, R, B, false),
        GameplayRecord<PlasmaSystem>("PlasmaSystem", 0, 0, 0, 0, R, R, true),
        GameplayRecord<PlasmaComponent>("PlasmaComponent", 2, 2, 2, 0, R, B, false),
        GameplayRecord<KersComponent>("KersComponent", 6, 6, 9, 0, R, B, false),
        GameplayRecord<KersSystem>("KersSystem", 0, 0, 0, 0, R, R, true),
        GameplayRecord<GliderSystem>("GliderSystem", 0, 0, 0, 0, R, R, true),
        GameplayRecord<GliderComponent>("GliderComponent", 12, 12, 12, 0, R, B, true),
        GameplayRecord<FusionSystem>("FusionSystem", 0, 0, 0, 0, R, R, true),
        GameplayRecord<FusionComponent>("FusionComponent", 8, 8, 8, 0, R, B, true),
        GameplayRecord<EnergySystem>("EnergySystem", 0, 0, 0, 0, R, R, true),
        GameplayRecord<EnergyComponent>("EnergyComponent", 7, 7, 7, 0, B, B, false),
        GameplayRecord<DeathzoneSystem>("DeathzoneSystem", 0, 0, 0, 0, R, R, true),
        GameplayRecord<DeathzoneComponent>("DeathzoneComponent", 3, 3, 3, 0, R, B, false),
        GameplayRecord<CheckpointSystem>("CheckpointSystem", 0, 0, 0, 0, R, R, true),
        GameplayRecord<CheckpointComponent>("CheckpointComponent", 23, 23, 29, 0, R, B, true),
        GameplayRecord<trackposition>("trackposition", 3, 3, 3, 0, B, B, false),
        GameplayRecord<checkpoint_result>("checkpoint_result", 3, 2, 2, 1, B, B, false),
        GameplayRecord<BoosterComponent>("BoosterComponent", 8, 8, 8, 0, R, B, true),
        GameplayRecord<BoosterSystem>("BoosterSystem", 0, 0, 0, 0, R, R, true),
        GameplayRecord<WindSystem>("WindSystem", 0, 0, 0, 0, R, R, true),
        GameplayRecord<WindComponent>("WindComponent", 2, 2, 2, 0, R, B, false),
        GameplayRecord<VehicleUpgrade>("VehicleUpgrade", 3, 3, 3, 0, B, B, false),
        GameplayRecord<UpgradableComponents>("UpgradableComponents", 5, 5, 8, 0, B, B, false),
        GameplayRecord<UpgradesComponent>("UpgradesComponent", 2, 0, 0, 2, R, B, false),
        GameplayRecord<UpgradesSystem>("UpgradesSystem", 0, 0, 0, 0, R, R, true),
        GameplayRecord<TrackEffectSystem>("TrackEffectSystem", 0, 0, 0, 0, R, R, true),
        GameplayRecord<TrackEffectDescription>("TrackEffectDescription", 24, 24, 24, 0, B, B, true),
        GameplayRecord<TrackEffectComponent>("TrackEffectComponent", 19, 18, 33, 1, B, B, false),
        GameplayRecord<TrackEffectConfig>("TrackEffectConfig", 29, 0, 0, 0, B, B, false),
        GameplayRecord<TrackEffectShape::Type>("TrackEffectShape", 0, 0, 0, 0, N, N, false),
        GameplayRecord<TrackEffect::Type>("TrackEffect", 0, 0, 0, 0, N, N, false),
        GameplayRecord<TrackAbilitySystem>("TrackAbilitySystem", 0, 0, 0, 0, R, R, true),
        GameplayRecord<TrackAbilityComponent>("TrackAbilityComponent", 4, 3, 34, 1, B, B, true),
        GameplayRecord<Player>("Player", 1, 1, 1, 0, B, B, true),
        GameplayRecord<PlayerSystem>("PlayerSystem", 0, 0, 0, 0, R, R, true),
        GameplayRecord<GameSceneState>("GameSceneState", 0, 0, 0, 0, N, N, false),
    };
}

TEST(GameplayRecords, EachTypeHasOneRecordAsListed) {
    const std::vector<GameplayRecordRow> rows = GameplayRecordRows();
    // A row dropped from the table by accident would otherwise go unnoticed, since the loop checks
    // just the rows it is given. Adding a row means raising this number as well.
    ASSERT_EQ(rows.size(), 50u);
    for (const GameplayRecordRow& r : rows) {
        // The checks below share their lines between 50 types, so a failure message needs the
        // row's name to tell which type it concerns.
        SCOPED_TRACE(r.name);
        const bind::TypeBinding& t = *r.record;
        // For the nested enumerations the record carries the enclosing name: TrackEffect::Type is
        // recorded as "TrackEffect".
        EXPECT_STREQ(t.name, r.name);
        // The row's size is sizeof as this test sees the type, so the check also ties the record
        // to the same definition of it.
        EXPECT_EQ(t.size, r.size);
        EXPECT_EQ(t.alignment, r.alignment);
        EXPECT_EQ(t.members.Size(), r.members);
        EXPECT_EQ(t.replicatedFieldCount, r.valueMembers);
        EXPECT_EQ(t.replicatedElementCount, r.valueElements);
        EXPECT_EQ(t.replicatedSubObjectCount, r.subObjects);
        EXPECT_TRUE(t.methods.Empty());
        EXPECT_TRUE(t.functions.Empty());
        EXPECT_EQ(r.actualDefault, r.byDefault);
        EXPECT_EQ(r.actualCopy, r.copy);
        // "[default]" first, then "[copy]"; enumerations have neither.
        if (r.byDefault == kNoEntry) {
            EXPECT_TRUE(t.constructors.Empty());
        } else {
            // This one is fatal because the next lines index both entries. It ends the whole test,
            // so rows after the failing one are not checked in that run.
            ASSERT_EQ(t.constructors.Size(), 2u);
            EXPECT_STREQ(t.constructors[0].name, "[default]");
            EXPECT_STREQ(t.constructors[1].name, "[copy]");
        }
        // Just the presence of a destroy function is compared; it is not called here.
        EXPECT_EQ(t.destroy != nullptr, r.destroy);
        EXPECT_FALSE(t.afterDeserialize.IsSet());
        // RaceState is the one row expected to have this hook, and it is picked out by the address
        // of its record.
        EXPECT_EQ(t.beforeSerialize.IsSet(), r.record == &bind::TypeOf<RaceState>());
        const bool scriptRecord =
            r.record == &bind::TypeOf<TrackEffectDescription>() || r.record == &bind::TypeOf<TrackEffectConfig>();
        // The two track effect description and configuration records carry the flags value 10, and
        // every other row must have 0.
        EXPECT_EQ(t.luaFlags, scriptRecord ? 10u : 0u);
        // Registered once, under this record.
        u32 seen = 0;
        // Each comparison adds 0 or 1, so a type missing from the registry gives 0 and one
        // registered twice gives 2; both fail the check for exactly 1.
        for (const bind::TypeBinding* registered : bind::RegisteredTypes()) seen += registered == r.record;
        EXPECT_EQ(seen, 1u);
    }
}

// The race state's hook is a member that changes nothing.
TEST(GameplayRecords, RaceStateHookLeavesTheObjectAsItWas) {
    RaceState state(nullptr, nullptr, nullptr, nullptr, nullptr);
    // Nonzero values are set before the snapshot, so a hook that cleared these fields would change
    // the bytes.
    state.m_raceStartTime = 12.5;
    state.m_owningTeam = 3;
    alignas(RaceState) unsigned char before[sizeof(RaceState)];
    // The snapshot is of raw bytes, padding included, and is taken from the object itself after
    // the last assignment. A second RaceState given equal values could differ in its padding.
    memcpy(before, &state, sizeof(state));
    const bind::TypeBinding& t = bind::TypeOf<RaceState>();
    // Fatal, because the next line calls through this pointer.
    ASSERT_NE(t.invokeMethod, nullptr);
    // The hook is stored without its class type, and the record's own invokeMethod is what applies
    // it to an object. The call therefore takes the object's address and the stored hook together,
    // both belonging to RaceState.
    t.invokeMethod(&state, t.beforeSerialize);
    EXPECT_EQ(memcmp(before, &state, sizeof(state)), 0);
}

}  // namespace
}  // namespace tavik::test
