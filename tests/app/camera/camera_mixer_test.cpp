// The replay mixer: which shot follows which (headset, track chance, a
// vehicle in the air, a lost track spot), the fades at both ends of a shot,
// alternation between the two vehicles, and its own weight.
#include <vector>

#include "camera/motion_replay_mixer.h"
#include "camera_fixture.h"

namespace tavik::test {
namespace {

using camera::motion::ReplayMixer;
using camera::motion::Track;

class MixerTest : public CameraRig {
protected:
    void SetUp() override {
        CameraRig::SetUp();
        m_config.replaymixer_orbitMinShotDuration = 2.0f;
        m_config.replaymixer_orbitMaxShotDuration = 2.0f;
        m_config.track_minDist = 10.0f;
        m_config.track_maxDist = 100.0f;
        m_config.track_occulsionTime = 0.5f;
        Place({0.0f, 0.0f, 0.0f});
        Body().wheelsOnGround = 4;
    }
    // Every random spot is raised above y = 110 and hidden by a roof at 50:
    // the track child never keeps a spot.
    void HideEverySpot() {
        m_physics.reset();  // one physics foundation at a time
        MakePhysics();
        AddBox({0.0f, 50.0f, 0.0f}, {5000.0f, 1.0f, 5000.0f}, false);
    }
    // The kind of shot (true: track) after each update.
    std::vector<bool> Shots(ReplayMixer& mixer, int updates, float dt = 0.125f) {
        std::vector<bool> out;
        for (int i = 0; i < updates; ++i) {
            mixer.Step(dt, m_context, m_config);
            out.push_back(mixer.m_useTrack);
        }
        return out;
    }
    static int CountTrue(const std::vector<bool>& v) {
        int n = 0;
        for (bool b : v) n += b ? 1 : 0;
        return n;
    }
};

TEST_F(MixerTest, AfterALostTrackSpot) {
    // The track child never keeps a spot: the first update loses it.
    struct Case {
        const char* what;
        bool vr;
        float trackPercentage;
        bool avoidOrbit;
        s32 wheels;
        bool track;  // the shots of the next 0.75 s
    };
    const Case cases[] = {
        {"headset: another track shot", true, 0.0f, false, 4, true},
        {"orbit even when track is wanted", false, 100.0f, true, 4, false},
        {"orbit even in the air", false, 0.0f, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HideEverySpot();
        m_config.replaymixer_trackPercentage = c.trackPercentage;
        m_config.replaymixer_avoidOrbitCamera = c.avoidOrbit;
        Body().wheelsOnGround = c.wheels;
        m_context.m_seaLevel = 100.0f;
        ReplayMixer mixer(m_scope.Get(), m_car);
        mixer.m_vr = c.vr;
        for (const bool track : Shots(mixer, 6)) EXPECT_EQ(track, c.track);
        EXPECT_TRUE(FiniteOutput(mixer));
    }
}

TEST_F(MixerTest, AfterAnOrbitShot) {
    struct Case {
        const char* what;
        float trackPercentage;
        bool avoidOrbit;
        s32 wheels;
        bool track;
    };
    const Case cases[] = {
        {"no track chance, on the ground: orbit", 0.0f, false, 4, false},
        {"no track chance, in the air: track", 0.0f, false, 0, true},
        {"track chance 100: track", 100.0f, false, 4, true},
        {"orbit avoided: track", 0.0f, true, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_config.replaymixer_trackPercentage = c.trackPercentage;
        m_config.replaymixer_avoidOrbitCamera = c.avoidOrbit;
        Body().wheelsOnGround = c.wheels;
        m_context.m_seaLevel = 0.0f;
        ReplayMixer mixer(m_scope.Get(), m_car);
        mixer.Step(0.125f, m_context, m_config);
        mixer.m_useTrack = false;
        mixer.m_shotTime = 0.0f;
        mixer.m_shotLength = 0.5f;
        const std::vector<bool> shots = Shots(mixer, 5);
        for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(shots[i]) << i;
        EXPECT_EQ(shots[4], c.track);
        EXPECT_EQ(mixer.m_shotTime, 0.0f);
        EXPECT_FLOAT_EQ(mixer.m_shotLength, 2.0f);
    }
}

TEST_F(MixerTest, VehicleInTheAirCutsToTrack) {
    m_config.replaymixer_trackPercentage = 0.0f;
    m_config.replaymixer_orbitMinShotDuration = 10.0f;
    m_config.replaymixer_orbitMaxShotDuration = 10.0f;
    m_context.m_seaLevel = 0.0f;
    ReplayMixer mixer(m_scope.Get(), m_car);
    mixer.Step(0.125f, m_context, m_config);
    ASSERT_TRUE(mixer.m_useTrack);
    // Put an orbit shot on.
    mixer.m_useTrack = false;
    mixer.m_shotTime = 1.0f;
    mixer.m_shotLength = 10.0f;
    Body().wheelsOnGround = 0;
    // Over 0.75 s in the air: the fade-out starts at once...
    for (int i = 0; i < 6; ++i) mixer.Step(0.125f, m_context, m_config);
    EXPECT_FALSE(mixer.m_useTrack);
    EXPECT_FLOAT_EQ(mixer.m_shotTime, 1.75f);
    mixer.Step(0.125f, m_context, m_config);
    EXPECT_FLOAT_EQ(mixer.m_shotTime, 9.5f);
    // ...and the cut at the shot's end goes to the track camera.
    const std::vector<bool> shots = Shots(mixer, 5);
    EXPECT_EQ(shots, (std::vector<bool>{false, false, false, false, true}));
}

TEST_F(MixerTest, GlidingVehicleKeepsItsOrbitShot) {
    m_config.replaymixer_trackPercentage = 0.0f;
    m_config.replaymixer_orbitMinShotDuration = 10.0f;
    m_config.replaymixer_orbitMaxShotDuration = 10.0f;
    m_context.m_seaLevel = 0.0f;
    ReplayMixer mixer(m_scope.Get(), m_car);
    mixer.Step(0.125f, m_context, m_config);
    mixer.m_useTrack = false;
    mixer.m_shotTime = 1.0f;
    mixer.m_shotLength = 10.0f;
    Body().wheelsOnGround = 0;
    Glide(true);
    for (int i = 0; i < 16; ++i) mixer.Step(0.125f, m_context, m_config);
    EXPECT_FALSE(mixer.m_useTrack);
    EXPECT_FLOAT_EQ(mixer.m_shotTime, 3.0f);
    EXPECT_EQ(mixer.m_airTimer, 0.0f);
}

TEST_F(MixerTest, ShotsFadeInAndOrbitShotsFadeOut) {
    m_config.replaymixer_trackPercentage = 0.0f;
    m_context.m_seaLevel = 0.0f;
    ReplayMixer mixer(m_scope.Get(), m_car);
    mixer.Step(0.125f, m_context, m_config);
    mixer.m_useTrack = false;
    mixer.m_shotTime = 0.0f;
    mixer.m_shotLength = 2.0f;
    // Shot time before each update and the blackout it gives (the orbit shows 1).
    const float expected[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
                              1.0f, 0.75f, 0.5f, 0.25f};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        mixer.Step(0.125f, m_context, m_config);
        EXPECT_FLOAT_EQ(mixer.m_blackout, expected[i]);
    }
    // The cut: a new orbit shot fading in.
    mixer.Step(0.125f, m_context, m_config);
    EXPECT_FALSE(mixer.m_useTrack);
    EXPECT_EQ(mixer.m_shotTime, 0.0f);
    mixer.Step(0.125f, m_context, m_config);
    EXPECT_FLOAT_EQ(mixer.m_blackout, 0.0f);
}

TEST_F(MixerTest, TrackShotsAlternateVehiclesAndWeightStaysOwn) {
    const GameVehicleId second = m_vehicles->CreateVehicle(m_scope.Get());
    m_vehicles->Find(second)->m_physicsResult.valid = true;
    m_vehicles->Find(second)->m_physicsResult.wheelsOnGround = 4;
    m_config.replaymixer_trackPercentage = 100.0f;
    HideEverySpot();
    m_config.replaymixer_avoidOrbitCamera = true;
    m_context.m_seaLevel = 100.0f;
    ReplayMixer mixer(m_scope.Get(), m_car);
    mixer.SetSecondaryTarget(second);
    mixer.m_vr = true;  // lost track shots go on to track shots
    mixer.BlendTo(0.3f, 0.0f);
    std::vector<GameVehicleId> followed;
    for (int i = 0; i < 6; ++i) {
        mixer.Step(0.125f, m_context, m_config);
        followed.push_back(mixer.m_track->GetTarget());
        EXPECT_FLOAT_EQ(mixer.m_weight, 0.3f);
        EXPECT_EQ(mixer.GetTarget(), mixer.m_track->GetTarget());
    }
    for (size_t i = 1; i < followed.size(); ++i) EXPECT_NE(followed[i], followed[i - 1]) << i;
}

TEST_F(MixerTest, OutOfRangeTuningIsReportedAndUsed) {
    m_config.replaymixer_trackPercentage = 150.0f;
    m_config.replaymixer_orbitMinShotDuration = 0.0f;
    m_config.replaymixer_orbitMaxShotDuration = -1.0f;
    HideEverySpot();
    m_context.m_seaLevel = 100.0f;
    ReplayMixer mixer(m_scope.Get(), m_car);
    ExpectAssertions reports;
    mixer.Step(0.125f, m_context, m_config);
    EXPECT_TRUE(reports.Saw("1.0f >= trackChance"));
    EXPECT_TRUE(reports.Saw("0.0f < minDuration"));
    EXPECT_TRUE(reports.Saw("minDuration <= maxDuration"));
    EXPECT_TRUE(mixer.m_shotLength >= -1.0f && mixer.m_shotLength <= 0.0f) << mixer.m_shotLength;
    EXPECT_TRUE(FiniteOutput(mixer));
}

}  // namespace
}  // namespace tavik::test
