// The upgrade models on the track: the slot nodes a content-tool track model
// offers (names ignoring case, one missing, one repeated), and which of the
// 48 instances the sector levels show, and where.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/track/track_node_models.h"
#include "gameplay/sector_upgrade_system.h"
#include "support/harness.h"
#include "track/track_checkpoint_models.h"

namespace tavik {
namespace {

// Slot m of sector s stands at x = 10 (s + 1) + m + 1, except the repeated
// "TRACK_UPGRADE_S2_3", whose later node stands at x = 99.
float CheckpointSlotX(u32 s, u32 m) { return s == 1 && m == 2 ? 99.0f : float(10 * (s + 1) + m + 1); }

// Rig with one track model and the four upgrade models, each of those a root with a single child.
// SetUp leaves the track in m_track and the instances in m_instances, and Update hands both to
// m_models, which decides what is shown.
class TrackCheckpointModelsTest : public test::TrackNodeModelsRig {
protected:
    void SetUp() override {
        TrackNodeModelsRig::SetUp();
        // An ASSERT that fails in the base SetUp leaves only that function, so this one has to
        // stop by itself.
        if (HasFatalFailure()) return;
        std::vector<Child> track;
        for (u32 s = 0; s < 4; ++s) {
            for (u32 m = 0; m < 3; ++m) {
                if (s == 2 && m == 1) continue;  // no "TRACK_UPGRADE_S3_2"
                std::string name = "TRACK_UPGRADE_S" + std::to_string(s + 1) + "_" + std::to_string(m + 1);
                if (s == 0 && m == 0) name = "track_upgrade_s1_1";
                track.push_back({name, {float(10 * (s + 1) + m + 1), 1.0f, 0.0f}});
            }
        }
        // Slot S2_3 now gets a second node: the first stands at x = 23, the last, in other
        // capitals, at x = 99. The node ending in _B has a longer name and is no slot.
        track.push_back({"TRACK_UPGRADE_S2_3_B", {50.0f, 0.0f, 0.0f}});
        track.push_back({"Track_Upgrade_S2_3", {99.0f, 1.0f, 0.0f}});
        // Twelve slots less the absent one, plus the two extra nodes: 13.
        m_trackChildren = u32(track.size());
        Describe("track.mdl", track);
        for (const char* name : TrackCheckpointModels::kModelNames) Describe(name, {{"part", {0.0f, 0.0f, 5.0f}}});

        std::vector<std::string> names = {"track.mdl"};
        for (const char* name : TrackCheckpointModels::kModelNames) names.push_back(name);
        const std::vector<const gx::ModelAsset*> models = Load(names);
        // The track is first in names, so upgrade model k is models[k + 1].
        for (u32 k = 0; k < 4; ++k) m_models.m_models[k] = models[k + 1];
        // The first test reads m_nodes without an Update before it, so the slot nodes have to be
        // known once the group is built with this initializer.
        m_track = NewGroup({models[0]}, 0, true, m_models.Initializer());
        // The render data's order: sector, stage, slot.
        gx::ModelList list(Scene().AllocLayer(), TrackCheckpointModels::kInstances);
        for (u32 s = 0; s < 4; ++s)
            for (u32 k = 0; k < 4; ++k)
                for (u32 m = 0; m < 3; ++m)
                    m_models.m_instances[TrackCheckpointModels::InstanceIndex(s, k, m)] = list.Add(models[k + 1]);
        m_instances = AddGroup(list, 0, true);
    }

    void Update(const SectorData& d) {
        m_models.UpdateScene(*m_device->GetImmediateContext(), *m_instances, *m_track, d);
    }

    TrackCheckpointModels m_models;
    u32 m_trackChildren = 0;
    gx::ModelGroup* m_track = nullptr;
    gx::ModelGroup* m_instances = nullptr;
};

TEST_F(TrackCheckpointModelsTest, SlotNodesAreFoundIgnoringCaseAndTheLastOfANameWins) {
    for (u32 s = 0; s < 4; ++s) {
        for (u32 m = 0; m < 3; ++m) {
            SCOPED_TRACE(m_models.m_nodeNames[s * 3 + m]);
            const u32 node = m_models.m_nodes[s * 3 + m];
            if (s == 2 && m == 1) {
                // Node 0 is the root, which is no slot, so 0 can mark a slot without a node.
                EXPECT_EQ(node, 0u);
                continue;
            }
            const gx::MdlNode* info = m_track->NodeInfo(gx::NodeId(node));
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->world.rows[3].x, CheckpointSlotX(s, m));
        }
    }
    EXPECT_STREQ(m_models.m_nodeNames[0], "TRACK_UPGRADE_S1_1");
    EXPECT_STREQ(m_models.m_nodeNames[11], "TRACK_UPGRADE_S4_3");
    for (u32 n = 0; n < m_trackChildren; ++n)
        EXPECT_TRUE(NodeShown(*m_track, ChildOf(*m_track, 0, n))) << "slot nodes stay visible";
}

TEST_F(TrackCheckpointModelsTest, LevelsShowOneInstancePerSlotReachedOnItsNode) {
    struct Level {
        u32 sector, stage, level;
    };
    struct Case {
        const char* what;
        std::vector<Level> levels;
        std::set<u32> shown;  // instance indices
    };
    // An instance index is 12 * sector + 3 * stage + slot, counted from 0, and level n shows the
    // slots below min(n, 3) that have a node. Level 2 at sector 1, stage 1 gives 12 + 3 = 15 and
    // 16; sector 2 has no node for slot 1, so its stage 1 shows 27 and 29 but not 28.
    const Case cases[] = {
        {"every level 0", {}, {}},
        {"sector 2, give at level 2", {{1, 1, 2}}, {15, 16}},
        {"sector 1, gift at level 1: the lower-case node", {{0, 0, 1}}, {0}},
        {"sector 2, steal at 3: the repeated slot name", {{1, 2, 3}}, {18, 19, 20}},
        {"sector 3 at 3 everywhere: no slot 2 node",
         {{2, 0, 3}, {2, 1, 3}, {2, 2, 3}, {2, 3, 3}},
         {24, 26, 27, 29, 30, 32, 33, 35}},
        {"sector 4, take at 7: three slots only", {{3, 3, 7}}, {45, 46, 47}},
        {"two stages share a slot", {{0, 1, 1}, {0, 3, 2}}, {3, 9, 10}},
    };
    // The cases share one scene, so an Update also has to hide what the case before it showed: 15
    // and 16 must be gone again in the third case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SectorData d;
        for (const Level& l : c.levels) d.stages[l.sector][l.stage] = l.level;
        Update(d);
        for (u32 i = 0; i < TrackCheckpointModels::kInstances; ++i) {
            const gx::ModelId instance(m_models.m_instances[i]);
            const bool shown = c.shown.count(i) != 0;
            EXPECT_EQ(ModelShown(*m_instances, instance), shown) << "instance " << i;
            if (!shown) continue;
            // Takes the index apart again: 19 is sector 1, slot 1 and stands at x = 22, while 20
            // is the repeated slot at x = 99.
            const float x = CheckpointSlotX(i / 12, i % 3);
            for (u32 n = 0; n < 2; ++n) {
                Mat4 world;
                ASSERT_TRUE(m_instances->GetNodeWorld(m_instances->NodeAt(instance, n), world));
                EXPECT_EQ(world.rows[3].x, x) << "instance " << i << " node " << n;
                EXPECT_EQ(world.rows[3].y, 1.0f) << "instance " << i << " node " << n;
                EXPECT_EQ(world.rows[3].z, 0.0f) << "every node stands on the slot, its own offset dropped";
            }
        }
    }
}

}  // namespace
}  // namespace tavik
