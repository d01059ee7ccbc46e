// The loaded world's outro markers become the spots of the track child of
// every viewport camera's replay mixer.
#include <gtest/gtest.h>

#include "app/track/track_node_models.h"
#include "camera/camera.h"
#include "camera/camera_system.h"
#include "camera/motion_drone.h"
#include "camera/motion_replay_mixer.h"
#include "scene/game_scene.h"

namespace tavik::test {
namespace {

// Builds two small described models, joins them into one world group and passes it with a camera
// system to GameScene::CollectTrackCameraSpots, then reads the result back out of the cameras. The
// fixture supplies the read path: TrackOf goes from a camera to its replay mixer to that mixer's
// track child, and Points turns a spot list into plain positions. Node names decide the outcome,
// so the models mix names that qualify, a VR name, and names that must be dropped.
class TrackCameraSpots : public TrackNodeModelsRig {
protected:
    camera::motion::Track& TrackOf(Camera& camera) {
        auto* mixer = static_cast<camera::motion::ReplayMixer*>(camera.GetMotion(Camera::Mode_ReplayMixer));
        return *mixer->m_track;
    }
    static std::vector<TVec3<float>> Points(const rde::vector<TVec4<float>>& spots) {
        std::vector<TVec3<float>> out;
        for (const TVec4<float>& s : spots) out.push_back({s.x, s.y, s.z});
        return out;
    }
};

TEST_F(TrackCameraSpots, EveryCameraCollectsTheMarkersOfEveryWorldModel) {
    // Of the five nodes in both models, outro_camera_01 and outro_camera_13_far should become
    // spots and outro_camera_vr_02 a VR spot. crate_01 and outro_camera_x1 should yield nothing.
    Describe("markers_a.mdl", {{"outro_camera_01", {1.0f, 2.0f, 3.0f}},
                               {"outro_camera_vr_02", {4.0f, 5.0f, 6.0f}},
                               {"crate_01", {7.0f, 8.0f, 9.0f}}});
    Describe("markers_b.mdl", {{"outro_camera_13_far", {10.0f, 20.0f, 30.0f}}, {"outro_camera_x1", {}}});
    gx::ModelGroup* world = NewGroup(Load({"markers_a.mdl", "markers_b.mdl"}));
    ASSERT_NE(world, nullptr);

    Scope& scope = GetScope();
    // Two viewports; the empty third slot is passed over.
    CameraSystem cameras(scope, 3, nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(cameras.m_cameras.Size(), 3u);
    for (u32 j = 0; j < 2; ++j)
        cameras.m_cameras[j] = scope.New<Camera>(scope, nullptr, GameVehicleId(), nullptr, false, nullptr);

    GameScene::CollectTrackCameraSpots(cameras, *world);

    using V = std::vector<TVec3<float>>;
    for (u32 j = 0; j < 2; ++j) {
        SCOPED_TRACE(j);
        camera::motion::Track& track = TrackOf(*cameras.m_cameras[j]);
        const V spots = Points(track.m_spots), vrSpots = Points(track.m_vrSpots);
        // The size is asserted first because the indexing below would otherwise run past the end.
        // Spots keep the order of the models in the group: markers_a, then markers_b.
        ASSERT_EQ(spots.size(), 2u);
        EXPECT_EQ(spots[0].x, 1.0f);
        EXPECT_EQ(spots[0].y, 2.0f);
        EXPECT_EQ(spots[0].z, 3.0f);
        EXPECT_EQ(spots[1].x, 10.0f);
        EXPECT_EQ(spots[1].z, 30.0f);
        ASSERT_EQ(vrSpots.size(), 1u);
        EXPECT_EQ(vrSpots[0].y, 5.0f);
        // The plain track camera (its own mode) gets none: it always searches.
        auto* own = static_cast<camera::motion::Track*>(cameras.m_cameras[j]->GetMotion(Camera::Mode_Track));
        ASSERT_NE(own, nullptr);
        EXPECT_TRUE(own->m_spots.empty());
    }
}

}  // namespace
}  // namespace tavik::test
