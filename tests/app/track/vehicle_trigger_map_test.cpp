// The lane graph's queries over a small hand-built network: eight lanes
// around one intersection, box trigger geometry, routes and right of way.
#include <cmath>
#include <vector>

#include "app/track/road_network_fixture.h"
#include "support/harness.h"
#include "support/imgui_headless.h"

namespace tavik {
namespace {

using test::ExpectAssertions;
using test::LogCapture;

// Exercises lane lookups, box geometry, intersection paths, right of way, routes and the lane link
// widget on a network built by hand. Build adds the lanes in a fixed order, links them and gives
// the crossing its three paths; tests then query through Map(). Several tests edit lane records,
// m_paths or m_next after Build and expect the next query to follow the change. Ids count from 1,
// with 0 as no lane, while Index() counts from 0, so log texts with "#4" and "laneIndex 3" mean
// the same lane.
constexpr float kQuarterTurn = 1.5707964f;

// Eight lanes: south-in (1) and west-in (2) enter the crossing (3); paths
// lead 1 -> north-out (4) and 2 -> east-out (5); 4 goes on to north-far (6),
// 5 to east-far (7), which loops back through the connector (8) to 1. A
// third path, 8 -> 4, exists only for right of way: no link enters the
// crossing from 8.
class LaneGraphTest : public test::RoadNetworkTest {
protected:
    // The order of the AddLane calls fixes the ids 1 to 8 that expected log texts such as
    // "crossing(#3)" rely on, so a further lane belongs at the end.
    void Build() {
        south = AddLane("south-in", {0, 0, -15});
        west = AddLane("west-in", {-15, 0, 0}, kQuarterTurn);
        crossing = AddLane("crossing", {0, 0, 0}, 0.0f, VehicleTriggerMap::Intersection);
        north = AddLane("north-out", {0, 0, 15});
        east = AddLane("east-out", {15, 0, 0}, kQuarterTurn);
        northFar = AddLane("north-far", {0, 0, 25});
        eastFar = AddLane("east-far", {25, 0, 0}, kQuarterTurn);
        connector = AddLane("connector", {25, 0, -15});
        // The crossing links on to both north and east whichever lane led into it. Only the paths
        // below tie an entry to its exit.
        for (auto [a, b] : std::vector<std::pair<RoadLaneId, RoadLaneId>>{{south, crossing},
                                                                           {west, crossing},
                                                                           {crossing, north},
                                                                           {crossing, east},
                                                                           {north, northFar},
                                                                           {east, eastFar},
                                                                           {eastFar, connector},
                                                                           {connector, south}})
            Link(a, b);
        LaneRecord(crossing).intersectionIndex = 0;
        // The mask 0b110 has bits 1 and 2 set: the first path overlaps the second and third by
        // their position in this list. Priorities are 1, 1 and 2, and the filters 0, -3 and 5
        // differ so that results can be told apart.
        m_paths = {Path(south, north, 10.0f, 1, 0b110, 0), Path(west, east, 12.0f, 1, 0, -3),
                   Path(connector, north, 14.0f, 2, 0, 5)};
        // The intersection holds a view of m_paths, not a copy. Tests may edit its elements in
        // place, but growing the vector could move the storage and leave the view dangling.
        m_intersections.push_back({{m_paths.data(), u32(m_paths.size())}});
        LaneRecord(south).superIdx = 3;
        LaneRecord(south).superSubLaneId = 2;
    }
    static VehicleTriggerMap::Path Path(RoadLaneId from, RoadLaneId to, float length, u8 priority, u64 overlaps,
                                        s8 filter) {
        VehicleTriggerMap::Path p;
        // Built from Index(), not the id: south to north is entry 0 and exit 3. A key of 0 would
        // be south to south, which no path here uses.
        p.key = (from.Index() << VehicleTriggerMap::PathEnterShift) | to.Index();
        p.length = length;
        p.priority = priority;
        p.overlapMask = overlaps;
        p.filter = filter;
        return p;
    }
    // Copies the returned view into a vector, so that routes compare with == against the expected
    // lists.
    std::vector<RoadLaneId> Route(RoadLaneId from, RoadLaneId to) {
        const ArrayView<RoadLaneId> r = Map().GetPath(m_frame, from, to);
        return std::vector<RoadLaneId>(r.begin(), r.end());
    }

    RoadLaneId south, west, crossing, north, east, northFar, eastFar, connector;
    std::vector<VehicleTriggerMap::Path> m_paths;
    LocalScope<4096> m_frame;
};

TEST(VehicleTriggerMapIds, SuperIdsPackIntoLowIndexAndHighSubLane) {
    // Sub-lane 2 in the upper 16 bits and index 3 in the lower: 2 * 65536 + 3 = 0x20003.
    EXPECT_EQ(VehicleTriggerMap::PackSuperId(3, 2), 0x20003u);
    u32 superIdx = 0, sub = 0;
    VehicleTriggerMap::UnpackSuperId(0x20003, superIdx, sub);
    EXPECT_EQ(superIdx, 3u);
    EXPECT_EQ(sub, 2u);
    ExpectAssertions expect;
    // Sub-lane 0 is reported. Lanes outside a super lane answer with a packed id of 0, as the
    // north lane does in the next fixture test.
    VehicleTriggerMap::PackSuperId(3, 0);
    EXPECT_TRUE(expect.Saw("subLaneId"));
}

TEST(VehicleTriggerMapIds, TagNamesAreTheDeveloperViewTexts) {
    EXPECT_STREQ(VehicleTriggerMap::TagName(0), "Untagged");
    EXPECT_STREQ(VehicleTriggerMap::TagName(VehicleTriggerMap::RoundaboutQueue), "Roundabout Queue");
    EXPECT_STREQ(VehicleTriggerMap::TagName(VehicleTriggerMap::GiveWaySign), "GiveWaySign");
    EXPECT_STREQ(VehicleTriggerMap::TagName(VehicleTriggerMap::Signalled), "Signalled");
}

TEST_F(LaneGraphTest, LanesInAndOutsideSuperLanes) {
    Build();
    EXPECT_EQ(Map().GetPackedSuperLaneIdFromLaneIndex(south), 0x20003u);
    EXPECT_EQ(Map().GetPackedSuperLaneIdFromLaneIndex(north), 0u);
    LogCapture log;
    // The two ids just outside the valid range of 1 to 8.
    for (RoadLaneId bad : {RoadLaneId(0), RoadLaneId(9)}) {
        SCOPED_TRACE(bad.Value());
        EXPECT_EQ(Map().GetPackedSuperLaneIdFromLaneIndex(bad), 0u);
        EXPECT_EQ(Map().GetLaneTrigger(bad), nullptr);
        ExpectAssertions expect;
        EXPECT_TRUE(Map().GetVehicles(bad).Empty());
    }
    // Three lookups for each of two bad ids, one log line apiece.
    EXPECT_EQ(log.Count("is not in the lane list"), 6);
}

TEST_F(LaneGraphTest, TriggersFindTheirFirstLane) {
    Build();
    // Belongs to the trigger list, but no lane refers to it.
    const u32 spare = AddTrigger("spare", {50, 0, 50}, {1, 1, 1});
    LaneRecord(northFar).triggerIndex = LaneRecord(north).triggerIndex;  // two lanes, one trigger
    const BoxTrigger& northTrigger = m_triggers.Triggers()[LaneRecord(north).triggerIndex];
    EXPECT_EQ(Map().GetLaneIndex(&northTrigger), north);
    EXPECT_EQ(Map().GetLaneTrigger(east), &m_triggers.Triggers()[LaneRecord(east).triggerIndex]);

    // Lookup goes by address, not by contents. A trigger outside the list gives no lane and no
    // warning, whereas the spare one, listed but without a lane, is logged.
    BoxTrigger stranger = northTrigger;  // same contents, not in the list
    LogCapture log;
    EXPECT_EQ(Map().GetLaneIndex(&stranger), RoadLaneId());
    EXPECT_EQ(log.Count("not included in this trigger-map"), 0);
    EXPECT_EQ(Map().GetLaneIndex(&m_triggers.Triggers()[spare]), RoadLaneId());
    EXPECT_EQ(log.Count("Trigger was found in the scene, but was not included in this trigger-map"), 1);
    EXPECT_TRUE(log.Has("todo"));
}

TEST_F(LaneGraphTest, BoxPointsFollowTheTriggerPose) {
    // Turned a quarter about y: local z runs along world +x, local x along -z.
    const u32 t = AddTrigger("turned", {10, 2, 5}, {1.0f, 0.75f, 3.0f}, kQuarterTurn);
    const BoxTrigger& box = m_triggers.Triggers()[t];
    const auto near = [](TVec4<float> p, TVec3<float> q) {
        return std::fabs(p.x - q.x) < 1e-4f && std::fabs(p.y - q.y) < 1e-4f && std::fabs(p.z - q.z) < 1e-4f;
    };
    // The half length 3 along local z moves x from 10 to 13 and 7. The height 1.5 is 0.5 below the
    // centre, not on the bottom face at 1.25.
    EXPECT_TRUE(near(box.GetFrontPoint(), {13.0f, 1.5f, 5.0f}));
    EXPECT_TRUE(near(box.GetBackPoint(), {7.0f, 1.5f, 5.0f}));

    struct Case {
        TVec4<float> point;
        float margin;
        bool inside;
    };
    // The sizes are half extents, so after the turn the box spans x 7 to 13, y 1.25 to 2.75 and z
    // 4 to 6. The margin widens the sides and the height alike: z = 6.2 passes with 0.5, as the
    // limit becomes 6.5, and y = 2.8 passes with 0.1, as the limit becomes 2.85.
    const Case cases[] = {
        {{12.9f, 2.0f, 5.0f, 1}, 0.0f, true},   {{13.1f, 2.0f, 5.0f, 1}, 0.0f, false},
        {{13.1f, 2.0f, 5.0f, 1}, 0.2f, true},   {{10.0f, 2.0f, 5.99f, 1}, 0.0f, true},
        {{10.0f, 2.0f, 6.01f, 1}, 0.0f, false},
        {{10.0f, 2.7f, 6.2f, 1}, 0.5f, true},   {{10.0f, 2.8f, 5.0f, 1}, 0.0f, false},
        {{10.0f, 2.8f, 5.0f, 1}, 0.1f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y << ", " << c.point.z << " m " << c.margin);
        EXPECT_EQ(box.ContainsPoint(c.point, c.margin), c.inside);
    }

    // On a face is not strictly inside (an unturned box, so the face is exact).
    const BoxTrigger& cube = m_triggers.Triggers()[AddTrigger("cube", {0, 0, 0}, {1, 1, 1})];
    EXPECT_FALSE(cube.ContainsPoint({1.0f, 0.0f, 0.0f, 1}, 0.0f));
    EXPECT_TRUE(cube.ContainsPoint({0.999f, 0.0f, 0.0f, 1}, 0.0f));
    EXPECT_TRUE(cube.ContainsPoint({1.0f, 0.0f, 0.0f, 1}, 0.001f));
}

TEST_F(LaneGraphTest, IntersectionPathsByEntryAndExit) {
    Build();
    EXPECT_EQ(Map().GetIntersectionPath(crossing, west, east).length, 12.0f);

    LogCapture log;
    // Links lead from south through the crossing to east, but no path joins them, so the result is
    // a zeroed path and the log lists each of the three valid ones.
    const VehicleTriggerMap::Path missing = Map().GetIntersectionPath(crossing, south, east);
    EXPECT_EQ(missing.key, 0u);
    EXPECT_EQ(missing.length, 0.0f);
    EXPECT_EQ(missing.priority, 0u);
    EXPECT_TRUE(log.Has("Could not find path in crossing(#3) from south-in(#1) to east-out(#5)"));
    EXPECT_EQ(log.Count("\tValid Paths: "), 3);
    EXPECT_TRUE(log.Has("\tValid Paths: connector(#8) to north-out(#4)"));

    // Not an intersection lane: reported, zero path, nothing read.
    ExpectAssertions expect;
    EXPECT_EQ(Map().GetIntersectionPath(north, south, east).length, 0.0f);
    EXPECT_EQ(Map().GetIntersectionPath(RoadLaneId(), south, east).length, 0.0f);
    EXPECT_TRUE(expect.Saw("IsTaggedAs(intersection, Intersection)"));
}

TEST_F(LaneGraphTest, RightOfWayListsOverlapsThatDoNotYield) {
    Build();
    const ArrayView<VehicleTriggerMap::TrafficFilter> list =
        Map().GetEntryLanesForOverlappingPathsWithRightOfWay(m_frame, crossing, m_paths[0].key);
    // Path 1 has the same priority: listed; path 2 a greater one: not.
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list[0].laneId, west);
    EXPECT_EQ(list[0].filter, -3);

    // An overlapping path is listed when its priority value is not above the queried path's own.
    // At 2 both others qualify (1 and 2), in the order of their mask bits; at 0 neither does.
    m_paths[0].priority = 2;
    const auto both = Map().GetEntryLanesForOverlappingPathsWithRightOfWay(m_frame, crossing, m_paths[0].key);
    ASSERT_EQ(both.Size(), 2u);
    EXPECT_EQ(both[1].filter, 5);

    m_paths[0].priority = 0;
    EXPECT_TRUE(Map().GetEntryLanesForOverlappingPathsWithRightOfWay(m_frame, crossing, m_paths[0].key).Empty());

    LogCapture log;
    EXPECT_TRUE(Map().GetEntryLanesForOverlappingPathsWithRightOfWay(m_frame, north, m_paths[0].key).Empty());
    EXPECT_TRUE(log.Has("GetEntryLanesForOverlappingPathsWithRightOfWay passed invalid laneIndex 3"));
    // 0x70007 is 458759 in decimal, the form the log prints, and matches the key of no path.
    EXPECT_TRUE(Map().GetEntryLanesForOverlappingPathsWithRightOfWay(m_frame, crossing, 0x70007).Empty());
    EXPECT_TRUE(log.Has("GetEntryLanesForOverlappingPathsWithRightOfWay passed invalid pathIndex 458759"));
}

TEST_F(LaneGraphTest, OverlapBitsPastThePathsAreSkipped) {
    Build();
    // Bit 1 names a real path, bit 40 is past the three there are. The bad bit is logged and the
    // good one still answered. The ull suffix matters, since shifting a 32-bit int by 40 is
    // undefined.
    m_paths[0].overlapMask = (1ull << 1) | (1ull << 40);
    LogCapture log;
    const auto list = Map().GetEntryLanesForOverlappingPathsWithRightOfWay(m_frame, crossing, m_paths[0].key);
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_EQ(list[0].laneId, west);
    EXPECT_TRUE(log.Has("overlaps path 40 of only 3"));
}

TEST_F(LaneGraphTest, RoutesFollowLanesAndIntersectionPaths) {
    Build();
    struct Case {
        RoadLaneId from, to;
        std::vector<RoadLaneId> route;
    };
    // A route includes both its ends, so a lane to itself is one entry. The third route passes the
    // crossing twice, so a search that visits each lane only once would not find it.
    const Case cases[] = {
        {north, northFar, {north, northFar}},
        {south, northFar, {south, crossing, north, northFar}},
        // West-in may only leave the crossing eastwards: the way north runs
        // round the loop and through the crossing again from the south.
        {west, northFar, {west, crossing, east, eastFar, connector, south, crossing, north, northFar}},
        {south, south, {south}},
        {northFar, south, {}},  // nothing leads on from north-far
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.Value() << " -> " << c.to.Value());
        EXPECT_EQ(Route(c.from, c.to), c.route);
    }
}

TEST_F(LaneGraphTest, RoutesSkipLinksToMissingLanes) {
    Build();
    // Both bad links follow the valid one to north-far that Build made, and the route through that
    // one must still be found.
    m_next[north.Index()].push_back(RoadLaneId());
    m_next[north.Index()].push_back(RoadLaneId(42));
    LogCapture log;
    EXPECT_EQ(Route(north, northFar), (std::vector<RoadLaneId>{north, northFar}));
    EXPECT_TRUE(log.Has("leads to lane #42, which is not in the lane list"));
    EXPECT_TRUE(Route(RoadLaneId(), north).empty());
}

TEST_F(LaneGraphTest, LaneLinkSelectsAndOffersFocus) {
    test::ImGuiHeadless gui;
    LaneLinkSelection selection;
    bool clicked = false;
    auto draw = [&] {
        ImGui::SetCurrentContext(&gui.Context());
        ImGui::Begin("Lanes");
        // DrawLaneLink stands left of the || so that it runs in each frame. The other way round,
        // the link would no longer be drawn once clicked is true. Accumulating keeps a click seen
        // in an earlier frame of the press.
        clicked = DrawLaneLink("north-out", RoadLaneId(4), selection) || clicked;
        ImGui::End();
    };
    gui.Frame(draw);
    // The link's id is its label hashed under the lane id 4 within the window, so it must match
    // the id DrawLaneLink builds, or the press would hit nothing.
    const ImGuiID link = ImHashStr("north-out", 0, test::ImGuiHeadless::Under(gui.Id("Lanes", {}), 4));
    gui.Press(link, draw);
    EXPECT_TRUE(clicked);
    EXPECT_EQ(selection.selected, RoadLaneId(4));
    EXPECT_EQ(selection.focusRequest, RoadLaneId());

    // The context menu of the link: its popup takes the link's id.
    char popup[32];
    test::ImGuiHeadless::PopupName(link, popup);
    gui.Frame([&] {
        ImGui::SetCurrentContext(&gui.Context());
        ImGui::Begin("Lanes");
        // Opened directly by id instead of by a right click, and before the link is drawn, so that
        // its menu can appear in this same frame.
        ImGui::OpenPopupEx(link);
        DrawLaneLink("north-out", RoadLaneId(4), selection);
        ImGui::End();
    });
    const ImGuiID focus = gui.Id(popup, {"Focus (3D View)"});
    ASSERT_NE(focus, 0u);
    // The plain draw callback is enough from here: ImGui keeps the popup open between frames while
    // DrawLaneLink goes on submitting it.
    gui.Press(focus, draw);
    EXPECT_EQ(selection.focusRequest, RoadLaneId(4));
}

}  // namespace
}  // namespace tavik
