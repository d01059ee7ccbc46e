// A vehicle's developer window on a headless GUI over a real physics
// vehicle: its panel, the contact ring, the smoothed impulses, the debug
// lines it records, the configuration editor and the tuning window's
// telemetry switch.
#include "vehicle/game_vehicle_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/vehicle/vd_vehicle_fixture.h"
#include "config/startup_options.h"
#include "debug_draw/debug_draw.h"
#include "vehicle/vehicle_config_lua.h"
#include "gameplay/gameplay_data.h"
#include "lua/lua_support.h"
#include "support/harness.h"
#include "support/imgui_headless.h"
#include "tavik/imgui/imgui_lock.h"
#include "tavik/imgui/imgui_property_grid.h"
#include "tavik/rendering/gx_debug_draw.h"
#include "vehicle/game_vehicle.h"
#include "vehicle/vehicle_physics_config.h"

namespace tavik::test {
namespace {

// Tallies one frame's recorded lines by exact colour and by depth mode. The window draws wheel
// circles and the aerodynamic box in the same green, so only the depth flag tells greenFlat from
// greenDepth.
struct Lines {
    size_t total = 0;
    size_t red = 0;         // wings
    size_t greenFlat = 0;   // wheel circles
    size_t greenDepth = 0;  // the aerodynamic box
    size_t cyan = 0;        // contact cones
};

// Joins three separately made pieces: a one-row vehicle system, the base fixture's physics vehicle
// and a developer window on that row. Tests set switches on the row or values on the physics
// vehicle, call Frame, then read the window's members, the logged text or the recorded lines.
// Nothing here steps the physics, so contacts and impulses stay exactly as a test wrote them.
class GameVehicleWindowTest : public VdVehicleTest {
protected:
    void SetUp() override {
        VdVehicleTest::SetUp();
        RegisterPhysicsLuaTypes(m_lua.L);
        m_system = m_scope.Get().New<GameVehicleSystem>(m_scope.Get(), 1, nullptr, nullptr, false);
        m_system->CreateVehicle(m_scope.Get());
        row = m_system->Find(GameVehicleId::FromIndex(0));
        physics = Vehicle();
        // The row starts without this physics vehicle, so its pointer, body and configuration are
        // set by hand. Copying the configuration makes the row and the physics vehicle agree at
        // the start.
        row->m_physicsVehicle = physics;
        row->m_body = physics->actor;
        row->m_vehicleConfig = physics->GetConfig();
        window = m_scope.Get().New<ImGuiGameVehicleWindow>("GameVehicle-test", *row);
        row->m_devWindow = window;
        window->SetOpen(true);
        debugDraw = m_scope.Get().New<GxDebugDrawContext>();
    }
    void TearDown() override {
        // Tuning and startup options are process-wide. A test may have left the tuning pointing at
        // this fixture's row, so both are reset before the base fixture is torn down and later
        // tests start from defaults.
        GetVehicleTuning() = VehicleTuning();
        GetStartupOptions().tuning = false;
        VdVehicleTest::TearDown();
    }

    // One GUI frame with the window drawn; the panel's text when log is set
    // (the window's end hands the logged text to the clipboard).
    void Frame(float dt, std::string* log = nullptr) {
        // Clearing first makes Recorded() count this frame alone; otherwise lines would add up
        // over repeated calls.
        debugDraw->Clear();
        gui.Frame([&] {
            ImGuiLock lock;
            if (log) ImGui::LogToClipboard();
            window->Draw(debugDraw, &lock, dt);
            if (log) *log = ImGui::GetClipboardText();
        });
    }
    void TouchAll() {
        // One bit per wheel: 0xF marks wheels 0 to 3 as touching. A contact counts only with both
        // its bit and a material, which tests take away separately.
        physics->contactMask = 0xF;
        for (u32 i = 0; i < 4; ++i) {
            physics->wheelContacts[i].material = m_road;
            physics->wheelContacts[i].wheelIdx = i;
            // The x coordinate equals the wheel index, so a ring entry can be traced back to the
            // wheel that wrote it.
            physics->wheelContacts[i].bottom = {float(i), 0.0f, 0.0f, 1.0f};
        }
    }
    // Reads the queue without changing it, once for the depth-tested lines and once for the
    // others, and sorts each line by its colour.
    Lines Recorded() const {
        Lines l;
        for (bool depth : {true, false}) {
            // The call with a null buffer only returns the vertex count; the second call fills a
            // vector of that size.
            std::vector<dd::DrawVertex> v(size_t(dd::queuedLineVertices(debugDraw->Handle(), depth, nullptr, 0)));
            dd::queuedLineVertices(debugDraw->Handle(), depth, v.data(), int(v.size()));
            // Two vertices make one line, so the step of 2 visits each line once and takes its
            // colour from the first end.
            for (size_t i = 0; i < v.size(); i += 2) {
                const auto& c = v[i].line;
                ++l.total;
                if (c.r == 1 && c.g == 0 && c.b == 0 && depth) ++l.red;
                if (c.r == 0 && c.g == 1 && c.b == 0) ++(depth ? l.greenDepth : l.greenFlat);
                if (c.r == 0 && c.g == 1 && c.b == 1) ++l.cyan;
            }
        }
        return l;
    }
    // Changes the physics vehicle's configuration only; the row's own copy keeps its old drone
    // value.
    void SetDrone(bool on) {
        VehicleConfig c = physics->GetConfig();
        c.drone = on;
        physics->Configure(c);
    }

    // Declaration order matters: the handler points at m_errors and the Lua state at the handler,
    // so each must be built before its user and destroyed after it.
    ErrorAnswers m_errors;
    LuaErrorHandler m_handler{&m_errors, &ErrorAnswers::OnError};
    LuaState m_lua{nullptr, &m_handler};
    GameVehicleSystem* m_system = nullptr;
    GameVehicle* row = nullptr;
    VdVehicle* physics = nullptr;
    ImGuiGameVehicleWindow* window = nullptr;
    DebugDrawContext* debugDraw = nullptr;
    ImGuiHeadless gui{1280, 8000};  // tall enough that nothing of the window is clipped
};

TEST_F(GameVehicleWindowTest, FlagsCategoryAndMinimalGui) {
    EXPECT_STREQ(window->GetCategory(0), "Game");
    EXPECT_STREQ(window->GetCategory(1), "Vehicle");
    EXPECT_EQ(window->GetCategory(2), nullptr);
    row->m_activeVisual = true;
    EXPECT_EQ(window->GetWindowFlags(), 1 << 20);
    row->m_activeVisual = false;
    EXPECT_EQ(window->GetWindowFlags(), 0);
    EXPECT_FALSE(window->ShowInMinimalGui());
    // Making this row the tuned vehicle is all it takes to turn the answer from false to true.
    GetVehicleTuning().vehicle = row;
    EXPECT_TRUE(window->ShowInMinimalGui());
    EXPECT_EQ(window->m_forceScale, 0.1f);
    EXPECT_EQ(window->m_torqueScale, 0.1f);
    EXPECT_EQ(window->m_smoothing, 100.0f);
    EXPECT_EQ(window->m_historyIndex, 0u);
}

// The gameplay's developer pass draws every vehicle's window and drawing.
TEST_F(GameVehicleWindowTest, TheGameplaysDeveloperPassDrawsTheVehicle) {
    TouchAll();
    row->m_drawCollision = true;
    GameplayData gameplay;
    gameplay.m_vehicles = m_system;
    bool shown = false;
    gui.Frame([&] {
        ImGuiLock lock;
        // The time step must be above zero here, because the ring is not written when no time
        // passes. Four touching wheels then move the index from 0 to 4.
        gameplay.DrawDeveloperViews(debugDraw, &lock, 1.0f / 60);
        const ::ImGuiWindow* w = ImGui::FindWindowByName("GameVehicle-test");
        // Active is read inside the frame, right after the pass that should have drawn the window.
        shown = w && w->Active;
    });
    EXPECT_TRUE(shown);
    EXPECT_GT(Recorded().total, 0u);
    EXPECT_EQ(window->m_historyIndex, 4u) << "the frame's time step reached the contact ring";
    gameplay.m_vehicles = nullptr;
}

TEST_F(GameVehicleWindowTest, WithoutSwitchesOrTimeNothingIsRecorded) {
    TouchAll();
    struct Case {
        const char* name;
        bool hide, aero, collision, wheels, forces;
        float dt;
        size_t recorded;  // ring entries written
        bool drawn;
    };
    // Recording needs a draw switch and a time step above zero. Hiding the visuals is no draw
    // switch, so alone it records nothing. With time step 0 the switches still draw, but the ring
    // stays untouched.
    const Case cases[] = {
        {"all off", false, false, false, false, false, 1.0f / 60, 0, false},
        {"hide visuals alone", true, false, false, false, false, 1.0f / 60, 0, false},
        {"time step 0", false, true, true, true, true, 0.0f, 0, true},
        {"one switch", false, false, false, false, true, 1.0f / 60, 4, true},
    };
    for (const Case& c : cases) {
        window->m_historyIndex = 0;
        // Old entries would be drawn again by the next case, so the ring's contents are wiped
        // along with its index.
        for (WheelContact& h : window->m_contactHistory) h = WheelContact();
        row->m_hideVisuals = c.hide;
        row->m_drawAero = c.aero;
        row->m_drawCollision = c.collision;
        row->m_drawWheels = c.wheels;
        row->m_drawForces = c.forces;
        Frame(c.dt);
        EXPECT_EQ(window->m_historyIndex, c.recorded) << c.name;
        EXPECT_EQ(Recorded().total > 0, c.drawn) << c.name;
    }
    // No debug-draw context (the tuning window's call): nothing recorded.
    row->m_drawForces = true;
    window->m_historyIndex = 0;
    gui.Frame([&] {
        ImGuiLock lock;
        window->Draw(nullptr, &lock, 1.0f / 60);
    });
    EXPECT_EQ(window->m_historyIndex, 0u);
}

TEST_F(GameVehicleWindowTest, FourWheelsFillTheRingInSixteenFramesThenWrap) {
    TouchAll();
    // 0xB is binary 1011, so the bit of wheel 2 is clear. With the material of wheel 3 gone as
    // well, only wheels 0 and 1 are recorded and the index stops at 2.
    physics->contactMask = 0xB;                    // wheel 2 is in the air
    physics->wheelContacts[3].material = nullptr;  // and 3 lost its material
    row->m_drawCollision = true;
    Frame(1.0f / 60);
    EXPECT_EQ(window->m_historyIndex, 2u);
    EXPECT_EQ(window->m_contactHistory[0].wheelIdx, 0u);
    EXPECT_EQ(window->m_contactHistory[1].wheelIdx, 1u);
    EXPECT_EQ(window->m_contactRadii[0], physics->GetWheelSize(0).y);
    // A collision circle of 5 lines per recorded entry, over the body's shapes.
    const size_t twoEntries = Recorded().total;

    TouchAll();
    // Starting again at 0 lets 16 frames of 4 contacts write all 64 entries exactly once, which
    // brings the index back to 0.
    window->m_historyIndex = 0;
    for (int frame = 0; frame < 16; ++frame) Frame(1.0f / 60);
    EXPECT_EQ(window->m_historyIndex, 0u);
    for (const WheelContact& c : window->m_contactHistory) EXPECT_NE(c.material, nullptr);
    // The lines of the body's shapes are in both totals and cancel out. The full ring holds 64
    // entries against 2 before, so 62 more circles of 5 lines make 310 extra lines.
    EXPECT_EQ(Recorded().total, twoEntries + 62 * 5);

    physics->wheelContacts[0].bottom = {9.0f, 9.0f, 9.0f, 1.0f};
    // The 17th frame overwrites entries 0 to 3. Entry 4 still holds wheel 0 from the second frame,
    // with x = 0, which shows that the write went no further.
    Frame(1.0f / 60);
    EXPECT_EQ(window->m_contactHistory[0].bottom.x, 9.0f) << "the 65th contact overwrites entry 0";
    EXPECT_EQ(window->m_contactHistory[4].bottom.x, 0.0f);
    EXPECT_EQ(window->m_historyIndex, 4u);
}

TEST_F(GameVehicleWindowTest, SmoothingFollowsTheLastImpulse) {
    row->m_drawForces = true;
    physics->lastLinearImpulse[0] = 100.0f;
    physics->lastAngularImpulse[1] = -50.0f;
    // The smoothing value divides the step towards the last impulse: with 1 the smoothed value
    // reaches the target in a single frame, upwards or downwards.
    window->m_smoothing = 1.0f;
    Frame(1.0f / 60);
    EXPECT_FLOAT_EQ(window->m_smoothedImpulse.x, 100.0f);
    EXPECT_FLOAT_EQ(window->m_smoothedAngularImpulse.y, -50.0f);
    physics->lastLinearImpulse[0] = 40.0f;
    Frame(1.0f / 60);
    EXPECT_FLOAT_EQ(window->m_smoothedImpulse.x, 40.0f);

    window->m_smoothedImpulse = {};
    // With 100 each frame covers a hundredth of the remaining distance: 0 + (100 - 0) / 100 = 1,
    // then 1 + (100 - 1) / 100 = 1.99.
    window->m_smoothing = 100.0f;
    physics->lastLinearImpulse[0] = 100.0f;
    Frame(1.0f / 60);
    EXPECT_FLOAT_EQ(window->m_smoothedImpulse.x, 1.0f);
    Frame(1.0f / 60);
    EXPECT_FLOAT_EQ(window->m_smoothedImpulse.x, 1.99f);
    EXPECT_EQ(window->m_smoothedImpulse.w, 0.0f);
    // Off: the values stay.
    row->m_drawForces = false;
    // Another switch keeps the window drawing, so the unchanged value is due to the forces being
    // off and not to an idle frame.
    row->m_drawAero = true;
    Frame(1.0f / 60);
    EXPECT_FLOAT_EQ(window->m_smoothedImpulse.x, 1.99f);
}

TEST_F(GameVehicleWindowTest, DronesDrawNoWingsOrWheelsButTheirConesAndBox) {
    row->m_drawAero = true;
    row->m_drawWheels = true;
    VehicleWing wing;
    wing.position = {0, 1, 0};
    wing.span = 1.0f;
    wing.normal = {0, 1, 0};
    wing.chord = 0.5f;
    wing.chordDirection = {0, 0, 1};
    row->m_wings.push_back(wing);
    // The contacts cover the cases for cones: contact 0 has a real ray and gives two, contact 2
    // gives one, and contacts 1 and 3 name wheels outside 0 to 3 and give none.
    WheelContact contacts[4];
    contacts[0].wheelIdx = 0;
    contacts[0].rayStart = {0, 1, 0};
    contacts[0].bottomPoint = {0, 0, 0};
    contacts[1].wheelIdx = 7;  // no such wheel: no cones
    contacts[2].wheelIdx = 2;  // a ray of length 0: only the cone from the wheel top
    contacts[2].rayStart = contacts[2].bottomPoint = {1, 0, 0};
    contacts[3].wheelIdx = 4;
    row->m_physicsResult.contacts = {contacts, 4};
    struct Case {
        bool drone;
        size_t red, greenFlat;
    };
    // One wing gives 4 red lines, and the four wheels give 2 * 4 * 32 = 256 green ones, 64 per
    // wheel. A drone must lose both groups completely.
    for (const Case& c : {Case{false, 4, 2 * 4 * 32}, Case{true, 0, 0}}) {
        SetDrone(c.drone);
        Frame(1.0f / 60);
        const Lines l = Recorded();
        EXPECT_EQ(l.red, c.red) << c.drone;
        EXPECT_EQ(l.greenFlat, c.greenFlat) << c.drone;
        // The box has 12 edges, and the three cones have 36 lines each, 108 in all. Both counts
        // must be the same with and without the drone setting.
        EXPECT_EQ(l.greenDepth, 12u) << c.drone;
        EXPECT_EQ(l.cyan, 3u * 36u) << c.drone;
    }
}

TEST_F(GameVehicleWindowTest, AnAirborneWheelShowsJumpAndZeros) {
    TouchAll();
    physics->wheelContacts[1].material = nullptr;
    // Copied after wheel 1 lost its material, so the copy lacks it too. Wheel 2 is left out, which
    // puts wheel 3 at position 2: the panel has to match contacts by wheelIdx and not by position.
    WheelContact contacts[3] = {physics->wheelContacts[0], physics->wheelContacts[1], physics->wheelContacts[3]};
    contacts[0].skidLong = 0.5f;
    row->m_physicsResult.contacts = {contacts, 3};
    std::string text;
    Frame(0.0f, &text);
    EXPECT_NE(text.find("ground"), std::string::npos) << text;
    // Wheel 1's contact has no material, wheel 2 none at all.
    size_t jumps = 0;
    // Searching on from at + 1 moves past the last match, so each label is counted once.
    for (size_t at = text.find("[Jump]"); at != std::string::npos; at = text.find("[Jump]", at + 1)) ++jumps;
    EXPECT_EQ(jumps, 2u) << text;
    EXPECT_NE(text.find("0.500"), std::string::npos) << text;
    const size_t wheel2 = text.find("Wheel Index 2");
    ASSERT_NE(wheel2, std::string::npos) << text;
    // The search starts at the heading of wheel 2, so zeros printed for an earlier wheel cannot
    // satisfy it.
    EXPECT_NE(text.find("{ 0.000 } Skid Front", wheel2), std::string::npos) << text.substr(wheel2, 400);
    EXPECT_NE(text.find("isActive: yes"), std::string::npos) << text;
}

TEST_F(GameVehicleWindowTest, TheGearSliderSpansTheConfiguredGears) {
    physics->gear = 2;
    // Where the slider grabs sit: only the gear's moves with the range.
    auto grabs = [&](u32 numGears) {
        VehicleConfig c = physics->GetConfig();
        c.numGears = numGears;
        physics->Configure(c);
        Frame(0.0f);
        // The draw list and the style colour are read after the frame has ended, so the context is
        // made current again first.
        ImGui::SetCurrentContext(&gui.Context());
        const ImDrawList& list = *ImGui::FindWindowByName("GameVehicle-test")->DrawList;
        const ImU32 grab = ImGui::GetColorU32(ImGuiCol_SliderGrab);
        // Adds up the x positions of all vertices in the grab colour. Other sliders add the same
        // amount each time, so a difference between two sums comes from the gear slider.
        double sum = 0.0;
        for (const ImDrawVert& v : list.VtxBuffer)
            if (v.col == grab) sum += v.pos.x;
        return sum;
    };
    Frame(0.0f);                  // a new window draws from its second frame
    const double top = grabs(3);  // gear 2 is the highest of -1..2
    // Five gears stretch the range to -1..4. Gear 2 then sits at 3/5 of the track instead of at
    // its right end, so the sum is smaller.
    const double middle = grabs(5);
    EXPECT_GT(top, middle);
    EXPECT_EQ(grabs(3), top);
}

TEST_F(GameVehicleWindowTest, AnEditToAnEqualValueConfiguresNothing) {
    // A refused mass logs once per record the physics vehicle applies.
    row->m_vehicleConfig.bodyMass = -1.0f;
    LogCapture log;
    physics->Configure(row->m_vehicleConfig);
    ASSERT_EQ(log.Count("bodyMass refused"), 1);
    auto draw = [&] {
        ImGuiLock lock;
        // Tall enough that the opened editor is not clipped.
        ImGui::SetNextWindowSize(ImVec2(1200.0f, 7900.0f));
        window->Draw(nullptr, &lock, 0.0f);
    };
    gui.Frame(draw);
    gui.Press(gui.Id("GameVehicle-test", {"Config"}), draw);
    // The grid's ids, taken the way the grid makes them inside the window:
    // the object's address, its node, member 0 (bodyMass), element 0.
    ImGuiID node = 0, mass = 0;
    gui.Frame([&] {
        ImGui::Begin("GameVehicle-test");
        ImGui::BeginPropertyGrid();
        // The ids hash the whole stack, so the address must be that of the window's own
        // m_editConfig and the pushes must come in the grid's order. The four pops below match the
        // four pushes.
        ImGui::PushID(&window->m_editConfig);
        node = ImGui::GetID("Object");
        ImGui::PushID("Object");
        ImGui::PushID(0);
        ImGui::PushID(0);
        mass = ImGui::GetID("##value");
        for (int i = 0; i < 4; ++i) ImGui::PopID();
        ImGui::EndPropertyGrid();
        ImGui::End();
    });
    // Opens the object's node; until then the mass field is not drawn and could not be activated.
    gui.Press(node, draw);
    auto type = [&](const char* text) {
        // A text field takes a remote press as the keyboard's.
        gui.Activate(mass);
        // Set after the activation and before the frame that handles it, so the field sees the
        // source when it opens for typing.
        GImGui->NavInputSource = ImGuiInputSource_Keyboard;
        gui.Frame(draw);
        gui.Type(text);
        gui.Frames(2, draw);
        gui.Frame([&] { ImGui::ClearActiveID(); });  // the next press selects the whole text again
    };
    // The row already holds -1, so the edit is no change and the count stays at the 1 from the
    // setup. Typing -2 differs, reaches the row and is applied once, which gives 2.
    type("-1");
    EXPECT_EQ(log.Count("bodyMass refused"), 1) << "the same value";
    EXPECT_EQ(row->m_vehicleConfig.bodyMass, -1.0f);
    type("-2");
    EXPECT_EQ(row->m_vehicleConfig.bodyMass, -2.0f);
    EXPECT_EQ(log.Count("bodyMass refused"), 2);
}

TEST_F(GameVehicleWindowTest, TuningWindowTelemetryOpensTheVehicleWindow) {
    GetStartupOptions().tuning = true;
    // Starts closed so that the first press has to open it and the second has to close it.
    window->SetOpen(false);
    auto draw = [&] { row->AnimateVehicleConfig(m_lua, 0.0f); };
    gui.Frame(draw);
    const ImGuiID telemetry = gui.Id("VehicleTuning", {"On-screen Telemetry"});
    gui.Press(telemetry, draw);
    EXPECT_TRUE(window->IsOpen());
    gui.Press(telemetry, draw);
    EXPECT_FALSE(window->IsOpen());

    // In the minimal GUI the tuning window draws the vehicle's panel.
    auto shown = [&](const char* name) {
        ImGui::SetCurrentContext(&gui.Context());
        auto* w = ImGui::FindWindowByName(name);
        // ImGui keeps a window findable by name after it was last drawn, so finding it is not
        // enough. Its last active frame must be the current one, which is why this is called
        // inside the frame.
        return w && w->LastFrameActive == ImGui::GetFrameCount();
    };
    // The second telemetry press closed the window; it has to be open for the minimal GUI to make
    // the difference.
    window->SetOpen(true);
    gui.Renderer().SetMinimalGui(true);
    bool seen = false;
    gui.Frame([&] {
        draw();
        seen = shown("GameVehicle-test");
    });
    EXPECT_TRUE(seen);
    gui.Renderer().SetMinimalGui(false);
    gui.Frame([&] {
        draw();
        seen = shown("GameVehicle-test");
    });
    EXPECT_FALSE(seen) << "in the full GUI the developer pass draws it";
}

}  // namespace
}  // namespace tavik::test
