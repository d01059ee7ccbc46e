// The sector barriers' GPU side: the track cloud gathered from the models'
// meshes, the state groups of track and hologram meshes, the scene built
// from the cloud, the per-frame uploads (with the wait for the area job)
// and the per-camera colours, and the release of everything.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "contentpack/model_writer.h"
#include "gameplay/area_of_effect_system.h"
#include "gx/gpu_device_d11.h"
#include "gx/model_group_rig.h"
#include "render/hologram_material.h"
#include "support/cloud_model.h"
#include "support/harness.h"
#include "tavik/core/thread/job_pool.h"
#include "tavik/gx/state_group.h"
#include "thread/support.h"
#include "track/track.h"
#include "render/track_sector_barriers.h"

namespace tavik::test {
namespace {

// Point x counts on from x0 across the clusters, so every point of a cloud has its own position:
// sizes {2, 1} at 20 give one cluster with x 20 and 21 and one with 22. The same x0 goes into
// element 12 of the transform, which the tests read back as row 3, x, to tell whose matrix they
// hold.
content::PointCloudSource BarrierCloud(const std::string& name, std::vector<u32> clusterSizes, float x0) {
    content::PointCloudSource c;
    c.name = name;
    c.transform[12] = x0;
    float x = x0;
    for (u32 n : clusterSizes) {
        content::PointClusterSource k;
        for (u32 i = 0; i < n; ++i) k.points.push_back({x++, 1.0f, 2.0f});
        c.clusters.push_back(k);
    }
    return c;
}

// Material slots of the described models: the technique tells the meshes apart.
constexpr u32 kTrackMat = 0, kHoloMat = 1, kPlainMat = 2;

// Feeds meshes straight to MeshInitializer and reads the results back from the D3D11 shim's
// buffers. The order of calls matters: Mesh gathers a model's clouds into m_init and makes its
// buffers, and InitializeScene then turns m_init into the scene. UpdateScene needs only the first
// step; the strip colours of UpdateMaterials need the scene as well.
class BarrierCloudsTest : public ModelGroupRig {
protected:
    void SetUp() override {
        ModelGroupRig::SetUp();
        // A fatal failure in the base set-up or in Describe leaves only that function, so it has
        // to be asked for here before going on. On this early return m_barriers stays null, which
        // TearDown allows for.
        if (HasFatalFailure()) return;
        Describe("clouds.mdl", {BarrierCloud("c1", {3}, 10.0f), BarrierCloud("c2", {2, 1}, 20.0f)});
        Describe("bare.mdl", {});
        if (HasFatalFailure()) return;
        const std::vector<const gx::ModelAsset*> models = Load({"clouds.mdl", "bare.mdl"});
        m_clouds = models[0];
        m_bare = models[1];
        m_barriers = m_heap.Get().New<TrackSectorBarriers>(m_heap.Get(), nullptr);
    }
    void TearDown() override {
        // The graphics objects go first, while the device and the barriers' memory in m_heap both
        // still exist; only then is the heap unwound and the rig taken down. The scene test has
        // already disposed once by now, so DisposeGraphics has to bear a second call.
        if (m_barriers) m_barriers->DisposeGraphics(*m_device);
        m_heap.Get().Unwind();
        ModelGroupRig::TearDown();
    }

    void Describe(const std::string& name, std::vector<content::PointCloudSource> clouds) {
        // The order of this list makes the material slots: track_surface is 0, holo_panel 1 and
        // paint 2, as in kTrackMat, kHoloMat and kPlainMat. Reordering it without the constants
        // would hand the tests the wrong technique.
        const content::ModelDescription d = test::CloudModel(
            name, {{"track_surface", "track_hologram"}, {"holo_panel", "hologram"}, {"paint", "standard"}},
            std::move(clouds));
        std::vector<content::WrittenAsset> written;
        std::string error;
        ASSERT_TRUE(content::BuildModelDescription(d, written, error)) << error;
        AddAssets(written);
    }

    // Only the model, the material and the node id differ between calls; the rest of the submesh
    // is zero. The submesh is a local and ends with the call. A null result means the mesh gets no
    // state group, yet its model's clouds may have been gathered all the same.
    const gx::StateGroup* Mesh(const gx::ModelAsset* model, u32 material, u32 nodeId) {
        gx::MdlSubmesh mesh{};
        mesh.materialIndex = material;
        return TrackSectorBarriers::MeshInitializer(m_heap.Get(), *m_device, model, nullptr, &mesh, m_barriers, nodeId,
                                                    false);
    }
    // The id's value is the index into the device's buffer table; the shim then gives the CPU-side
    // bytes behind that native buffer.
    const void* Bytes(BufferId id) { return d3d11shim::BufferBytes(D11().m_buffers[id.Value()].Native()); }

    HeapScope m_heap{4u << 20};
    const gx::ModelAsset* m_clouds = nullptr;
    const gx::ModelAsset* m_bare = nullptr;
    TrackSectorBarriers* m_barriers = nullptr;
};

TEST_F(BarrierCloudsTest, EveryModelAddsItsCloudsOnceAndAModelWithoutCloudsOnePoint) {
    ExpectAssertions reports;
    EXPECT_EQ(Mesh(m_clouds, kPlainMat, 0x201), nullptr) << "neither hologram nor track";
    EXPECT_EQ(Mesh(m_clouds, kPlainMat, 0x202), nullptr) << "the second mesh adds nothing";
    EXPECT_EQ(Mesh(m_bare, kPlainMat, 0x401), nullptr);

    const TrackSectorBarriers::CloudBuffers* clouds = m_barriers->BuffersOf(m_clouds);
    const TrackSectorBarriers::CloudBuffers* bare = m_barriers->BuffersOf(m_bare);
    ASSERT_TRUE(clouds && bare);
    // c1 has 3 points and c2 has 2 + 1, so 6; the model without clouds still counts one, which
    // gives its buffers a size above zero.
    EXPECT_EQ(clouds->numPoints, 6u);
    EXPECT_EQ(bare->numPoints, 1u);
    EXPECT_EQ(m_barriers->m_init.models.size(), 2u);
    const std::vector<u32> parents(m_barriers->m_init.parents.begin(), m_barriers->m_init.parents.end());
    // Each point names its cloud, not its cluster: c2's two clusters share parent 1. The index
    // runs on over the models, so the placeholder of the second model is 2.
    EXPECT_EQ(parents, (std::vector<u32>{0, 0, 0, 1, 1, 1, 2}));
    const std::vector<float> positions(m_barriers->m_init.positions.begin(), m_barriers->m_init.positions.end());
    // Four floats a point: 6 real points and the placeholder make 7 * 4 = 28.
    ASSERT_EQ(positions.size(), 28u);
    EXPECT_EQ(std::vector<float>(positions.begin(), positions.begin() + 4), (std::vector<float>{10, 1, 2, 30}));
    EXPECT_EQ(std::vector<float>(positions.end() - 4, positions.end()), (std::vector<float>{0, 0, 0, 0}))
        << "the placeholder point";
    // One matrix per cloud, c1, c2 and the placeholder's, in the order the parents count them.
    ASSERT_EQ(m_barriers->m_init.clouds.size(), 3u);
    EXPECT_EQ(m_barriers->m_init.clouds[1][3].x, 20.0f);
    EXPECT_EQ(m_barriers->m_init.clouds[2][3].x, 0.0f);
    EXPECT_EQ(m_barriers->m_init.clouds[2][0].x, 1.0f) << "identity";

    // The sizes follow the model's own point count, not the total: 6 points of 4 bytes make 24,
    // the H buffer has 32 bytes for each of the 6, and the single placeholder point makes 4.
    EXPECT_EQ(D11().m_buffers[clouds->pointCloudE.Get().Value()].size, 24u);
    EXPECT_EQ(D11().m_buffers[clouds->pointCloudH.Get().Value()].size, 6u * 32u);
    EXPECT_EQ(D11().m_buffers[bare->pointCloudS.Get().Value()].size, 4u);
    EXPECT_TRUE(clouds->pointClouds.Get().IsValid());
    EXPECT_TRUE(reports.Expressions().empty());
}

TEST_F(BarrierCloudsTest, TrackMeshesGetTheCloudsAndConstantsHologramMeshesOnlyInAGroup) {
    // The node has to be classified before its mesh arrives, since the initializer looks the node
    // id up in the groups. Node 0x203 is the only one given a group here.
    m_barriers->ClassifyNode("barrier_s2_left", 0x203);
    ExpectAssertions reports;
    const gx::StateGroup* track = Mesh(m_clouds, kTrackMat, 0x201);  // no group: key 19
    ASSERT_NE(track, nullptr);
    const TrackSectorBarriers::CloudBuffers* clouds = m_barriers->BuffersOf(m_clouds);
    ASSERT_TRUE(clouds);
    // Slot 2 holds the model's own list of cloud views and slot 6 the constants, which are shared:
    // the second track mesh below must find the same buffer and not make another.
    EXPECT_EQ(gx::GetResList(*track, 2), clouds->pointClouds.Get().Value());
    ASSERT_TRUE(m_barriers->m_trackConstants.Get().IsValid());
    EXPECT_EQ(gx::GetCBuffer(*track, 6), m_barriers->m_trackConstants.Get().Value());
    const ConstantBufferId constants = m_barriers->m_trackConstants.Get();
    EXPECT_NE(Mesh(m_clouds, kTrackMat, 0x202), nullptr);
    EXPECT_EQ(m_barriers->m_trackConstants.Get(), constants) << "made once";

    EXPECT_EQ(Mesh(m_clouds, kHoloMat, 0x204), nullptr) << "a hologram of no group";
    const gx::StateGroup* holo = Mesh(m_clouds, kHoloMat, 0x203);
    ASSERT_NE(holo, nullptr);
    // A hologram's state group leaves the cloud slot unset, which reads as 0.
    EXPECT_EQ(gx::GetResList(*holo, 2), 0u);
    // Four meshes with three different outcomes came in, but all are of one model, so its clouds
    // stand there once.
    EXPECT_EQ(m_barriers->m_init.models.size(), 1u);
    // The sample pack has neither material: they are reported, the groups still made.
    for (const std::string& e : reports.Expressions()) EXPECT_TRUE(e == "technique" || e == "id >= 0") << e;
}

TEST_F(BarrierCloudsTest, TheSceneHoldsTheWholeCloudAndLateMeshesAreSkipped) {
    Mesh(m_clouds, kPlainMat, 0x201);
    Mesh(m_bare, kPlainMat, 0x401);
    m_barriers->InitializeScene(m_heap.Get(), *m_device);
    PointCloudScene* scene = m_barriers->m_cloudScene;
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->models.Size(), 2u);
    // The two counts differ on purpose: numPoints is 6, while the buffers below have room for 7,
    // because the placeholder keeps its place in the shared arrays.
    EXPECT_EQ(scene->numPoints, 6u) << "the geometry's points; the placeholder is no geometry's";
    // One cluster in c1 and two in c2. The three matrices of pointCloudW are a different three:
    // c1, c2 and the placeholder.
    EXPECT_EQ(scene->numClusters, 3u);
    EXPECT_EQ(D11().m_buffers[scene->pointCloudP.Get().Value()].size, 7u * 16u);
    EXPECT_EQ(D11().m_buffers[scene->pointCloudN.Get().Value()].size, 7u * 4u);
    EXPECT_EQ(D11().m_buffers[scene->pointCloudW.Get().Value()].size, 3u * 64u);
    EXPECT_NE(scene->stateGroup, nullptr);
    // The gathered arrays are given up once the scene is built, so a mesh that came later would
    // have nothing to be appended to.
    EXPECT_TRUE(m_barriers->m_init.parents.empty() && m_barriers->m_init.positions.empty() &&
                m_barriers->m_init.clouds.empty());

    ExpectAssertions reports;
    EXPECT_EQ(Mesh(m_clouds, kTrackMat, 0x202), nullptr);
    // The single report shows that a late mesh turns back early: a track mesh that got as far as
    // its material would add reports of its own with this sample pack.
    EXPECT_EQ(reports.Expressions(), (std::vector<std::string>{"!self.m_cloudScene"}));
    m_barriers->InitializeScene(m_heap.Get(), *m_device);
    // A second call keeps the scene it finds; a rebuild would start from the emptied arrays.
    EXPECT_EQ(m_barriers->m_cloudScene, scene);

    m_barriers->DisposeGraphics(*m_device);
    // The scene object itself can still be read here, as its memory lasts until TearDown unwinds
    // the heap; only its handles have been released.
    EXPECT_FALSE(scene->pointCloudL.Get().IsValid() || scene->pointCloudW.Get().IsValid());
    EXPECT_TRUE(m_barriers->m_pointCloudBuffers.empty());
}

TEST_F(BarrierCloudsTest, UploadsCopyEachModelsSliceAndStopAtTheViews) {
    Mesh(m_clouds, kPlainMat, 0x201);
    Mesh(m_bare, kPlainMat, 0x401);
    const TrackSectorBarriers::CloudBuffers* clouds = m_barriers->BuffersOf(m_clouds);
    const TrackSectorBarriers::CloudBuffers* bare = m_barriers->BuffersOf(m_bare);
    ASSERT_TRUE(clouds && bare);
    gx::GpuContext& context = *m_device->GetImmediateContext();

    std::vector<float> values = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<u32> words = {100, 101, 102, 103};  // shorter than the cloud's range
    std::vector<AreaOfEffectShape> shapes(2);
    shapes[1].radius = 7.0f;
    // A counter of 0 means the job has finished, so the uploads in this test do not wait.
    Atomic done{0};
    AreaOfEffectVisual status;
    status.jobRunning = &done;
    // The status only points into the vectors, so they must outlive every update. The later assign
    // calls keep the size, so the views still cover the new contents.
    status.pointWords = {words.data(), u32(words.size())};
    status.shapes = {shapes.data(), u32(shapes.size())};
    const TrackModelPointCloudRange ranges[] = {{m_clouds, 0, 1}, {m_clouds, 2, 8}};  // the last one counts

    ExpectAssertions reports;
    m_barriers->UpdateScene(context, {values.data(), u32(values.size())}, status, ranges);
    // Each map may move the CPU copy: read it afresh every time.
    const auto e = [&] { return static_cast<const float*>(Bytes(clouds->pointCloudE.Get())); };
    const auto s = [&] { return static_cast<const u32*>(Bytes(clouds->pointCloudS.Get())); };
    ASSERT_NE(e(), nullptr);
    // Point 0 of the model takes value 2, the start of its range, and the six points end with
    // value 7, just before the range's end at 8.
    EXPECT_EQ(std::vector<float>(e(), e() + 6), (std::vector<float>{2, 3, 4, 5, 6, 7}));
    // The range starts at word 2 and the view ends after word 3, so two words are copied and the
    // other four points get none.
    EXPECT_EQ(s()[0], 102u);
    EXPECT_EQ(s()[1], 103u);
    const AreaOfEffectShape* h = static_cast<const AreaOfEffectShape*>(Bytes(clouds->pointCloudH.Get()));
    // Shapes are copied from the start of their array whatever the range: shape 1 lands in slot 1
    // although the range begins at 2.
    EXPECT_EQ(h[1].radius, 7.0f);
    const float* untouched = static_cast<const float*>(Bytes(bare->pointCloudE.Get()));
    EXPECT_EQ(untouched[0], 0.0f) << "a model without a range keeps its contents";

    // A range past every view copies nothing and reads nothing.
    const TrackModelPointCloudRange far[] = {{m_clouds, 100, 106}};
    // The new contents would show as -1 if anything were copied, so the old 2 proves that nothing
    // was.
    values.assign(values.size(), -1.0f);
    m_barriers->UpdateScene(context, {values.data(), u32(values.size())}, status, far);
    EXPECT_EQ(e()[0], 2.0f);

    // Nothing at all without values and without the area arrays.
    m_barriers->UpdateScene(context, {}, AreaOfEffectVisual(), ranges);
    EXPECT_EQ(e()[0], 2.0f);

    // Without the job's counter the status copies are skipped after the report.
    status.jobRunning = nullptr;
    // A copied word would now read 9; 102 is what the first update left.
    words.assign(words.size(), 9u);
    m_barriers->UpdateScene(context, {}, status, ranges);
    EXPECT_EQ(s()[0], 102u);
    EXPECT_EQ(reports.Expressions(), (std::vector<std::string>{"cellStatus.working"}));
}

TEST_F(BarrierCloudsTest, TheUploadWaitsForTheAreaJobWhileHelpingThePool) {
    Mesh(m_clouds, kPlainMat, 0x201);
    const TrackSectorBarriers::CloudBuffers* clouds = m_barriers->BuffersOf(m_clouds);
    ASSERT_TRUE(clouds);
    // The words start as 0, so a copy made before the job is done would leave 0 where 55 is
    // expected.
    std::vector<u32> words(6, 0);
    std::vector<AreaOfEffectShape> shapes(1);
    Atomic running{1};
    AreaOfEffectVisual status;
    status.jobRunning = &running;
    status.pointWords = {words.data(), u32(words.size())};
    status.shapes = {shapes.data(), u32(shapes.size())};
    const TrackModelPointCloudRange ranges[] = {{m_clouds, 0, 6}};

    // The job writes its words, then clears the counter; the copy must see them.
    std::atomic<bool> watchdogFired{false};
    std::thread job([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The words are plain memory, so the counter must be cleared after them: its change is
        // what tells the waiting upload that they are complete.
        for (u32& w : words) w = 55;
        running = 0;
    });
    std::thread watchdog([&] {
        // At most 500 * 10 ms, about 5 seconds. Clearing the counter then frees an upload that
        // would wait for ever, so the test fails by the flag and does not hang.
        for (int i = 0; i < 500 && int(running) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (int(running) != 0) {
            watchdogFired = true;
            running = 0;
        }
    });
    m_barriers->UpdateScene(*m_device->GetImmediateContext(), {}, status, ranges);
    // Both threads use locals of this test by reference, so they are joined before the checks and
    // before those locals end.
    job.join();
    watchdog.join();
    EXPECT_FALSE(watchdogFired);
    const u32* s = static_cast<const u32*>(Bytes(clouds->pointCloudS.Get()));
    EXPECT_EQ(s[5], 55u);
}

TEST_F(BarrierCloudsTest, ColoursGoToTheTrackConstantsAndTheOwnedCentreStrips) {
    ExpectAssertions reports;  // the sample pack lacks the track material
    // The mesh makes the track constants and InitializeScene the scene, the two places
    // UpdateMaterials writes to, so both come first.
    Mesh(m_clouds, kTrackMat, 0x201);
    m_barriers->InitializeScene(m_heap.Get(), *m_device);
    TVec4<float> barrier[10], track[10];
    // Entry 0 is the neutral colour and entries 1 to 8 are the teams. The barrier table counts in
    // x and the track table in y, so a result tells its table and entry.
    for (u32 i = 0; i < 9; ++i) {
        barrier[i] = {float(i), 0.5f, 0.0f, 1.0f};
        track[i] = {0.0f, float(i), 0.25f, 1.0f};
    }
    barrier[9] = {2.0f, 0, 0, 0};  // the emissive scales
    track[9] = {3.0f, 0, 0, 0};
    const s32 owners[4] = {9, -1, 0, 2};
    const u32 stages[4][4] = {{1}, {3}, {0}, {2}};
    m_barriers->UpdateMaterials(*m_device->GetImmediateContext(), 0, owners, stages, barrier, track, false);
    // Team t reads entry t + 1 of the track table, so the four teams give 1 to 4.
    for (u32 t = 0; t < 4; ++t) EXPECT_EQ(m_barriers->m_cells.teamColours[t].y, float(t + 1));
    const u8* constants = static_cast<const u8*>(
        d3d11shim::BufferBytes(D11().m_constantBuffers[m_barriers->m_trackConstants.Get().Value()]->buffer));
    ASSERT_NE(constants, nullptr);
    EXPECT_EQ(std::memcmp(constants, &m_barriers->m_cells, sizeof(CB_TrackCells)), 0);

    const PointCloudScene& scene = *m_barriers->m_cloudScene;
    // The list is packed: sector 2 is unowned, so entry 1 belongs to sector 3 and entry 2 to
    // sector 4. The index is not the sector.
    ASSERT_EQ(scene.materials.size(), 3u) << "no strip colour for the unowned sector";
    EXPECT_EQ(scene.materials[0].nameHash, Fnv32a("track_centre_parallax_s1"));
    EXPECT_EQ(scene.materials[0].colour.x, 8.0f * 2.0f) << "owner 9 is team 7, entry 8";
    EXPECT_EQ(scene.materials[0].mode, 2u);
    EXPECT_EQ(scene.materials[1].nameHash, Fnv32a("track_centre_parallax_s3"));
    // Owner 0 is a real team and takes entry 1; only -1 is neutral. The value in x comes from the
    // barrier table, times its scale of 2.
    EXPECT_EQ(scene.materials[1].colour.x, 1.0f * 2.0f);
    EXPECT_EQ(scene.materials[2].colour.y, 0.5f * 2.0f);
    m_barriers->UpdateMaterials(*m_device->GetImmediateContext(), 0, owners, stages, barrier, track, false);
    // The list is cleared before it is filled; appending would give 6 here.
    EXPECT_EQ(scene.materials.size(), 3u) << "rebuilt every call";
    for (const std::string& e : reports.Expressions()) EXPECT_TRUE(e == "technique" || e == "id >= 0") << e;
}

}  // namespace
}  // namespace tavik::test
