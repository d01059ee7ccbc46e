// Track abilities: readiness, firing with instance limits, sector spread
// and team masks, the release of finished effects, and refused requests.
#include "gameplay/track_ability_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/gameplay/track_effect_fixture.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

class TrackAbilityTest : public TrackEffectTest {
protected:
    void SetUp() override {
        TrackEffectTest::SetUp();
        m_vehicle = AddVehicle();
        m_ability = m_abilities->Create(m_vehicle, Desc(TrackEffectShape::PadCentered));
    }
    TrackAbilityComponent& Ability() { return *m_abilities->Find(m_ability); }

    void Fire(double now, u8 team = 1, u32 mask = 0x10, bool withState = true) {
        TrackAbilityActivation a;
        a.ability = m_ability;
        a.vehicle = m_vehicle;
        a.energy = Vehicle(m_vehicle).m_energy.Get();
        a.vehicleTeam = team;
        a.sectorKeyMask = mask;
        a.vehicleState = withState ? &Physics(m_vehicle) : nullptr;
        TrackAbilityServices s;
        s.effects = m_effects;
        s.areas = m_areas;
        s.billboards = m_billboards;
        s.colours = ArrayView<const TVec4<float>>(m_colours, 9);
        m_abilities->Activate(now, ArrayView<const TrackAbilityActivation>(&a, 1), s, m_owners);
    }
    // Spawn times of the live effects, oldest first.
    std::vector<double> LiveSpawnTimes() {
        std::vector<double> out;
        for (const TrackEffectComponentId id : Ability().instances)
            if (id.IsValid()) out.push_back(m_effects->Find(id)->spawnedAtTime);
        std::sort(out.begin(), out.end());
        return out;
    }
    const AreaOfEffectComponent& NewestCapsule() {
        TrackEffectComponentId newest;
        double at = -1.0;
        for (const TrackEffectComponentId id : Ability().instances) {
            if (id.IsValid() && m_effects->Find(id)->spawnedAtTime > at) {
                at = m_effects->Find(id)->spawnedAtTime;
                newest = id;
            }
        }
        return *m_areas->Find(m_effects->Find(newest)->shapes[0]);
    }

    GameVehicleId m_vehicle;
    TrackAbilityComponentId m_ability;
    u32 m_owners[8] = {};
};

TEST_F(TrackAbilityTest, LimitsSpreadTeamsAndCooldownsTogether) {
    const struct {
        const char* name;
        void (*setup)(TrackEffectDescription&);
        u32 requests;
        u8 team;
        u32 requestMask;
        u32 live;
        double oldestLive;  // spawn time of the oldest live effect, -1 unchecked
        u32 sectorMask;     // of the newest effect's capsule, 0 unchecked
        u8 teamMask;        // 0 unchecked
        double askAt;       // CanActivate after the requests
        float ready;
        const char* log;
    } cases[] = {
        {"three without replacing",
         [](TrackEffectDescription& d) {
             d.maxInstances = 3;
             d.replaceOldest = false;
         },
         4, 1, 0x10, 3, 0.0, 0, 0, 4.0, 0.0f, nullptr},
        {"three replacing the oldest", [](TrackEffectDescription& d) { d.maxInstances = 3; }, 4, 1, 0x10, 3, 1.0, 0, 0,
         4.0, 1.0f, nullptr},
        {"forty wanted",
         [](TrackEffectDescription& d) {
             d.maxInstances = 40;
             d.replaceOldest = false;
         },
         40, 1, 0x10, 32, -1, 0, 0, 40.0, 0.0f,
         "TrackAbilityComponent::MAX_INSTANCES is 32, but an ability wants 40 max instances"},
        {"spread within sector 2", [](TrackEffectDescription& d) { d.spreadToNeighbors = false; }, 1, 1, 1u << 9, 1, -1,
         0x700, 0, 1.0, 1.0f, nullptr},
        {"spread to the neighbours", [](TrackEffectDescription& d) { d.spreadWithinSector = false; }, 1, 1, 1u << 9, 1,
         -1, 0x6660, 0, 1.0, 1.0f, nullptr},
        {"no neutral keys and no owner",
         [](TrackEffectDescription& d) {
             d.allowNeutralSectors = false;
             d.spreadWithinSector = d.spreadToNeighbors = false;
         },
         1, 1, 0x30200, 1, -1, 0x30000, 0, 1.0, 1.0f, nullptr},
        {"enemies only", [](TrackEffectDescription& d) { d.applyFriends = false; }, 1, 2, 0x10, 1, -1, 0, 0xFB, 1.0,
         1.0f, nullptr},
        {"friends only", [](TrackEffectDescription& d) { d.applyEnemies = false; }, 1, 2, 0x10, 1, -1, 0, 0x04, 1.0,
         1.0f, nullptr},
        {"halfway through a cooldown", [](TrackEffectDescription& d) { d.cooldown = 10.0f; }, 1, 1, 0x10, 1, -1, 0, 0,
         5.0, 0.5f, nullptr},
        {"no instances at all", [](TrackEffectDescription& d) { d.maxInstances = 0; }, 1, 1, 0x10, 0, -1, 0, 0, 1.0,
         0.0f, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TrackEffectDescription d = Desc(TrackEffectShape::PadCentered);
        c.setup(d);
        m_abilities->SetComponent(m_ability, d);
        LogCapture log;
        // From time 100 on, one second apart, clear of any cooldown's start.
        for (u32 i = 0; i < c.requests; ++i) Fire(100.0 + double(i), c.team, c.requestMask);
        EXPECT_EQ(Ability().numInstances, c.live);
        const std::vector<double> live = LiveSpawnTimes();
        EXPECT_EQ(live.size(), c.live);
        if (c.oldestLive >= 0 && !live.empty()) {
            EXPECT_EQ(live.front(), 100.0 + c.oldestLive);
        }
        if (c.sectorMask) {
            EXPECT_EQ(NewestCapsule().sectorKeyMask, c.sectorMask);
        }
        if (c.teamMask) {
            EXPECT_EQ(NewestCapsule().teamMask, c.teamMask);
        }
        EXPECT_FLOAT_EQ(m_abilities->CanActivate(100.0 + c.askAt, m_ability, true), c.ready);
        if (c.log) {
            EXPECT_TRUE(log.Has(c.log));
        }
        for (TrackEffectComponentId& id : Ability().instances) {
            if (id.IsValid()) m_effects->Release(id, *m_areas, *m_billboards);
            id = TrackEffectComponentId();
        }
        Ability().numInstances = 0;
        Ability().lastUseTime = 0.0;
    }
}

TEST_F(TrackAbilityTest, ReadinessWaitsForWheelsWhenAsked) {
    EXPECT_EQ(m_abilities->CanActivate(0.0, m_ability, false), 0.0f);
    Ability().desc.requireWheelsDown = false;
    EXPECT_EQ(m_abilities->CanActivate(0.0, m_ability, false), 1.0f);
    EXPECT_EQ(m_abilities->CanActivate(0.0, TrackAbilityComponentId(), true), 0.0f);
}

TEST_F(TrackAbilityTest, OwnedKeysPassTheNeutralFilter) {
    TrackEffectDescription d = Desc(TrackEffectShape::PadCentered);
    d.allowNeutralSectors = false;
    d.spreadToNeighbors = false;
    m_owners[0] = 0x001;  // team 0 owns key 0 of sector 0
    m_owners[1] = 0x200;  // the vehicle's own team owns bit 9
    EXPECT_EQ(TrackAbilitySectorKeyMask(d, 0x10203, 1, m_owners), 0x10201u);
    EXPECT_EQ(TrackAbilitySectorKeyMask(d, 0x00203, 0, m_owners), 0x00201u);
}

TEST_F(TrackAbilityTest, FiringDuringTheCooldownIsReportedAndLaysNothing) {
    Ability().desc.cooldown = 10.0f;
    Fire(100.0);
    LogCapture log;
    {
        ExpectAssertions reported;
        Fire(105.0);
        EXPECT_TRUE(reported.Saw("false"));
    }
    EXPECT_TRUE(log.Has("Either you didn't call CanActivate, or I've messed up!"));
    EXPECT_EQ(Ability().numInstances, 1u);
    EXPECT_EQ(Ability().lastUseTime, 100.0);
}

TEST_F(TrackAbilityTest, RequestsWithoutStateOrWithABadTeamAreDropped) {
    {
        ExpectAssertions reported;
        Fire(0.0, 1, 0x10, false);
        Fire(0.0, 8, 0x10, true);
        EXPECT_EQ(reported.Count(), 2);
    }
    EXPECT_EQ(Ability().numInstances, 0u);
    EXPECT_EQ(m_effects->Count(), 0u);
}

TEST_F(TrackAbilityTest, AReactingAbilityWarnsItIsNotBuilt) {
    Ability().desc.reactToCaptures = true;
    LogCapture log;
    Fire(0.0);
    EXPECT_TRUE(log.Has("reactToCaptures isn't implemented yet!!!"));
}

TEST_F(TrackAbilityTest, FinishedEffectsAreReleasedOncePerTick) {
    Ability().desc.lifetimeLimit = 0.01f;
    Ability().desc.maxInstances = 2;
    Fire(0.0);
    Fire(0.0);
    ASSERT_EQ(Ability().numInstances, 2u);
    m_abilities->PreTick(*m_effects, *m_areas, *m_billboards);
    EXPECT_EQ(Ability().numInstances, 2u);  // still live
    Tick();                                 // lifetime over: despawned in one tick
    m_abilities->PreTick(*m_effects, *m_areas, *m_billboards);
    EXPECT_EQ(Ability().numInstances, 0u);
    EXPECT_EQ(m_effects->Count(), 0u);
    EXPECT_EQ(m_areas->Count(), 0u);
    EXPECT_EQ(m_billboards->IconTypes()[0].billboards->Count(), 0u);
}

TEST_F(TrackAbilityTest, AnEffectThatLostItsIconIsReportedAndReleased) {
    Fire(0.0);
    const TrackEffectComponentId id = Ability().instances[0];
    m_billboards->Remove(m_effects->Find(id)->billboardInstance);
    {
        ExpectAssertions reported;
        m_abilities->PreTick(*m_effects, *m_areas, *m_billboards);
        EXPECT_TRUE(reported.Saw("ok"));
    }
    EXPECT_EQ(Ability().numInstances, 0u);
    EXPECT_FALSE(m_effects->IsLive(id));
    EXPECT_EQ(m_areas->Count(), 0u);
}

TEST_F(TrackAbilityTest, ChecksRefuseCountsThatDoNotMatchTheSlots) {
    BitStream<0> stream;
    Fire(0.0);
    EXPECT_TRUE(TableRowCheck<TrackAbilitySystem>::Check(stream, *m_abilities));
    Ability().numInstances = 33;
    EXPECT_FALSE(TableRowCheck<TrackAbilitySystem>::Check(stream, *m_abilities));
    Ability().numInstances = 0;
    EXPECT_FALSE(TableRowCheck<TrackAbilitySystem>::Check(stream, *m_abilities));
    Ability().numInstances = 1;
    Ability().desc.shapeType = TrackEffectShape::Type(9);
    EXPECT_FALSE(TableRowCheck<TrackAbilitySystem>::Check(stream, *m_abilities));
}

}  // namespace
}  // namespace tavik::test
