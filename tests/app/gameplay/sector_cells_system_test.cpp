// Energy cells: draining by rule, level and team, the refill list, surface
// switches, and the clouds the scene set-up refuses.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/gameplay/point_cloud_fixture.h"
#include "app/gameplay/sector_fixture.h"
#include "gameplay/sector_cells_system.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

// Places small point clouds on track surfaces and checks how much energy the cells, one per point,
// lose to a racer, regain or switch. Clouds go into the track first; InitializeScene then builds
// the cells, and only after that do Tick and ApplySectorStages have something to change. The rules
// are handed over as a pointer, so a test can alter access between ticks, while owner and level
// are passed from the fixture's per-sector arrays on each tick. Racer ties a vehicle to a row of
// the system and gives it the speed and surface mask that the drain works from.
class SectorCells : public SectorRaceTest {
protected:
    void SetUp() override {
        SectorRaceTest::SetUp();
        // Drain per second for each km/h. The three rates differ, so the amount lost tells which
        // one was applied.
        m_rules.cellFreeDrainRate = 0.05f;
        m_rules.cellOwnerDrainRate = 0.1f;
        m_rules.cellOpponentDrainRate = 0.15f;
        m_cells = m_scope.New<SectorCellsSystem>(m_scope, 4, &m_rules);
    }
    // A cloud of points on surface {type, sector}, placed at offset.
    void AddCloud(u32 type, u32 sector, std::vector<TVec3<float>> points, TVec4<float> sphere,
                  TVec3<float> offset = {}, std::vector<u32> ids = {}) {
        // Held by pointer so that a block keeps its address when the vector grows, and for the
        // whole test, since the track is given its clusters and spheres.
        m_clouds.push_back(std::make_unique<PointCloudBlock>(
            std::vector<PointCloudBlock::Cluster>{{std::move(points), sphere, std::move(ids)}}));
        Mat4 placed = Mat4Identity();
        placed[3] = {offset.x, offset.y, offset.z, 1.0f};
        ASSERT_TRUE(track.m_pointClouds.Add(SectorMaterialKey{type, sector}, placed, m_clouds.back()->Clusters(),
                                            m_clouds.back()->Spheres()));
    }
    GameVehicleId Racer(s32 team, u32 surfaceBits, float kmh = 100.0f) {
        const GameVehicleId id = AddRacer(team);
        m_cells->Find(m_cells->Allocate())->vehicle = id;
        SetForwardSpeed(id, kmh / 3.6f);
        Physics(id).surfaceMask = surfaceBits;
        return id;
    }
    SectorCellsSystem::TickResult Tick(float dt = 1.0f / 60.0f) {
        return m_cells->PostTick(m_scope, NextTick(dt), *m_vehicles, m_owner, m_level);
    }
    float Cell(u32 i) { return m_cells->EnergyCells()[i]; }

    SectorCellsSystem* m_cells = nullptr;
    s32 m_owner[4] = {-1, -1, -1, -1};
    u32 m_level[4] = {};
    std::vector<std::unique_ptr<PointCloudBlock>> m_clouds;
};

constexpr u32 kBarrier0 = 1u << SectorMaterialKey::Barrier;

TEST_F(SectorCells, DrainAtOneHundredKmh) {
    m_rules.sectorStage0.barrier = RRCellAccess::AnyOne;
    // Two points within 5 of the vehicle, one beyond; the cloud sits at +100 x.
    AddCloud(SectorMaterialKey::Barrier, 0, {{-100, 0, 1}, {-98, 0, -2}, {-90, 0, 0}}, {-95, 0, 0, 6},
             {100, 0, 0});
    ASSERT_TRUE(m_cells->InitializeScene(track));
    // Shifted by 100 the points lie about 1, 2.8 and 10 from the origin, so the limit of 5 falls
    // between the second and the third.
    ASSERT_EQ(m_cells->EnergyCells().Size(), 3u);
    const GameVehicleId id = Racer(0, kBarrier0);
    const auto out = Tick();
    ASSERT_EQ(out.Size(), 1u);
    EXPECT_EQ(out[0].energy, Vehicle(id).m_energy.Get());
    // Each cell loses 0.05 * 100 / 60, about 0.0833, and the vehicle's share is a thousandth of
    // what both lose.
    EXPECT_NEAR(out[0].amount, 2 * 0.0000833f, 1e-7f);
    EXPECT_NEAR(Cell(0), 1.0f - 0.0833f, 1e-4f);
    EXPECT_NEAR(Cell(1), 1.0f - 0.0833f, 1e-4f);
    EXPECT_EQ(Cell(2), 1.0f);
    EXPECT_EQ(m_cells->DepletedCells(), nullptr);  // no refill rate
}

TEST_F(SectorCells, RuleTable) {
    struct Case {
        const char* what;
        RRCellAccess access;
        u32 level;       // the sector's level; the rule of stage 3 above 2
        s32 ownerTeam;   // the racer is team 1
        u32 bits;        // surfaces under the wheels
        float rate;      // 0: nothing drained
    };
    const Case cases[] = {
        {"anyone", RRCellAccess::AnyOne, 0, -1, kBarrier0, 0.05f},
        {"owner's team", RRCellAccess::Owner, 0, 1, kBarrier0, 0.1f},
        {"opponent", RRCellAccess::Owner, 0, 2, kBarrier0, 0.15f},
        {"no one", RRCellAccess::NoOne, 0, 1, kBarrier0, 0.0f},
        {"level 7 reads stage 3", RRCellAccess::AnyOne, 7, -1, kBarrier0, 0.05f},
        {"another surface", RRCellAccess::AnyOne, 0, -1, 1u << SectorMaterialKey::TrackTop, 0.0f},
        {"a fifth zone", RRCellAccess::AnyOne, 0, -1, 1u << 18, 0.0f},
    };
    AddCloud(SectorMaterialKey::Barrier, 0, {{0, 0, 0}}, {0, 0, 0, 1});
    m_rules.sectorStage0.barrier = m_rules.sectorStage3.barrier = RRCellAccess::AnyOne;
    ASSERT_TRUE(m_cells->InitializeScene(track));
    // At 6 km/h even the highest rate takes 0.15 * 6 = 0.9 in the one-second tick, so no case runs
    // the cell empty and hides its rate.
    const GameVehicleId id = Racer(1, 0, 6.0f);
    for (const Case& c : cases) {
        m_rules.sectorStage0.barrier = m_rules.sectorStage3.barrier = c.access;
        m_level[0] = c.level;
        m_owner[0] = c.ownerTeam;
        Physics(id).surfaceMask = c.bits;
        // Refilled by hand, or the drains would add up from case to case.
        m_cells->EnergyCells()[0] = 1.0f;
        const auto out = Tick(1.0f);
        ASSERT_EQ(out.Size(), c.rate > 0.0f ? 1u : 0u) << c.what;
        EXPECT_NEAR(Cell(0), 1.0f - 6.0f * c.rate, 1e-5f) << c.what;
        if (!out.Empty()) {
            EXPECT_NEAR(out[0].amount, 6.0f * c.rate * 0.001f, 1e-8f) << c.what;
        }
    }
}

TEST_F(SectorCells, SwitchesEmptyAndRefillWholeSurfaces) {
    m_rules.sectorStage0.top = RRCellAccess::AnyOne;
    m_rules.sectorStage1.top = RRCellAccess::NoOne;
    m_rules.sectorStage2.top = RRCellAccess::Owner;
    AddCloud(SectorMaterialKey::TrackTop, 2, {{0, 0, 0}, {1, 0, 0}}, {0, 0, 0, 2});
    AddCloud(SectorMaterialKey::TrackTop, 3, {{0, 0, 0}}, {0, 0, 0, 1});
    ASSERT_TRUE(m_cells->InitializeScene(track));
    m_cells->EnergyCells()[0] = 0.25f;

    const GameVehicleId id = AddRacer(0);
    SectorStageOutput stage{id, 0, 2, 1, 0.0f};
    // Stage 1 lets no one drain, so the surface is emptied; stage 2 below opens it to the owner,
    // which fills it again.
    m_cells->ApplySectorStages({&stage, 1});
    EXPECT_EQ(Cell(0), 0.0f);
    EXPECT_EQ(Cell(1), 0.0f);
    EXPECT_EQ(Cell(2), 1.0f);  // another sector
    stage.stage = 2;
    m_cells->ApplySectorStages({&stage, 1});
    EXPECT_EQ(Cell(0), 1.0f);
    EXPECT_EQ(Cell(1), 1.0f);
    // No vehicle, or a sector past the four: nothing switches.
    SectorStageOutput ignored[2] = {{GameVehicleId(), 0, 2, 1, 0.0f}, {id, 0, 4, 1, 0.0f}};
    m_cells->ApplySectorStages({ignored, 2});
    EXPECT_EQ(Cell(0), 1.0f);
}

TEST_F(SectorCells, RefillListQueuesOnlyFullCells) {
    m_rules.sectorStage0.barrier = RRCellAccess::AnyOne;
    m_rules.cellRegenRate = 0.1f;
    AddCloud(SectorMaterialKey::Barrier, 0, {{0, 0, 0}}, {0, 0, 0, 1});
    ASSERT_TRUE(m_cells->InitializeScene(track));
    const GameVehicleId id = Racer(0, kBarrier0, 6.0f);  // 0.3 per second
    Tick(1.0f);
    ASSERT_NE(m_cells->DepletedCells(), nullptr);
    EXPECT_EQ(m_cells->DepletedCells()->size(), 1u);
    // Drained further while waiting: still one entry (refill comes first).
    Tick(1.0f);
    // After the first tick 0.7 is left; the second adds 0.1, then takes 0.3, leaving 0.5. Only a
    // cell drained from full is queued, so one that already waits is not entered twice.
    EXPECT_EQ(m_cells->DepletedCells()->size(), 1u);
    EXPECT_NEAR(Cell(0), 1.0f - 0.3f + 0.1f - 0.3f, 1e-5f);

    Physics(id).surfaceMask = 0;
    // The cell is at 0.5, and 5 s at 0.1 bring it to 1, so it leaves the list.
    Tick(5.0f);
    EXPECT_EQ(Cell(0), 1.0f);
    EXPECT_TRUE(m_cells->DepletedCells()->empty());
}

TEST_F(SectorCells, PointIdsPastTheArrayAreRefused) {
    {
        ExpectAssertions gap;  // the cluster's ids do not run on
        AddCloud(SectorMaterialKey::Barrier, 0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 0, 0, 3}, {}, {0, 9, 2});
        // Id 9 lies past the three points. The scene is refused as a whole, so not even the valid
        // points get cells, and a later tick finds nothing to drain.
        EXPECT_FALSE(m_cells->InitializeScene(track));
    }
    EXPECT_EQ(m_cells->EnergyCells().Size(), 0u);
    Racer(0, kBarrier0);
    EXPECT_EQ(Tick().Size(), 0u);
}

}  // namespace
}  // namespace tavik::test
