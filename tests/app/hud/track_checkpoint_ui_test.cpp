// The track's sector upgrade markers: which nodes the initializer finds by
// name, and which of them a frame's stage levels show.
#include "hud/track_checkpoint_ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/track/track_node_models.h"
#include "gameplay/sector_upgrade_system.h"
#include "support/harness.h"

namespace tavik {
namespace {

// Builds a track model whose child nodes carry the marker names, lets TrackCheckpointUI's
// initializer find them while the model group is created, and checks which nodes UpdateScene
// leaves visible. The same m_ui supplies the initializer, keeps the ids it found and later applies
// the stage levels, so the group must be made with it before any update. Build() or an equivalent
// has to run before Node() and Shown(), which dereference m_group.
class TrackCheckpointUiTest : public test::TrackNodeModelsRig {
protected:
    // A track holding every marker (the first in lower case) and a road node.
    void Build() {
        std::vector<Child> children;
        // Child i is marker i, which lets Node(i) name the expected node. The road follows at
        // index kNodes and the repeated name at kNodes + 1.
        for (u32 i = 0; i < TrackCheckpointUI::kNodes; ++i) {
            std::string name = m_ui.m_nodeNames[i];
            if (i == 0)
                for (char& c : name) c = char(tolower(c));
            children.push_back({name, {}});
        }
        children.push_back({"road_s1", {}});
        children.push_back({"TRACK_UPGRADE_GIFT_S1", {}});  // a second node of one name
        Describe("track.mdl", children);
        m_group = NewGroup({LoadOne("track.mdl")}, 0, true, m_ui.Initializer());
    }
    gx::NodeId Node(u32 i) const { return ChildOf(*m_group, 0, i); }
    // The names of the markers shown.
    std::vector<std::string> Shown() const {
        std::vector<std::string> out;
        // An id of 0 means the marker was not found, so it is skipped before being used as a node.
        for (u32 i = 0; i < TrackCheckpointUI::kNodes; ++i)
            if (m_ui.m_nodeIds[i] && NodeShown(*m_group, gx::NodeId(m_ui.m_nodeIds[i])))
                out.push_back(m_ui.m_nodeNames[i]);
        return out;
    }

    TrackCheckpointUI m_ui;
    gx::ModelGroup* m_group = nullptr;
};

TEST(TrackCheckpointUi, NamesRunByKindThenSector) {
    // The index is kind x 4 + sector, both from 0: 13 = 3 x 4 + 1 is the fourth kind, STEAL, in
    // S2, and 31 = 7 x 4 + 3 is STAGE3 in S4.
    const TrackCheckpointUI ui;
    EXPECT_STREQ(ui.m_nodeNames[0], "TRACK_UPGRADE_UPGRADED_S1");
    EXPECT_STREQ(ui.m_nodeNames[3], "TRACK_UPGRADE_UPGRADED_S4");
    EXPECT_STREQ(ui.m_nodeNames[4], "TRACK_UPGRADE_GIFT_S1");
    EXPECT_STREQ(ui.m_nodeNames[10], "TRACK_UPGRADE_GIVE_S3");
    EXPECT_STREQ(ui.m_nodeNames[13], "TRACK_UPGRADE_STEAL_S2");
    EXPECT_STREQ(ui.m_nodeNames[19], "TRACK_UPGRADE_TAKE_S4");
    EXPECT_STREQ(ui.m_nodeNames[20], "TRACK_UPGRADE_STAGE1_S1");
    EXPECT_STREQ(ui.m_nodeNames[31], "TRACK_UPGRADE_STAGE3_S4");
    EXPECT_EQ(ui.m_reserved, 0u);
    for (u32 id : ui.m_nodeIds) EXPECT_EQ(id, 0u);
}

TEST_F(TrackCheckpointUiTest, InitializerFindsEveryMarkerIgnoringCaseAndClaimsNone) {
    Build();
    // Index 4 is left out because its name occurs twice; it is checked on its own below.
    for (u32 i = 1; i < TrackCheckpointUI::kNodes; ++i)
        if (i != 4) {
            EXPECT_EQ(m_ui.m_nodeIds[i], Node(i).Value()) << i;
        }
    EXPECT_EQ(m_ui.m_nodeIds[0], Node(0).Value()) << "lower case";
    // The later node of a repeated name wins; nothing is hidden at load.
    EXPECT_EQ(m_ui.m_nodeIds[4], Node(TrackCheckpointUI::kNodes + 1).Value());
    for (u32 i = 0; i < TrackCheckpointUI::kNodes + 2; ++i) EXPECT_TRUE(NodeShown(*m_group, Node(i))) << i;
}

TEST_F(TrackCheckpointUiTest, StageLevelsShowTheFirstUpgradedSlotsMarkers) {
    Build();
    using Names = std::vector<std::string>;
    const struct {
        const char* what;
        u32 sector;
        // One level per slot, in the order gift, give, steal, take. The slot picks the kind of
        // marker and its level the STAGE marker; sector 2 here is S3 in the names.
        u32 levels[4];
        Names shown;
    } cases[] = {
        {"nothing upgraded", 0, {0, 0, 0, 0}, {}},
        {"third sector, give at stage 2", 2, {0, 2, 0, 0},
         {"TRACK_UPGRADE_UPGRADED_S3", "TRACK_UPGRADE_GIVE_S3", "TRACK_UPGRADE_STAGE2_S3"}},
        {"only the first upgraded slot counts", 0, {1, 3, 0, 0},
         {"TRACK_UPGRADE_UPGRADED_S1", "TRACK_UPGRADE_GIFT_S1", "TRACK_UPGRADE_STAGE1_S1"}},
        {"take at stage 3", 3, {0, 0, 0, 3},
         {"TRACK_UPGRADE_UPGRADED_S4", "TRACK_UPGRADE_TAKE_S4", "TRACK_UPGRADE_STAGE3_S4"}},
        {"a level past the stages shows the other two", 1, {0, 0, 4, 0},
         {"TRACK_UPGRADE_UPGRADED_S2", "TRACK_UPGRADE_STEAL_S2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record leaves the other sectors at zero. The group is shared by all cases, so
        // UpdateScene must also hide the markers that the previous case showed.
        SectorData sectors;
        for (u32 j = 0; j < 4; ++j) sectors.stages[c.sector][j] = c.levels[j];
        m_ui.UpdateScene(*m_group, sectors);
        EXPECT_EQ(Shown(), c.shown);
    }
    // The road is never touched.
    EXPECT_TRUE(NodeShown(*m_group, Node(TrackCheckpointUI::kNodes)));
}

// Upgrades bought through the sector system reach the markers through the
// frame's sector record.
TEST_F(TrackCheckpointUiTest, MarkersFollowTheSectorSystemsUpgrades) {
    Build();
    SectorUpgradeSystem sectors(GetScope(), 4);
    const SectorUpgradeComponentId row = sectors.Allocate();
    sectors.m_bestSectorTimes[2].ownerSectorComponent = row;
    // The sector data is fetched anew on each call, so an upgrade made in between is seen.
    auto shownAfter = [&]() {
        m_ui.UpdateScene(*m_group, *sectors.GetSectorData(GetScope()));
        return Shown();
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(shownAfter(), Names{});
    // Two upgrades of slot 1 in sector 2 add up to stage 2 of GIVE in S3.
    sectors.Upgrade(row, 2, 1);
    sectors.Upgrade(row, 2, 1);
    EXPECT_EQ(shownAfter(), (Names{"TRACK_UPGRADE_UPGRADED_S3", "TRACK_UPGRADE_GIVE_S3", "TRACK_UPGRADE_STAGE2_S3"}));
    // A single downgrade clears the sector, although the slot stood at stage 2.
    sectors.Downgrade(row, 2);
    EXPECT_EQ(shownAfter(), Names{});
    // Slot 3 shows only because slot 1 is back at zero; the lower slot would win otherwise.
    sectors.Upgrade(row, 2, 3);
    EXPECT_EQ(shownAfter(), (Names{"TRACK_UPGRADE_UPGRADED_S3", "TRACK_UPGRADE_TAKE_S3", "TRACK_UPGRADE_STAGE1_S3"}));
}

TEST_F(TrackCheckpointUiTest, ATrackWithoutMarkersIsLeftAlone) {
    // The bare prefix TRACK_UPGRADE is no marker: a name has to match whole.
    Describe("plain.mdl", {{"road_s1", {}}, {"TRACK_UPGRADE", {}}});
    m_group = NewGroup({LoadOne("plain.mdl")}, 0, true, m_ui.Initializer());
    for (u32 id : m_ui.m_nodeIds) EXPECT_EQ(id, 0u);
    SectorData sectors;
    // The sector does have an upgrade, so UpdateScene has markers to show but only ids of 0 to
    // work with, and must leave both nodes as they are.
    sectors.stages[0][0] = 2;
    m_ui.UpdateScene(*m_group, sectors);
    EXPECT_TRUE(NodeShown(*m_group, Node(0)));
    EXPECT_TRUE(NodeShown(*m_group, Node(1)));
}

}  // namespace
}  // namespace tavik
