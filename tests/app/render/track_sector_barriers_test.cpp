// The sector barriers' grouping of track nodes by name, the group keys, and
// the colours each key shows for owners and upgrade stages.
#include "render/track_sector_barriers.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/alloc/stack.h"

namespace tavik::test {
namespace {

// The grouping needs no device, so the barriers stand on a plain block of memory. The members
// depend on each other in this order: the allocator uses the block, the scope the allocator and
// the barriers the scope, and destruction runs the other way.
class SectorBarriersTest : public ::testing::Test {
protected:
    std::vector<u8> m_block = std::vector<u8>(64 * 1024);
    StackAlloc m_alloc{m_block.data(), m_block.size()};
    Scope m_scope{m_alloc, "scene"};
    TrackSectorBarriers m_barriers{m_scope, nullptr};
};

TEST_F(SectorBarriersTest, NodesJoinTheGroupOfTheFirstMatchingName) {
    // A key is (sector - 1) * 4 + type, with type 0 for bottom, 1 for top, 2 for barrier and 3 for
    // the centre strip: track_s3_top gives 2 * 4 + 1 = 9.
    const struct {
        const char* name;
        int key;  // -1: no group
    } cases[] = {
        {"barrier_s2_left", 1 * 4 + 2},
        {"left_barrier_s2", 1 * 4 + 2},  // searched, not matched whole
        {"barrier_s2_label", -1},
        {"track_s3_bottom_02", 2 * 4 + 0},
        {"track_s3_top", 2 * 4 + 1},
        {"track_centre_parallax_s1", 0 * 4 + 3},
        {"barrier_s4_track_s1_top", 3 * 4 + 2},  // barrier first
        {"track_s1_middle", -1},
        {"scenery", -1},
    };
    u32 id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each name gets a fresh id, so a group joined in an earlier row cannot answer for this
        // one.
        m_barriers.ClassifyNode(c.name, ++id);
        u32 key = 0;
        EXPECT_EQ(m_barriers.FindGroup(id, false, key), c.key >= 0);
        if (c.key >= 0) {
            EXPECT_EQ(key, u32(c.key));
        }
        // With true the lookup always succeeds here: a node of no group falls back to the rest
        // key, where false reports no group.
        EXPECT_TRUE(m_barriers.FindGroup(id, true, key));
        if (c.key < 0) {
            EXPECT_EQ(key, TrackSectorBarriers::kTrackRestKey);
        }
    }
}

TEST_F(SectorBarriersTest, SectorDigitsOutsideOneToFourAreReportedAndUngrouped) {
    ExpectAssertions expect;
    m_barriers.ClassifyNode("barrier_s0", 1);
    m_barriers.ClassifyNode("track_s5_top", 2);
    EXPECT_TRUE(expect.Saw("1 <= sector"));
    EXPECT_TRUE(expect.Saw("4 >= sector"));
    for (const rde::vector<u32>& group : m_barriers.m_sectorNodes) EXPECT_TRUE(group.empty());
    // An out-of-range type is reported but still added: 0 * 4 + 7 = 7, which is also the key of
    // sector 2's strip (1 * 4 + 3).
    EXPECT_EQ(TrackSectorBarriers::GroupId(1, 7), 7u);
    EXPECT_TRUE(expect.Saw("type < SectorMaterialKey::TYPE_COUNT"));
}

TEST_F(SectorBarriersTest, ANodeInSeveralGroupsOfASectorTakesTheFirstInOrderBarrierStripBottomTop) {
    // The groups are filled directly, top before bottom, to show that the fixed order decides and
    // not the order of joining. The strip, added last, then wins over both.
    m_barriers.m_sectorNodes[TrackSectorBarriers::GroupId(1, 1)].push_back(9);
    m_barriers.m_sectorNodes[TrackSectorBarriers::GroupId(1, 0)].push_back(9);
    u32 key = 0;
    ASSERT_TRUE(m_barriers.FindGroup(9, false, key));
    EXPECT_EQ(key, TrackSectorBarriers::GroupId(1, 0));
    m_barriers.m_sectorNodes[TrackSectorBarriers::GroupId(1, 3)].push_back(9);
    ASSERT_TRUE(m_barriers.FindGroup(9, false, key));
    EXPECT_EQ(key, TrackSectorBarriers::GroupId(1, 3));
}

TEST(SectorBarrierLooks, OwnersAndStagesPickColoursAndHighlights) {
    TVec4<float> barrier[10], track[10];
    // Barrier colours count in x and track colours in y, so the channel that is set tells which
    // table was used and its value which entry.
    for (u32 i = 0; i < 10; ++i) {
        barrier[i] = {float(i), 0, 0, 1};
        track[i] = {0, float(i), 0, 1};
    }
    using Look = TrackSectorBarriers::KeyLook;
    const auto look = [&](u32 type, s32 owner, u32 level, bool noHighlight = false) {
        return TrackSectorBarriers::LookOf(type, owner, level, barrier, 2.0f, track, 3.0f, noHighlight);
    };
    // Owner 9 is team 7; -1 neutral.
    EXPECT_EQ(look(2, 9, 1).colour1.x, 8.0f);
    EXPECT_EQ(look(2, -1, 1).colour1.x, 0.0f);
    EXPECT_EQ(look(0, 9, 0).colour1.y, 8.0f);

    // Indexed by type: at stage 2 top, barrier and strip are highlighted, and bottom follows only
    // at stage 3.
    const bool level2[4] = {false, true, true, true};
    const bool level3[4] = {true, true, true, true};
    for (u32 t = 0; t < 4; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(look(t, 1, 2).highlight, level2[t]);
        EXPECT_EQ(look(t, 1, 3).highlight, level3[t]);
        EXPECT_FALSE(look(t, 1, 0).highlight);
    }
    const Look top = look(1, 1, 2);
    // Owner 1 takes entry 2 of the track table, and the emissive scale is the track's 3.
    EXPECT_EQ(top.colour1.y, 2.0f);
    EXPECT_EQ(top.colour2.y, 0.0f);
    EXPECT_EQ(top.emissive, 3.0f);
    const Look strip = look(3, 1, 1);
    EXPECT_EQ(strip.colour1.y, 2.0f);  // the track colour
    EXPECT_EQ(strip.emissive, 2.0f);   // the barrier set's scale

    for (u32 t = 0; t < 4; ++t) {
        // Without highlights every type, track parts included, shows the barrier pair: entry 2 for
        // owner 1 and entry 0 as the second colour.
        const Look plain = look(t, 1, 3, true);
        EXPECT_FALSE(plain.highlight);
        EXPECT_EQ(plain.colour1.x, 2.0f);  // the owner's barrier colour
        EXPECT_EQ(plain.colour2.x, 0.0f);  // the barrier neutral colour
    }
}

}  // namespace
}  // namespace tavik::test
