// A whole race through the four frame hooks in the scene's order: pre-update,
// the fixed ticks (pre-tick, the vehicles' step, post-tick), post-update. One
// local driver on the eight-gate loop, a free-for-all of one lap; the test
// holds accelerate through the wait and carries the car through the gates,
// standing in for the physics step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/gameplay/frame_hook_fixture.h"
#include "app/gameplay/track_fixture.h"
#include "gameplay/checkpoint_system.h"
#include "support/harness.h"

namespace tavik::test {
namespace {

constexpr float kHookRaceDt = 0.1f;

class HookRace : public FrameHookTest {
protected:
    void SetUp() override {
        FrameHookTest::SetUp();
        // The systems a plain race without sectors or abilities runs on.
        GameplayData& d = Data();
        d.m_sectorUpgradeSystem = nullptr;
        d.m_sectorCellsSystem = nullptr;
        d.m_sectorPadSystem = nullptr;
        d.m_trackAbilitySystem = nullptr;
        d.m_upgradesSystem = nullptr;
        d.m_wrongWaySystem = nullptr;
        d.m_windSystem = nullptr;
        d.m_track = &m_sq.track;
        AddPlayers(0);
        d.m_raceRules.numLaps = 1;
        CheckpointSystem& cp = m_tables->checkpoint;
        cp.m_gameRules = GameRules::FreeForAll;
        cp.m_numLaps = 1;
        const std::vector<CheckpointZone> zones = SquareTrack::Zones();
        cp.SetCheckpointZones({zones.data(), u32(zones.size())}, &m_sq.Spatial());
        m_car = VehicleOf(0);
        m_replaySlots.assign(m_vehicles->Capacity(), nullptr);
        bool err = false;
        m_replay = m_scope.New<VehicleReplay>(m_scope, "loop_", ArrayView<const char* const>(), err,
                                              "/nonexistent-replay-folder/");
        m_replaySlots[m_car.Index()] = m_replay;
        d.m_replayRecorders = ArrayPtr<VehicleReplay*>(m_replaySlots.data(), u32(m_replaySlots.size()));
        Place(50.0f);
        d.m_state = GameSceneState::Intro;
        m_tick.inputs = &Inputs(m_numUsers);
    }

    // The car on the path, at rest as far as the gates are concerned.
    void Place(float distance) {
        const TVec4<float> p = SquareTrack::PointAt(distance);
        SetMotion(m_car, {0.0f, 0.0f, 0.0f}, Mat4Translation(TVec3<float>{p.x, p.y, p.z}));
    }

    // One frame of one tick, with accelerate held.
    void Frame() {
        m_time += kHookRaceDt;
        ++m_frame;
        UserInputs& inputs = Inputs(m_numUsers);
        inputs.ResetAll();
        inputs.users[0].vehicle.slot12.value = 1.0f;
        const FrameTimeSample t = At(m_time, kHookRaceDt, m_frame);
        Scope frame(m_scope, "frame");
        GameVisual visual;
        Data().OnPreUpdate(frame, m_services, t, t, 0, inputs, visual, nullptr, false);
        {
            Scope tick(frame, "tick");
            Data().OnPreTick(tick, m_services, t, m_tick, false);
            Data().OnVehicleSimOverride(kHookRaceDt);
            Data().OnPostTick(tick, m_services, t, m_tick, false);
        }
        Data().OnPostUpdate(frame, m_services, nullptr, t, t, t, inputs, visual, m_feedback, false);
        GameFrameData::ReleaseFrameViews(visual);
    }
    // Through the gate at distance: a frame 5 m before it, one 5 m after.
    void Cross(float distance) {
        Place(distance - 5.0f);
        Frame();
        Place(distance + 5.0f);
        Frame();
    }

    CheckpointComponent& Progress() { return Checkpoint(m_car); }

    SquareTrack m_sq;
    GameVehicleId m_car;
    VehicleReplay* m_replay = nullptr;
    std::vector<VehicleReplay*> m_replaySlots;
    GameplayData::TickScene m_tick;
    double m_time = 0.0;
    u32 m_frame = 0;
};

TEST_F(HookRace, OneLapFromTheCountdownToTheFinishLine) {
    // The first frame leaves the intro; the wait schedules the start 7 s on.
    Frame();
    EXPECT_EQ(Data().m_state, GameSceneState::Waiting);
    Frame();
    EXPECT_EQ(Data().m_state, GameSceneState::Gameplay);
    ASSERT_GT(m_race->m_raceStartTime, m_time);
    while (!m_race->m_raceStarted && m_time < 30.0) Frame();
    ASSERT_TRUE(m_race->m_raceStarted);
    EXPECT_EQ(Events(), "countdown countdown countdown racestarted");
    // The driver's replay starts with the race; the wait left nothing in it.
    EXPECT_TRUE(m_replay->state->active && m_replay->state->recording);
    EXPECT_EQ(m_replay->state->m_inputs.Count(), 0u);

    // The start result comes with the first post-update of the race.
    Frame();
    ASSERT_EQ(Progress().checkpoints_crossed.size(), 1u);
    ClearEvents();
    for (u32 zone = 1; zone < SquareTrack::kZones; ++zone) Cross(SquareTrack::ZoneDistance(zone));
    EXPECT_EQ(Progress().finishRacePos, 0u);
    const std::string lapEvents = Events();
    EXPECT_NE(lapEvents.find("checkpoint"), std::string::npos) << lapEvents;
    EXPECT_EQ(lapEvents.find("finishline"), std::string::npos) << lapEvents;

    Cross(SquareTrack::ZoneDistance(0) + 4 * SquareTrack::kSide);
    EXPECT_EQ(Progress().finishRacePos, 1u);
    const std::string finish = Events();
    EXPECT_NE(finish.find("finishline"), std::string::npos) << finish;
    EXPECT_GT(m_replay->state->m_inputs.Count(), 0u);
    EXPECT_GT(m_replay->state->m_samples.Count(), 0u);
    EXPECT_TRUE(m_replay->state->saved);
    // Driving on after the finish does not finish twice.
    Cross(SquareTrack::ZoneDistance(1));
    EXPECT_EQ(Progress().finishRacePos, 1u);
}

}  // namespace
}  // namespace tavik::test
