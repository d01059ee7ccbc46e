// The drone and the track-side camera: the drone's offsets, lead and field of
// view creep; the track camera's markers, its spot choice, the random search
// with its retries while black, the occlusion fade and the headset's markers.
#include <string>
#include <vector>

#include "camera/motion_drone.h"
#include "camera_fixture.h"

namespace tavik::test {
namespace {

using camera::motion::Drone;
using camera::motion::Track;

TEST_F(CameraRig, DroneFollowsItsOffsetsAndCreepsItsFieldOfView) {
    Place({10.0f, 0.0f, 0.0f});
    Body().velocity = {0.0f, 0.0f, 4.0f};
    Drone drone(m_car);
    drone.m_active = true;
    drone.Activate(m_context, m_config);
    ExpectNearVec(drone.m_position, {10.0f, 5.5f, 25.0f, 1.0f});
    ExpectNearVec(drone.m_target, {10.0f, 0.0f, 4.0f, 1.0f});  // one second of velocity ahead

    drone.Step(1.0f / 60.0f, m_context, m_config);
    EXPECT_FLOAT_EQ(drone.m_fov, 0.14f);  // from 0 by 0.2% of the way to 70
    EXPECT_FLOAT_EQ(drone.m_near, 1.0f);
    EXPECT_FLOAT_EQ(drone.m_far, 100.0f);
    EXPECT_FALSE(drone.m_collide);

    // A new vehicle resets without clearing m_active.
    const GameVehicleId other = m_vehicles->CreateVehicle(m_scope.Get());
    m_vehicles->Find(other)->m_physicsResult.valid = true;
    m_vehicles->Find(other)->m_physicsResult.transform = Mat4Translation(TVec3<float>{-5.0f, 0.0f, 0.0f});
    drone.SetTarget(other, nullptr);
    drone.Step(1.0f / 60.0f, m_context, m_config);
    EXPECT_TRUE(drone.m_active);
    ExpectNearVec(drone.m_position, {-5.0f, 5.5f, 25.0f, 1.0f}, 1e-3f);

    // Moving with the car, the eye settles on its goal.
    for (int i = 0; i < 600; ++i) drone.Step(1.0f / 60.0f, m_context, m_config);
    ExpectNearVec(drone.m_position, {-5.0f, 5.5f, 25.0f, 1.0f}, 1e-2f);
    EXPECT_TRUE(FiniteOutput(drone));
}

TEST_F(CameraRig, TrackMarkersComeFromNodeNames) {
    m_context.m_seaLevel = 0.0f;
    Track track(m_car);
    struct Case {
        std::string name;
        bool spot;
        bool vrSpot;
    };
    const Case cases[] = {
        {"outro_camera_12", true, false},
        {"outro_camera_34_left", true, false},
        {"outro_camera_vr_56", false, true},
        {"outro_camera_1", false, false},
        {"outro_camera_vr_7", false, false},
        {"my_outro_camera_12", false, false},
        {"outro_camera_12" + std::string(241, 'x'), false, false},  // 256 characters
        {"outro_camera_12" + std::string(240, 'x'), true, false},   // 255
        {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40));
        const size_t spots = track.m_spots.size(), vrSpots = track.m_vrSpots.size();
        const Mat4 world = Mat4Translation(TVec3<float>{1.0f, 2.0f, 3.0f});
        EXPECT_FALSE(track.VisitNode(c.name.c_str(), world));
        EXPECT_EQ(track.m_spots.size(), spots + (c.spot ? 1 : 0));
        EXPECT_EQ(track.m_vrSpots.size(), vrSpots + (c.vrSpot ? 1 : 0));
    }
    EXPECT_FALSE(track.VisitNode(nullptr, Mat4Identity()));
    ExpectNearVec(track.m_spots[0], {1.0f, 2.0f, 3.0f, 1.0f});
}

class TrackCameraTest : public CameraRig {
protected:
    void SetUp() override {
        CameraRig::SetUp();
        m_config.track_minDist = 10.0f;
        m_config.track_maxDist = 100.0f;
        m_config.track_occulsionTime = 0.5f;
        Place({0.0f, 0.0f, 0.0f});
    }
    void StepTrack(Track& track, int updates, float dt = 0.1f) {
        for (int i = 0; i < updates; ++i) track.Step(dt, m_context, m_config);
    }
};

TEST_F(TrackCameraTest, PicksTheNearestVisibleMarkerAheadWithinRange) {
    struct Case {
        const char* what;
        std::vector<TVec4<float>> spots;
        bool wall;     // a wall across the track at z = 40
        int expected;  // index into spots; -1: none, the random search runs
    };
    const Case cases[] = {
        {"behind", {{0, 2, -30, 1}}, false, -1},
        {"too near", {{0, 2, 5, 1}}, false, -1},
        {"too far", {{0, 2, 150, 1}}, false, -1},
        {"on the car", {{0, 0, 0, 1}}, false, -1},
        {"nearest wins", {{0, 2, 80, 1}, {20, 2, 30, 1}, {0, 2, 60, 1}}, false, 1},
        {"beside counts as ahead", {{30, 2, 0, 1}, {0, 2, 90, 1}}, false, 0},
        {"hidden one skipped", {{0, 2, 50, 1}, {5, 2, 30, 1}}, true, 1},
        {"all hidden", {{0, 2, 50, 1}, {3, 2, 70, 1}}, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_physics.reset();  // one physics foundation at a time
        MakePhysics();
        if (c.wall) AddBox({0.0f, 0.0f, 40.0f}, {50.0f, 50.0f, 1.0f}, false);
        m_context.m_seaLevel = 0.0f;
        Track track(m_car);
        for (const TVec4<float>& s : c.spots) track.m_spots.push_back(s);
        Track::s_log.Set(true);
        LogCapture log;
        track.Step(0.1f, m_context, m_config);
        Track::s_log.Set(false);
        if (c.expected >= 0) {
            EXPECT_EQ(track.m_mode, Track::FadingIn);
            ExpectNearVec(track.m_position, c.spots[size_t(c.expected)]);
            EXPECT_TRUE(log.Has("Found a suitable position"));
            EXPECT_FALSE(track.m_active);
        } else {
            EXPECT_TRUE(log.Has("Failed to find a suitable position!"));
        }
        EXPECT_EQ(track.m_blackout, 0.0f);
    }
}

TEST_F(TrackCameraTest, RandomSearchIsSeededAndStaysAboveTheSea) {
    // No markers and nothing to hit: the first try succeeds.
    std::vector<TVec4<float>> found;
    for (int run = 0; run < 2; ++run) {
        SeedRand(99);
        m_context.m_seaLevel = 40.0f;
        Track track(m_car);
        track.Step(0.1f, m_context, m_config);
        EXPECT_EQ(track.m_mode, Track::FadingIn);
        EXPECT_GE(track.m_position.y, 50.0f);
        const float reach = Length(Vec4Sub(track.m_position, {0.0f, 8.0f, 0.0f, 1.0f}));
        EXPECT_TRUE(reach >= 199.0f) << reach;
        EXPECT_GT(track.m_position.z, 0.0f);  // mostly ahead of the car
        found.push_back(track.m_position);
        // Fades in over half a second, then holds.
        StepTrack(track, 4, 0.1f);
        EXPECT_EQ(track.m_mode, Track::FadingIn);
        StepTrack(track, 2, 0.1f);
        EXPECT_EQ(track.m_mode, Track::In);
        EXPECT_FLOAT_EQ(track.m_blackout, 1.0f);
        EXPECT_TRUE(FiniteOutput(track));
    }
    ExpectNearVec(found[0], found[1], 0.0f);
}

TEST_F(TrackCameraTest, BlockedViewRetriesWhileBlack) {
    // Every spot is raised above the sea to y >= 110; a roof at 50 hides the car.
    MakePhysics();
    AddBox({0.0f, 50.0f, 0.0f}, {5000.0f, 1.0f, 5000.0f}, false);
    m_context.m_seaLevel = 100.0f;
    Track track(m_car);
    SeedRand(5);
    for (int i = 0; i < 20; ++i) {
        const s32 before = Rand();
        SeedRand(u32(before));
        track.Step(0.1f, m_context, m_config);
        EXPECT_EQ(track.m_mode, Track::Picking);
        EXPECT_EQ(track.m_blackout, 0.0f);
        // Each try draws its direction and reach afresh.
        LcgRandom expected{u32(before)};
        for (int k = 0; k < 4; ++k) expected.Next();
        EXPECT_EQ(Rand(), expected.Next());
    }
}

TEST_F(TrackCameraTest, HiddenVehicleFadesOutAndPicksAgain) {
    // Steps of 1/8 s add up exactly.
    const float dt = 0.125f;
    MakePhysics();
    m_context.m_seaLevel = 0.0f;
    Track track(m_car);
    track.m_spots.push_back({0.0f, 2.0f, 50.0f, 1.0f});
    StepTrack(track, 1, dt);
    EXPECT_EQ(track.m_mode, Track::FadingIn);
    StepTrack(track, 4, dt);
    ASSERT_EQ(track.m_mode, Track::In);

    // A wall between the spot and the car: hidden over 0.5 s, then half a second of fade.
    AddBox({0.0f, 0.0f, 25.0f}, {50.0f, 50.0f, 1.0f}, false);
    StepTrack(track, 4, dt);
    EXPECT_EQ(track.m_mode, Track::In);
    EXPECT_FLOAT_EQ(track.OcclusionTimer(), 0.5f);
    StepTrack(track, 1, dt);
    EXPECT_EQ(track.m_mode, Track::FadingOut);
    StepTrack(track, 3, dt);
    EXPECT_EQ(track.m_mode, Track::FadingOut);
    EXPECT_FLOAT_EQ(track.m_blackout, 0.25f);
    StepTrack(track, 1, dt);
    EXPECT_EQ(track.m_mode, Track::Picking);
    EXPECT_EQ(track.m_blackout, 0.0f);
    // The marker is hidden now: a random spot before the wall is taken.
    StepTrack(track, 1, dt);
    EXPECT_EQ(track.m_mode, Track::FadingIn);
    EXPECT_LT(track.m_position.z, 25.0f);
}

TEST_F(TrackCameraTest, HeadsetPrefersItsMarkersAndKeepsALevelLook) {
    m_context.m_seaLevel = 0.0f;
    Track track(m_car);
    track.m_spots.push_back({0.0f, 2.0f, 20.0f, 1.0f});
    track.m_vrSpots.push_back({10.0f, 6.0f, 60.0f, 1.0f});
    track.m_vr = true;
    track.Step(0.1f, m_context, m_config);
    ExpectNearVec(track.m_position, {10.0f, 6.0f, 60.0f, 1.0f});
    ExpectNearVec(track.m_target, {0.0f, 6.0f, 0.0f, 1.0f});
    // The car drives on; the headset's look stays where it was set.
    for (int i = 0; i < 10; ++i) {
        Place({float(i), 0.0f, 5.0f + float(i)});
        track.Step(0.1f, m_context, m_config);
        ExpectNearVec(track.m_target, {0.0f, 6.0f, 0.0f, 1.0f});
        ExpectNearVec(track.m_up, {0.0f, 1.0f, 0.0f, 0.0f});
    }

    // Without a headset the flat-screen marker is taken and the aim follows.
    Track flat(m_car);
    flat.m_spots.push_back({0.0f, 2.0f, 40.0f, 1.0f});
    flat.m_vrSpots.push_back({10.0f, 6.0f, 60.0f, 1.0f});
    flat.Step(0.1f, m_context, m_config);
    ExpectNearVec(flat.m_position, {0.0f, 2.0f, 40.0f, 1.0f});
}

}  // namespace
}  // namespace tavik::test
