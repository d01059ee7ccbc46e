// The upgrade pads of a track model built by the content tool: which nodes
// the initializer files under which kind and sector, which it hides at load,
// and what the sector values show and hide afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/track/track_node_models.h"
#include "gameplay/sector_upgrade_system.h"
#include "support/harness.h"
#include "render/track_sector_pads.h"

namespace tavik {
namespace {

constexpr u32 kPadNoList = ~0u;

struct SectorPadNode {
    std::string name;
    u32 list;  // kind x 4 + sector; kPadNoList: not filed
    bool pad;  // hidden at load while pads are inactive
};

const std::vector<SectorPadNode>& SectorPadNodes() {
    static const std::vector<SectorPadNode> nodes = {
        {"upgrade_pad_s2_discharge_01", 1 * 4 + 1, true},
        {"upgrade_pad_s1_charge_discharge", 0, true},  // charge is tried first
        {"track_upgrade_pad_s3_plasma", 2 * 4 + 2, true},  // found anywhere in the name
        {"upgrade_pad_s4_plasma", 2 * 4 + 3, true},
        {"Upgrade_Pad_S1_Charge", kPadNoList, false},  // case counts
        {"road_s2_track_top", kPadNoList, false},
        {"phys_upgrade_pad_s3_2", kPadNoList, false},  // the physics pad, not a visible one
        {"upgrade_pad_s12_charge", kPadNoList, false},
        {"upgrade_pad_s5_charge", kPadNoList, true},
        {"upgrade_pad_s0_plasma", kPadNoList, true},
        {"upgrade_pad_s4_plasma_02", 2 * 4 + 3, true},
    };
    return nodes;
}

class TrackSectorPadsTest : public test::TrackNodeModelsRig {
protected:
    // The reports of the build are kept in m_buildReports.
    gx::ModelGroup& Build(bool active) {
        test::ExpectAssertions expect;
        m_pads = GetScope().New<TrackSectorPads>(nullptr, active);
        std::vector<Child> children;
        for (const SectorPadNode& n : SectorPadNodes()) children.push_back({n.name, {}});
        Describe("track.mdl", children);
        m_group = NewGroup({LoadOne("track.mdl")}, 0, true, m_pads->NodeInitializer());
        m_buildReports = expect.Expressions();
        return *m_group;
    }
    gx::NodeId Node(u32 i) const { return ChildOf(*m_group, 0, i); }
    // 1 per fixture node shown.
    std::string ShownText() const {
        std::string out;
        for (u32 i = 0; i < SectorPadNodes().size(); ++i) out += NodeShown(*m_group, Node(i)) ? '1' : '0';
        return out;
    }

    TrackSectorPads* m_pads = nullptr;
    gx::ModelGroup* m_group = nullptr;
    std::vector<std::string> m_buildReports;
};

TEST_F(TrackSectorPadsTest, PadNodesAreFiledByKindAndSectorInSceneOrder) {
    Build(true);
    std::vector<gx::NodeId> expected[12];
    for (u32 i = 0; i < SectorPadNodes().size(); ++i)
        if (SectorPadNodes()[i].list != kPadNoList) expected[SectorPadNodes()[i].list].push_back(Node(i));
    for (u32 l = 0; l < 12; ++l) {
        std::vector<gx::NodeId> filed(m_pads->m_padNodes[l].begin(), m_pads->m_padNodes[l].end());
        EXPECT_EQ(filed, expected[l]) << "list " << l;
    }
    // Sector digits outside 1..4 are reported and go nowhere.
    EXPECT_EQ(m_buildReports, (std::vector<std::string>{"4 >= sector", "1 <= sector"}));
    EXPECT_EQ(ShownText(), std::string(SectorPadNodes().size(), '1')) << "active pads load visible";
}

// The model format keeps names to 255 bytes; a longer one from elsewhere
// is not searched at all.
TEST(TrackSectorPadNames, NamesPastTheLengthLimitAreNotSearched) {
    const std::string pad = "upgrade_pad_s1_charge";
    u32 kind = 9, sector = 9;
    const std::string longest = std::string(TrackSectorPads::kMaxNameLength - pad.size(), 'x') + pad;
    EXPECT_TRUE(TrackSectorPads::ClassifyPadName(longest.c_str(), kind, sector));
    EXPECT_EQ(kind, 0u);
    EXPECT_EQ(sector, 1u);
    test::LogCapture log;
    const std::string tooLong = "x" + longest;
    EXPECT_FALSE(TrackSectorPads::ClassifyPadName(tooLong.c_str(), kind, sector));
    EXPECT_TRUE(log.Has("not matched"));
}

TEST_F(TrackSectorPadsTest, InactivePadsLoadHiddenAndStayHidden) {
    Build(false);
    std::string pads;
    for (const SectorPadNode& n : SectorPadNodes()) pads += n.pad ? '0' : '1';
    EXPECT_EQ(ShownText(), pads);
    SectorData all;
    for (auto& row : all.stages)
        for (u32& v : row) v = 3;
    m_pads->UpdateScene(*m_group, all);
    EXPECT_EQ(ShownText(), pads);
}

TEST_F(TrackSectorPadsTest, EachSectorValueDrivesOnlyItsOwnKindsPads) {
    Build(true);
    for (u32 s = 0; s < 4; ++s) {
        for (u32 k = 0; k < 4; ++k) {
            SCOPED_TRACE(testing::Message() << "sector " << s << " value " << k);
            SectorData d;
            d.stages[s][k] = 2;
            m_pads->UpdateScene(*m_group, d);
            for (u32 i = 0; i < SectorPadNodes().size(); ++i) {
                const u32 list = SectorPadNodes()[i].list;
                // The fourth value of a sector is not a pad's.
                const bool shown = list == kPadNoList || (k < 3 && list == k * 4 + s);
                EXPECT_EQ(NodeShown(*m_group, Node(i)), shown) << SectorPadNodes()[i].name.substr(0, 40);
            }
        }
    }
}

TEST_F(TrackSectorPadsTest, APlasmaValueOfZeroHidesThatSectorsPlasmaPadsUntilItRises) {
    Build(true);
    SectorData d;
    for (auto& row : d.stages)
        for (u32& v : row) v = 1;
    d.stages[3][2] = 0;
    m_pads->UpdateScene(*m_group, d);
    EXPECT_FALSE(NodeShown(*m_group, Node(3)));
    EXPECT_FALSE(NodeShown(*m_group, Node(10)));
    EXPECT_TRUE(NodeShown(*m_group, Node(2))) << "another sector's plasma pad";
    d.stages[3][2] = 1;
    m_pads->UpdateScene(*m_group, d);
    EXPECT_TRUE(NodeShown(*m_group, Node(3)));
    EXPECT_TRUE(NodeShown(*m_group, Node(10)));
}

}  // namespace
}  // namespace tavik
