// Queue statistics per super lane and sub lane from the traffic driver's
// queue events.
#include <gtest/gtest.h>

#include <vector>

#include "support/harness.h"
#include "tutorial/road_network_analysis.h"

namespace tavik {
namespace {

using test::LogCapture;

// Lanes 1 and 2 are sub lanes 1 and 2 of super lane 0, lane 3 is sub lane
// 1 of super lane 1; lanes 4 ("loose-a") and 5 ("loose-b") are in none;
// lane 6 claims super lane 7, which has no statistics.
class RoadStatsTest : public ::testing::Test {
protected:
    // Ids count from 1: RoadLaneId(n) is m_lanes[n - 1], and sub lane n is entry n - 1 of its
    // super lane's statistics. Super lanes count from 0, with -1 for none.
    RoadStatsTest() {
        const struct {
            const char* name;
            s32 superIdx;
            u32 sub;
        } lanes[] = {{"a1", 0, 1}, {"a2", 0, 2}, {"b1", 1, 1}, {"loose-a", -1, 0}, {"loose-b", -1, 0}, {"stray", 7, 1}};
        for (const auto& l : lanes) {
            VehicleTriggerMap::Lane lane;
            lane.name = l.name;
            lane.superIdx = l.superIdx;
            lane.superSubLaneId = l.sub;
            m_lanes.push_back(std::move(lane));
        }
        // The statistics lie in the fixture's own arrays; these entries point to them and give
        // their lengths, so tests read the results from m_subA and m_subB after a report.
        m_super = {{{m_subA, 2}}, {{m_subB, 1}}};
    }
    QueueEvent Event(u32 type, u32 forLane, u32 inLane, u32 from, u32 to, float duration) {
        QueueEvent e;
        e.type = type;
        e.queueingForLane = RoadLaneId(forLane);
        e.lane = RoadLaneId(inLane);
        e.fromPosition = from;
        e.toPosition = to;
        e.duration = duration;
        return e;
    }
    // Builds the map and the analysis anew over the same arrays, so counts add up over several
    // reports of one test, while a change made to m_lanes in between takes effect.
    void Report(const std::vector<QueueEvent>& events) {
        VehicleTriggerMap map(m_triggers, {m_lanes.data(), u32(m_lanes.size())});
        RoadNetworkAnalysis stats(map, {m_super.data(), u32(m_super.size())});
        stats.ReportQueueEvents({events.data(), u32(events.size())});
    }

    TriggerCollection m_triggers;
    std::vector<VehicleTriggerMap::Lane> m_lanes;
    RoadNetworkAnalysis::SubLaneStats m_subA[2];
    RoadNetworkAnalysis::SubLaneStats m_subB[1];
    std::vector<RoadNetworkAnalysis::SuperLaneStats> m_super;
};

TEST_F(RoadStatsTest, ALeftQueueAddsItsTimeToBothSubLanes) {
    // Lane 3 leads to m_subB[0] and lane 1 to m_subA[0]; the full 2.5 s go to both rather than
    // being shared out. The largest queue is the greater of from and to, here 1.
    Report({Event(QueueEvent::Left, 3, 1, 1, 0, 2.5f)});
    for (const auto* s : {&m_subB[0], &m_subA[0]}) {
        EXPECT_EQ(s->closedQueues, 1u);
        EXPECT_EQ(s->totalQueueTime, 2.5);
        EXPECT_EQ(s->largestQueue, 1u);
    }
    EXPECT_EQ(m_subA[1].closedQueues, 0u);

    // One sub lane for both: counted twice.
    Report({Event(QueueEvent::Left, 2, 2, 0, 0, 0.1f)});
    EXPECT_EQ(m_subA[1].closedQueues, 2u);
    // Doubling is exact in binary, so the equality holds; a literal 0.2 would not match, as 0.1f
    // is not quite 0.1.
    EXPECT_EQ(m_subA[1].totalQueueTime, 2.0 * double(0.1f));  // widened before adding
}

TEST_F(RoadStatsTest, JoinsAndMovesRaiseTheLargestQueueOnly) {
    Report({Event(QueueEvent::Joined, 1, 3, 3, 1, 9.0f), Event(QueueEvent::MovedUp, 1, 3, 2, 1, 9.0f)});
    EXPECT_EQ(m_subA[0].largestQueue, 3u);
    EXPECT_EQ(m_subB[0].largestQueue, 3u);
    EXPECT_EQ(m_subA[0].closedQueues, 0u);
    EXPECT_EQ(m_subA[0].totalQueueTime, 0.0);
    Report({Event(QueueEvent::Joined, 1, 1, 0, 0xFFFFFFFFu, 0.0f)});  // unsigned comparison
    EXPECT_EQ(m_subA[0].largestQueue, 0xFFFFFFFFu);
}

TEST_F(RoadStatsTest, LanesOutsideSuperLanesAreLoggedAndSkipped) {
    struct Case {
        const char* name;
        u32 forLane, inLane;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"both", 4, 5, {"Lane #5 (loose-b) is not part of a super lane", "Lane #4 (loose-a) is not part of a super lane"}},
        {"for-lane only", 4, 1, {"Lane #4 (loose-a) is not part of a super lane"}},
        {"in-lane only", 1, 5, {"Lane #5 (loose-b) is not part of a super lane"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        // One event that has to be skipped and, after it, one with lane 3 on both sides. Three
        // cases with two additions each give the 6 at the end.
        Report({Event(QueueEvent::Left, c.forLane, c.inLane, 4, 4, 1.0f), Event(QueueEvent::Left, 3, 3, 1, 1, 1.0f)});
        std::vector<std::string> seen;
        for (const std::string& line : log.Lines())
            if (line.find("is not part of a super lane") != std::string::npos) seen.push_back(line);
        // An ASSERT, because the loop below indexes c.lines by the lines seen.
        ASSERT_EQ(seen.size(), c.lines.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            EXPECT_NE(seen[i].find(c.lines[i]), std::string::npos) << seen[i];
            EXPECT_NE(seen[i].find("RoadNetworkAnalysis"), std::string::npos);
        }
        // Lane 1 does belong to a sub lane in two of the cases, but one loose lane voids the event
        // for both sides; otherwise its queue of 4 would show up here.
        EXPECT_EQ(m_subA[0].largestQueue, 0u);  // the skipped event changed nothing
    }
    EXPECT_EQ(m_subB[0].closedQueues, 6u);  // the other events still count (twice each)
}

TEST_F(RoadStatsTest, IndicesOutsideTheArraysAreSkipped) {
    LogCapture log;
    Report({Event(QueueEvent::Left, 6, 1, 2, 2, 1.0f)});
    EXPECT_TRUE(log.Has("Lane #6 (stray) has super lane 7, sub lane 1 outside the statistics"));
    EXPECT_EQ(m_subA[0].closedQueues, 0u);
    // Sub lane 3 would be index 2, one past the end of m_subA.
    m_lanes[0].superSubLaneId = 3;  // super lane 0 has two sub lanes
    Report({Event(QueueEvent::Left, 1, 1, 2, 2, 1.0f)});
    EXPECT_EQ(m_subA[0].closedQueues, 0u);
    EXPECT_EQ(m_subA[1].closedQueues, 0u);
}

}  // namespace
}  // namespace tavik
