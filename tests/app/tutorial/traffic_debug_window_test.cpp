// The traffic developer window in a headless GUI frame: picking from the 3D
// view, the details of the picked driver and its debug lines.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/tutorial/traffic_fixture.h"
#include "debug_draw/debug_draw.h"
#include "render/game_render_pipe_windows.h"
#include "support/imgui_headless.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/rendering/gx_debug_draw.h"
#include "vehicle/vehicle_driver_widgets.h"

namespace tavik::test {
namespace {

// Colour of one queued line; the tests tell the kinds of line apart by it.
struct TrafficLine {
    float r, g, b;
};

class TrafficDebugWindowTest : public TrafficTest {
protected:
    void SetUp() override {
        TrafficTest::SetUp();
        ai = std::make_unique<TrafficAi>(*m_vehicles, m_triggers);
        debugDraw = m_drawScope.Get().New<GxDebugDrawContext>();
        // A new window skips its items in its first frames.
        gui.Frames(2, [] {
            ImGuiLock lock;
            bool open = true;
            // ImGui knows a window by its name, so these frames only help Draw because it opens
            // the same "Traffic".
            ImGuiWindow window(lock, "Traffic", &open);
        });
    }
    // The pick is global and would reach the next test as a click. The AI refers to the fixture's
    // vehicles, so it goes before the base class takes them down.
    void TearDown() override {
        g_viewPick.Clear();
        ai.reset();
        TrafficTest::TearDown();
    }
    // One frame of the window; its text. pick: the 3D view's click, if any.
    std::string Draw(const TVec4<float>* pick, bool& result, VehicleTriggerMap* map = nullptr) {
        // Without a click the pick is cleared, or the one from the last call would count again.
        if (pick)
            g_viewPick.Set(*pick);
        else
            g_viewPick.Clear();
        // Lines pile up in the context, so those of the last frame go first and Lines() sees one
        // frame only.
        debugDraw->Clear();
        std::string text;
        gui.Frame([&] {
            ImGuiLock lock;
            bool open = true;
            ImGuiWindow window(lock, "Traffic", &open);
            // While logging is on, ImGui copies the text of the items it draws into its log
            // buffer. LogFinish empties that buffer, so the text has to be taken before it.
            ImGui::LogToBuffer();
            result = ai->DeveloperDraw(0.0f, map, LuaStackSlot(), debugDraw, window);
            text = GImGui->LogBuffer.c_str();
            ImGui::LogFinish();
        });
        return text;
    }
    std::vector<TrafficLine> Lines() const {
        std::vector<TrafficLine> out;
        // The first call has no buffer and only returns the number of vertices; the second fills a
        // vector of that size.
        std::vector<dd::DrawVertex> v(size_t(dd::queuedLineVertices(debugDraw->Handle(), true, nullptr, 0)));
        dd::queuedLineVertices(debugDraw->Handle(), true, v.data(), int(v.size()));
        // Two vertices make a line, and the colour is read from the first of them.
        for (size_t i = 0; i < v.size(); i += 2) out.push_back({v[i].line.r, v[i].line.g, v[i].line.b});
        return out;
    }
    static bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
    // Some line of text holds a, then b.
    static bool OneLine(const std::string& text, const char* a, const char* b) {
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find('\n', start);
            // The last line may have no newline. Its end is then the end of the text, and the next
            // start lies past it, which ends the loop.
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            const size_t at = line.find(a);
            // The search for b begins where a was found, so the order counts: "Signalled" before
            // "Intersection" on a line is no match.
            if (at != std::string::npos && line.find(b, at) != std::string::npos) return true;
            start = end + 1;
        }
        return false;
    }

    ImGuiHeadless gui;
    std::unique_ptr<TrafficAi> ai;
    HeapScope m_drawScope{1 << 16};
    // Lives in m_drawScope's heap, which frees it; the fixture never deletes it.
    GxDebugDrawContext* debugDraw = nullptr;
};

// Both cars are in reach of the click, at 3.5 m and 3.0 m. The nearer one is added second, so
// taking the first driver in range would pick the wrong one.
TEST_F(TrafficDebugWindowTest, AClickPicksTheNearestDriverWithinFourMetres) {
    const GameVehicleId far = AddCar({0.0f, 0.0f, 3.5f});
    const GameVehicleId near = AddCar({3.0f, 0.0f, 0.0f});
    ai->AddDriver(far, 50.0f);
    ai->AddDriver(near, 50.0f);
    bool result = false;
    const TVec4<float> origin{0.0f, 0.0f, 0.0f, 1.0f};
    std::string text = Draw(&origin, result);
    EXPECT_TRUE(result);
    EXPECT_FALSE(ai->m_vehicleState[0].selected);
    EXPECT_TRUE(ai->m_vehicleState[1].selected);
    EXPECT_TRUE(Has(text, ("Vehicle #" + std::to_string(near.Value())).c_str())) << text;
    // Without a click the selection stays.
    text = Draw(nullptr, result);
    EXPECT_TRUE(result);
    // The cars are now about 6.1 m and 8 m from the click, both beyond four metres. A click that
    // hits nobody drops the selection, unlike a frame without a click.
    const TVec4<float> away{-5.0f, 0.0f, 0.0f, 1.0f};
    text = Draw(&away, result);
    EXPECT_FALSE(result);
    EXPECT_FALSE(ai->m_vehicleState[1].selected);
    EXPECT_FALSE(Has(text, "Vehicle #")) << text;
    EXPECT_TRUE(Lines().empty());
}

TEST_F(TrafficDebugWindowTest, DetailsShowTheDriversStateAndLinesByKind) {
    const GameVehicleId car = AddCar({0.0f, 0.0f, 0.0f});
    TrafficAiState& state = ai->AddDriver(car, 50.0f);
    // No thought has this number, so the window must print "?" instead of reading past its names.
    state.thought = 99;
    state.steerTarget = {0.0f, 0.0f, 10.0f, 1.0f};
    // No lane is given for the queue and Draw passes no map, hence the "(?)" behind the position
    // and plain numbers such as #3 for the look-ahead lanes.
    state.queuePosition = 2;
    state.queueDuration = 4.0f;
    TrafficAiState::Avoid a;
    a.kind = TrafficAiState::Behind;
    a.position = {1.0f, 0.0f, -5.0f};
    a.distance = 5.0f;
    state.avoids.push_back(a);
    // push_back took a copy, so the first entry stays Behind.
    a.kind = 17;  // shows as InFront
    state.avoids.push_back(a);
    state.numLookAhead = 2;
    state.lookAhead[0].position = {0.0f, 0.0f, 5.0f, 1.0f};
    state.lookAhead[1].position = {0.0f, 0.0f, 9.0f, 1.0f};
    state.lookAhead[0].lane = RoadLaneId(3);
    state.lookAhead[0].nextLane = RoadLaneId(4);
    bool result = false;
    const TVec4<float> origin{0.0f, 0.0f, 0.0f, 1.0f};
    std::string text = Draw(&origin, result);
    ASSERT_TRUE(result);
    for (const char* line : {"Thought: ?", "Speed Limit 50.0kmh", "Waypoint Location [0.00,0.00,10.00]m",
                             "Queue position: 2 (?)", "Queue duration: 4 s", "Avoidance:", "Behind", "InFront",
                             "#3", "->", "#4", "Waypoints:", "Touching:"})
        EXPECT_TRUE(Has(text, line)) << line << "\n" << text;
    EXPECT_FALSE(Has(text, "Indicator:")) << "no driver widgets";

    const std::vector<TrafficLine> lines = Lines();
    ASSERT_EQ(lines.size(), 5u);  // steering, two avoidances, two look-ahead segments
    // In drawing order: red to the steering target, purple for Behind, blue for InFront, then
    // green for both look-ahead segments. The unknown kind 17 is blue as well, matching its label.
    const float want[][3] = {{1, 0, 0}, {0.5f, 0, 0.5f}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_FLOAT_EQ(lines[i].r, want[i][0]) << i;
        EXPECT_FLOAT_EQ(lines[i].g, want[i][1]) << i;
        EXPECT_FLOAT_EQ(lines[i].b, want[i][2]) << i;
    }
}

TEST_F(TrafficDebugWindowTest, WidgetsTagsAndTouchedLanesByName) {
    const RoadLaneId lane = AddLongLane("crossing", {0.0f, 0.0f, 0.0f}, 10.0f, 0.0f,
                                        VehicleTriggerMap::Intersection | VehicleTriggerMap::Signalled);
    const GameVehicleId car = AddCar({0.0f, 0.0f, 0.0f});
    VehicleDriverWidgets widgets;
    // Negative shows as Right.
    widgets.indicator = -1;
    widgets.tags.list.push_back({2.5f, tag_rage});
    // A tag without a known name is printed as its hash in eight hex digits.
    widgets.tags.list.push_back({1.0f, 0x1234u});
    Vehicle(car).m_driverWidgets = &widgets;
    TrafficAiState& state = ai->AddDriver(car, 50.0f);
    state.queuePosition = 1;
    state.queueingForLane = lane;
    // The touch is made before Map() is called, and the widget's list has to show both the lane's
    // tags and the touching parts.
    Touch(car, lane, VehicleTriggerMap::Body | VehicleTriggerMap::W2);
    VehicleTriggerMap& map = Map();
    bool result = false;
    const TVec4<float> origin{0.0f, 0.0f, 0.0f, 1.0f};
    // Given the map, the window can name the lane: the queue line reads "(crossing)" where the
    // test above got "(?)".
    const std::string text = Draw(&origin, result, &map);
    // The widgets are a local of this test, so the vehicle must let go of them before it ends.
    Vehicle(car).m_driverWidgets = nullptr;
    for (const char* line : {"Indicator: Right", "2.50 s", "rage", "0x00001234", "Queue position: 1 (crossing)"})
        EXPECT_TRUE(Has(text, line)) << line << "\n" << text;
    // Flags that belong together share one line, so finding each word somewhere in the text would
    // not be enough.
    EXPECT_TRUE(OneLine(text, "Intersection", "Signalled")) << text;
    EXPECT_TRUE(OneLine(text, "Body", "W2")) << text;
}

}  // namespace
}  // namespace tavik::test
