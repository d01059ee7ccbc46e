// Building, copying and destroying the gameplay types through their records:
// the defaults the "[default]" entries give, copies that own their storage,
// and refused entries that report and leave the memory alone.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gameplay/booster_system.h"
#include "gameplay/checkpoint_system.h"
#include "gameplay/energy_system.h"
#include "gameplay/fusion_system.h"
#include "gameplay/gameplay_reflect.h"
#include "gameplay/glider_system.h"
#include "gameplay/player_system.h"
#include "gameplay/sector_upgrade_system.h"
#include "gameplay/track_ability_system.h"
#include "gameplay/track_effect_description.h"
#include "gameplay/track_effect_system.h"
#include "gameplay/upgrades_system.h"
#include "lua/lua_support.h"
#include "support/harness.h"
#include "tavik/core/bind.h"

namespace tavik::test {
namespace {

// Looks an entry up by its exact name, in record order. A missing name is a non-fatal failure: the
// test is marked failed but runs on with the record's first entry, so the record must have at
// least one constructor.
const bind::ConstructorBinding& GameplayEntryNamed(const bind::TypeBinding& t, const char* name) {
    for (const bind::ConstructorBinding& c : t.constructors)
        if (strcmp(c.name, name) == 0) return c;
    ADD_FAILURE() << t.name << " has no " << name;
    return t.constructors[0];
}

// Memory for one object, filled with a pattern before each use.
template <class T>
struct GameplaySlot {
    // Raw storage, aligned for T but holding no T until an entry or placement new has run. The
    // slot never runs T's destructor, so whoever builds an object here must also destroy it, once.
    alignas(T) unsigned char bytes[sizeof(T)];
    // A non-zero pattern makes a member that construction skips visible; over zeroed memory it
    // would pass as a zero default.
    GameplaySlot() { memset(bytes, 0xCD, sizeof bytes); }
    T& Get() { return *reinterpret_cast<T*>(bytes); }
};

// Built by the record's "[default]" entry over patterned memory, checked,
// then destroyed by the record.
template <class T>
void ExpectGameplayDefault(const std::function<void(const T&)>& check) {
    SCOPED_TRACE(bind::TypeOf<T>().name);
    GameplaySlot<T> slot;
    const bind::TypeBinding& t = bind::TypeOf<T>();
    // A default build has no source to read, hence the null second argument.
    GameplayEntryNamed(t, "[default]").construct(slot.bytes, nullptr);
    check(slot.Get());
    // Only types with a real destructor go through the record's destroy; for the others the
    // storage is simply dropped.
    if constexpr (!std::is_trivially_destructible_v<T>) t.destroy(slot.bytes);
}

// Every reflected member's bytes are zero (padding is no member).
template <class T>
void ExpectGameplayAllZero() {
    ExpectGameplayDefault<T>([](const T& v) {
        // Compares bytes, not values, which is stricter: a float of -0.0f equals 0 but has a
        // non-zero byte. Bytes between members may still hold the 0xCD pattern, so only the ranges
        // from each member's offset to offset + size are read.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(&v);
        for (const bind::DataBinding& d : bind::TypeOf<T>().members)
            for (u32 i = d.offset; i < d.offset + d.size; ++i) EXPECT_EQ(p[i], 0) << d.name << " byte " << i;
    });
}

// Shared by the description on its own and the one embedded in TrackAbilityComponent, so both are
// held to the same defaults.
void ExpectEffectDescriptionDefaults(const TrackEffectDescription& d) {
    EXPECT_EQ(d.effectType, TrackEffect::GiveEnergy);
    EXPECT_EQ(d.shapeType, TrackEffectShape::PadCentered);
    EXPECT_TRUE(d.iconTexture.empty());
    EXPECT_STREQ(d.iconTexture.get_allocator().get_name(), "DEFAULT");
    EXPECT_EQ(d.cooldown, 0.0f);
    EXPECT_EQ(d.energyCost, 25.0f);
    // One sum stands for three checks. A float left at the 0xCD pattern is about -4.3e8, so one or
    // more unset members pull the sum far from 0 and cannot cancel each other out.
    EXPECT_EQ(d.lifetimeLimit + d.usageTimeLimit + d.usageLimit, 0.0f);
    EXPECT_EQ(d.touchLimit, 0u);
    EXPECT_EQ(d.abilityMultiplier, 1.0f);
    EXPECT_EQ(d.sizeMultiplier, 1.0f);
    EXPECT_EQ(d.maxInstances, 1u);
    const bool flags[] = {d.allowNeutralSectors, d.allowOwnedSectors, d.allowEnemySectors, d.reactToCaptures,
                          d.spreadWithinSector,  d.spreadToNeighbors, d.applyFriends,      d.applyEnemies,
                          d.replaceOldest,       d.requireWheelsDown};
    for (bool f : flags) EXPECT_TRUE(f);
    EXPECT_FALSE(d.spreadEverywhere);
    EXPECT_FALSE(d.highPriorityPaint);
}

TEST(GameplayConstruction, DefaultEntriesGiveTheListedValues) {
    ExpectGameplayDefault<EnergyComponent>([](const EnergyComponent& e) {
        EXPECT_EQ(e.maxEnergy, 1.0f);
        EXPECT_FALSE(e.vehicle.IsValid());
        EXPECT_EQ(e.energystore + e.recentSectorGain + e.recentKersGain + e.wasted + e.spent + e.held, 0.0f);
        EXPECT_EQ(e.gain, 0);
        EXPECT_FALSE(e.kers || e.finished);
    });
    ExpectGameplayDefault<Player>([](const Player& p) {
        EXPECT_EQ(p.clientId, 0u);
        EXPECT_EQ(p.localController + p.inputIndex + p.teamId + p.viewportIndex, 0);
        EXPECT_TRUE(p.name.empty());
        // Empty alone would also hold for a string that had reserved room; capacity 0 shows that
        // the default holds no buffer.
        EXPECT_EQ(p.name.capacity(), 0u);
        EXPECT_STREQ(p.name.get_allocator().get_name(), "DEFAULT");
        EXPECT_FALSE(p.active || p.ready);
    });
    ExpectGameplayDefault<CaptureData>([](const CaptureData& c) {
        // The cast turns a signed -1 into 0xFFFFFFFF, so the check is for all bits set, which
        // index 0 can't be mistaken for.
        EXPECT_EQ(u32(c.mostBattledSector), 0xFFFFFFFFu);
        EXPECT_EQ(u32(c.mostSectorOwners), 0xFFFFFFFFu);
        for (float t : c.nextBestSectorTimes) EXPECT_EQ(t, 0.0f);
    });
    ExpectGameplayDefault<BestSectorTime>([](const BestSectorTime& b) {
        EXPECT_EQ(b.lastUpgradeLap, -1);
        EXPECT_EQ(b.ownerTeam, -1);
        EXPECT_FALSE(b.fastestVehicle.IsValid() || b.ownerVehicle.IsValid());
        EXPECT_EQ(b.sectorTime + b.lastSectorTime + b.ownerVehicleTime, 0.0);
        for (u32 s : b.stage) EXPECT_EQ(s, 0u);
        EXPECT_EQ(b.collectedEnergy, 0.0f);
        EXPECT_EQ(b.ownerTeamCount, 0u);
    });
    // These defaults differ from TrackEffectDescription's: the multipliers are 0 here and 1 there,
    // and the shape is PadAttached here and PadCentered there. The two sets of checks can't be
    // merged.
    ExpectGameplayDefault<TrackEffectComponent>([](const TrackEffectComponent& c) {
        EXPECT_EQ(c.billboardInstance.m_id, 0);
        EXPECT_EQ(u32(c.billboardInstance.m_billboardTypeIdx), 0xFFFFFFFFu);
        EXPECT_EQ(c.abilityMultiplier + c.sizeMultiplier, 0.0f);
        EXPECT_EQ(c.effectType, TrackEffect::GiveEnergy);
        EXPECT_EQ(c.shapeType, TrackEffectShape::PadAttached);
        EXPECT_EQ(c.numShapes, 0u);
        for (const AreaOfEffectComponentId& s : c.shapes) EXPECT_FALSE(s.IsValid());
    });
    ExpectGameplayDefault<TrackEffectDescription>(ExpectEffectDescriptionDefaults);
    ExpectGameplayDefault<TrackAbilityComponent>([](const TrackAbilityComponent& a) {
        ExpectEffectDescriptionDefaults(a.desc);
        EXPECT_EQ(a.lastUseTime, 0.0);
        EXPECT_EQ(a.numInstances, 0u);
        for (const TrackEffectComponentId& i : a.instances) EXPECT_FALSE(i.IsValid());
    });
    ExpectGameplayDefault<checkpoint_result>([](const checkpoint_result& r) {
        EXPECT_EQ(r.pos, trackposition{});
        // Equality with trackposition{} would hold whatever that default is; the sum pins its
        // fields to zero.
        EXPECT_EQ(r.pos.lap + r.pos.sector + r.pos.subsector + r.zoneid, 0);
        EXPECT_EQ(r.time, 0.0);
    });
    // These types have no non-zero default. The check walks the record's member list, so a member
    // added to the record is covered without a change here.
    ExpectGameplayAllZero<VehicleUpgrade>();
    ExpectGameplayAllZero<UpgradableComponents>();
    ExpectGameplayAllZero<AreaOfEffectShape>();
    ExpectGameplayAllZero<AreaOfEffectComponent>();
}

// A copy made by the "[copy]" entry from a source whose string lives under
// another allocator: the copy's string has a buffer of its own, bound to
// "DEFAULT", and survives the source's destruction.
template <class T>
void ExpectGameplayCopyOwnsItsString(rde::string T::*member, const std::function<void(T&)>& fill = nullptr) {
    const bind::TypeBinding& t = bind::TypeOf<T>();
    SCOPED_TRACE(t.name);
    GameplaySlot<T> source, copy;
    new (source.bytes) T();
    rde::string& name = source.Get().*member;
    // The allocator is given at construction, so the string is ended and built again in the same
    // place. Skipping the destructor call would abandon whatever the first string held.
    name.~basic_string();
    new (&name) rde::string("a name long enough to need a buffer", rde::allocator("SOURCE"));
    // Runs after the string is replaced and before the copy, so what it adds to the source is
    // copied too. An empty function tests false and is skipped.
    if (fill) fill(source.Get());
    GameplayEntryNamed(t, "[copy]").construct(copy.bytes, source.bytes);
    rde::string& copied = copy.Get().*member;
    EXPECT_NE(copied.c_str(), (source.Get().*member).c_str());
    EXPECT_STREQ(copied.get_allocator().get_name(), "DEFAULT");
    (source.Get().*member).assign("changed");
    ASSERT_NE(t.destroy, nullptr);
    // The source goes first on purpose. With a shared buffer, the read below would touch freed
    // memory and the second destroy would free it again.
    t.destroy(source.bytes);
    EXPECT_STREQ(copied.c_str(), "a name long enough to need a buffer");
    t.destroy(copy.bytes);
}

TEST(GameplayConstruction, CopiesOwnTheirStrings) {
    ExpectGameplayCopyOwnsItsString<Player>(&Player::name);
    ExpectGameplayCopyOwnsItsString<BoosterComponent>(&BoosterComponent::boostName);
    ExpectGameplayCopyOwnsItsString<FusionComponent>(&FusionComponent::fusionName);
    ExpectGameplayCopyOwnsItsString<TrackEffectDescription>(&TrackEffectDescription::iconTexture);
    // The glider's four arrays are copied into storage of their own too.
    ExpectGameplayCopyOwnsItsString<GliderComponent>(&GliderComponent::aeroConfigName, [](GliderComponent& g) {
        // Gives two of the arrays an element, so destroying source and copy in turn has array
        // storage to release on both sides. The array contents are compared in the next test.
        g.jumpDrag.push_back(DragEffect{});
        g.groundWings.push_back(WingEffect{});
    });
}

TEST(GameplayConstruction, GliderCopyHasArraysOfItsOwn) {
    const bind::TypeBinding& t = bind::TypeOf<GliderComponent>();
    GameplaySlot<GliderComponent> copy;
    {
        // The source lives only in this inner scope. The checks after it therefore read the copy
        // when the source's arrays are already gone.
        GliderComponent source;
        source.jumpDrag.push_back(DragEffect{});
        source.jumpDrag[0].Cd.x = 0.25f;
        GameplayEntryNamed(t, "[copy]").construct(copy.bytes, &source);
        EXPECT_NE(copy.Get().jumpDrag.data(), source.jumpDrag.data());
    }
    ASSERT_EQ(copy.Get().jumpDrag.size(), 1u);
    EXPECT_EQ(copy.Get().jumpDrag[0].Cd.x, 0.25f);
    // An array the source never filled stays empty, so the elements of one array have not ended up
    // in another.
    EXPECT_TRUE(copy.Get().groundDrag.empty());
    t.destroy(copy.bytes);
}

TEST(GameplayConstruction, CheckpointCopyKeepsTheSourcesRoom) {
    const bind::TypeBinding& t = bind::TypeOf<CheckpointComponent>();
    CheckpointComponent empty;
    GameplaySlot<CheckpointComponent> a, b;
    GameplayEntryNamed(t, "[copy]").construct(a.bytes, &empty);
    // Copying an empty list allocates nothing: null data as well as zero capacity.
    EXPECT_EQ(a.Get().checkpoints_crossed.data(), nullptr);
    EXPECT_EQ(a.Get().checkpoints_crossed.capacity(), 0u);

    CheckpointComponent crossed;
    crossed.bestLap = 2;
    // Crossings at 0, 1.5 and 3 s in zones 0, 1 and 2. Growing by push_back may leave more room
    // than three entries, and the copy must match that capacity, not just the size.
    for (s32 z = 0; z < 3; ++z) crossed.checkpoints_crossed.push_back(checkpoint_result{{0, z, 0}, 1.5 * z, z});
    GameplayEntryNamed(t, "[copy]").construct(b.bytes, &crossed);
    EXPECT_EQ(b.Get().bestLap, 2);
    ASSERT_EQ(b.Get().checkpoints_crossed.size(), 3u);
    EXPECT_EQ(b.Get().checkpoints_crossed.capacity(), crossed.checkpoints_crossed.capacity());
    EXPECT_NE(b.Get().checkpoints_crossed.data(), crossed.checkpoints_crossed.data());
    EXPECT_EQ(b.Get().checkpoints_crossed[2].zoneid, 2);
    t.destroy(a.bytes);
    t.destroy(b.bytes);
}

// A refused entry reports once, naming the operation, and writes nothing.
TEST(GameplayConstruction, RefusedEntriesReportAndLeaveTheMemory) {
    // The operation strings are searched for in the log, so they must match the reported text
    // character for character, including the "class" keyword and the ",0" argument.
    const struct {
        const bind::TypeBinding* type;
        const char* entry;
        const char* operation;
    } cases[] = {
        {&bind::TypeOf<GameplayData>(), "[default]",
         "tavik::bind::DefaultConstructorWrapper<class tavik::GameplayData,0>::PlacementStatic"},
        {&bind::TypeOf<GliderSystem>(), "[copy]",
         "tavik::bind::DefaultConstructorWrapper<class tavik::GliderSystem,0>::PlacementCopyStatic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        std::vector<unsigned char> memory(c.type->size, 0xCD);
        const std::vector<unsigned char> before = memory;
        // Zeroed bytes, not a live object: enough for an entry that refuses before it uses its
        // source.
        std::vector<unsigned char> source(c.type->size, 0);
        // Both captures must exist before the entry runs, or its log line and assertion would not
        // be counted.
        LogCapture log;
        ExpectAssertions expect;
        GameplayEntryNamed(*c.type, c.entry).construct(memory.data(), source.data());
        EXPECT_EQ(expect.Count(), 1);
        EXPECT_TRUE(expect.Saw("false"));
        EXPECT_EQ(log.Count(c.operation), 1);
        // Compares the full size of the type, so a partial write before the refusal would show up
        // as well.
        EXPECT_EQ(memory, before);
    }
}

class GameplayDataDestruction : public LuaFixture {};

// The owner releases its script references before the data goes; each one
// still held is reported.
TEST_F(GameplayDataDestruction, HeldReferencesAreReportedOneEach) {
    Run("rules = {} scene = {}");
    GameplaySlot<GameplayData> slot;
    // Built in a slot so that the record's destroy below is the only destruction; a local variable
    // would be destroyed a second time at the end of the test.
    GameplayData* data = new (slot.bytes) GameplayData();
    TryGetGlobal(data->m_luaGameRules, L, LuaGlobalKey("rules", true));
    TryGetGlobal(data->m_luaScene, L, LuaGlobalKey("scene", true));
    // Makes sure both references are really held; otherwise a count other than 2 would say nothing
    // about the destructor.
    ASSERT_FALSE(data->m_luaGameRules.Empty() || data->m_luaScene.Empty());
    ExpectAssertions expect;
    bind::TypeOf<GameplayData>().destroy(slot.bytes);
    // Two references held, two assertions: the first report does not stop the second member from
    // being destroyed and reported.
    EXPECT_EQ(expect.Count(), 2);
    EXPECT_TRUE(expect.Saw("m_registryKey == 0"));
}

}  // namespace
}  // namespace tavik::test
