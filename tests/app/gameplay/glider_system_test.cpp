// Air mode and hops against a small "physics" script
// (tests/app/gameplay/glider.lua): the script's effects copied into the
// rows, the toggle and implicit trigger, landing and wheel contact, jump
// zones, and the hop impulses with their energy price.
#include "gameplay/glider_system.h"

#include <array>
#include <optional>
#include <string>

#include "app/gameplay/race_fixture.h"
#include "gameplay/vehicle_data.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "tavik/lua/lua_call.h"

namespace tavik {
namespace {

// Drives GliderSystem through its two steps and checks the rows it changes. Frame runs PreUpdate,
// which passes the input on, calls the script, copies its effects and tuning into the row and
// returns hop impulses; Tick runs PreTick, which settles air mode and returns the effects that
// act. A button press is therefore seen by a frame, while air mode follows in a later tick. Tests
// steer the script through its globals Configs and Fail and read what it was given from Seen. Both
// steps advance 0.05 s by default, and the tick counts rest on that figure.
constexpr float kGliderFrame = 0.05f;

// Keeps one arena for frames and one for ticks, so a tick does not invalidate the impulses
// returned by the last frame. A view returned by Frame or Tick is good until the next call of that
// same kind.
class GliderTest : public test::RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        // The error hook and the type registration come before the script is loaded, so errors
        // raised while it loads are recorded and the types exist when its chunk runs.
        m_lua.errorUserData = &m_errors;
        m_lua.onError = &test::ErrorAnswers::OnError;
        RegisterGameLuaTypes(m_lua.L);
        ASSERT_TRUE(LuaDoString(m_lua, test::ReadFile(TAVIK_GLIDER_SCRIPT).c_str(), "glider"));
        Inputs(2);
    }
    void TearDown() override {
        // Ends the open frame scope while the base fixture, whose tables and Lua state the system
        // used, still stands.
        m_frame.reset();
        RaceTest::TearDown();
    }

    GliderSystem& Gliders() { return m_tables->glider; }
    // A vehicle at rest on four wheels with a glider row using the aero
    // configuration aero (Configs[aero] in the script).
    GameVehicleId AddGlider(const char* aero = "wing", s32 controllerId = 0) {
        const GameVehicleId id = AddVehicle(controllerId);
        GameVehicle& v = Vehicle(id);
        // The vehicle keeps the id of the new row, which is how Glider finds it later.
        v.m_glider = Gliders().Create(id, v.m_energy.Get(), controllerId, aero);
        Physics(id).wheelsOnGround = 4;
        // Ten seconds since contact is long past, so a hop with the wheels off is not taken for
        // one after a fresh collision.
        Physics(id).timeSinceContact = 10.0f;
        return id;
    }
    // A table case's fresh start: a new row state, at rest on four wheels.
    void ResetRow(GameVehicleId id) {
        GliderComponent& g = Glider(id);
        // Identity is saved before the assignment wipes the row, the name as a copy, and put back
        // after it. The row is reused in place, so the vehicle's link to it still holds.
        const s32 controllerId = g.controllerId;
        const rde::string aero = g.aeroConfigName;
        g = GliderComponent();
        g.vehicle = id;
        g.energy = Vehicle(id).m_energy.Get();
        g.controllerId = controllerId;
        g.aeroConfigName = aero;
        SetMotion(id, {0.0f, 0.0f, 0.0f});
        Physics(id).wheelsOnGround = 4;
        Physics(id).timeSinceContact = 10.0f;
        // With an empty store a press pays nothing and gives no impulse; tests of hops fill it
        // after this call.
        Energy(id).energystore = 0.0f;
    }
    // The value of a Lua expression as text.
    std::string Eval(const char* expression) {
        lua_State* L = m_lua.L;
        const std::string source = std::string("return tostring(") + expression + ")";
        // The call runs only if loading succeeded. Either failure leaves its message on top, which
        // is popped here so the stack stays balanced.
        if (luaL_loadstring(L, source.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            const std::string message = std::string("error: ") + lua_tostring(L, -1);
            lua_pop(L, 1);
            return message;
        }
        // The text is copied before the pop, because Lua may collect a string that has left the
        // stack.
        const std::string value = lua_tostring(L, -1);
        lua_pop(L, 1);
        return value;
    }
    GliderComponent& Glider(GameVehicleId id) { return *Gliders().Find(Vehicle(id).m_glider.Get()); }
    // Two local users; Inputs() would narrow the frame to one.
    VehicleUserInput& Input(u32 user = 0) { return m_inputs->users[user].vehicle; }
    // A failed assertion leaves just this helper, so the test itself goes on and may show later
    // failures too.
    void Lua(const std::string& source) { ASSERT_TRUE(LuaDoString(m_lua, source.c_str(), "test")) << source; }
    void SetProbes(GameVehicleId id, std::array<float, 4> probes) {
        // Physics holds a view, not the numbers, so they are stored in the fixture. The one array
        // serves a single vehicle at a time.
        m_probes = probes;
        Physics(id).wheelProbes = ArrayView<const float>(m_probes.data(), 4);
    }

    // One frame's pre-update; the impulses live until the next frame.
    ArrayView<VehicleForce> Frame(bool raceRunning = true, float dt = kGliderFrame) {
        m_frame.reset();
        m_frame.emplace(m_frameAlloc, "frame");
        FrameTimeSample t;
        t.dt = dt;
        return Gliders().PreUpdate(*m_frame, t, *m_vehicles, m_lua, *m_inputs, &m_tables->energy, raceRunning);
    }
    ArrayView<GliderAeroResult> Tick(float dt = kGliderFrame) {
        m_tickScope.reset();
        m_tickScope.emplace(m_tickAlloc, "tick");
        return Gliders().PreTick(*m_tickScope, NextTick(dt), *m_vehicles);
    }
    // The air-mode button pressed for one frame.
    ArrayView<VehicleForce> Press(u32 user = 0) {
        // The count is cleared again after the frame, or the following frames would see another
        // press.
        Input(user).airMode.presses = 1;
        const ArrayView<VehicleForce> out = Frame();
        Input(user).airMode.presses = 0;
        return out;
    }
    // Lets the 0.25 s press window run out.
    void Settle(u32 ticks = 6) {
        // Six ticks of 0.05 s make 0.3 s, just over the window. No frame runs, so the effects in
        // the row and the ollie countdown stay as they were.
        for (u32 i = 0; i < ticks; ++i) Tick();
    }

    test::ErrorAnswers m_errors;
    std::array<float, 4> m_probes = {};
    std::vector<u8> m_frameBlock = std::vector<u8>(256 * 1024);
    // Allocators point into the blocks declared before them and scopes into the allocators, so the
    // order of declaration also gives the right order of destruction.
    StackAlloc m_frameAlloc{m_frameBlock.data(), m_frameBlock.size()};
    std::optional<Scope> m_frame;
    std::vector<u8> m_tickBlock = std::vector<u8>(64 * 1024);
    StackAlloc m_tickAlloc{m_tickBlock.data(), m_tickBlock.size()};
    std::optional<Scope> m_tickScope;
};

// ---- The script's effects and tuning -------------------------------------------

TEST_F(GliderTest, EffectsAndTuningAreCopiedIntoTheRow) {
    Lua("Configs.wing = Plain(); Configs.wing.hop = Hop({ strength = 5 }); "
        "Configs.wing.jump = Jump({ landingTimer = 0.5 })");
    const GameVehicleId a = AddGlider();
    // The 10 m/s set here reaches the script as 36, in km/h.
    SetForwardSpeed(a, 10.0f);
    Physics(a).wheelsOnGround = 4;
    Frame();

    const GliderComponent& g = Glider(a);
    ASSERT_EQ(g.jumpDrag.size(), 1u);
    ASSERT_EQ(g.jumpWings.size(), 1u);
    ASSERT_EQ(g.groundDrag.size(), 1u);
    ASSERT_EQ(g.groundWings.size(), 1u);
    EXPECT_EQ(g.jumpDrag[0].Cd.w, 1.0f);
    EXPECT_EQ(g.jumpDrag[0].size.z, 4.0f);
    EXPECT_EQ(g.jumpWings[0].Cl, 2.0f);
    EXPECT_EQ(g.groundDrag[0].Cd.x, 3.0f);
    EXPECT_EQ(g.groundWings[0].Cd, 0.25f);
    EXPECT_TRUE(g.hasHopConfig);
    EXPECT_EQ(g.hopConfig.strength, 5.0f);
    EXPECT_EQ(g.hopConfig.cost, 10.0f);  // untouched members keep their defaults
    EXPECT_EQ(g.jumpConfig.landingTimer, 0.5f);
    EXPECT_EQ(g.jumpConfig.landingWheels, 0.75f);

    EXPECT_EQ(Eval("Seen.configName"), "wing");
    EXPECT_EQ(Eval("Seen.jump.speed"), "36");
    EXPECT_EQ(Eval("Seen.jump.row"), "0");
    EXPECT_FLOAT_EQ(std::stof(Eval("Seen.jump.dt")), kGliderFrame);
    EXPECT_EQ(Eval("Seen.ground.ground"), "false");
    EXPECT_TRUE(m_errors.messages.empty());
}

TEST_F(GliderTest, EffectsMadeInTheFrameArenaSurviveIt) {
    // The arena is rewound every frame; the rows keep copies, not pointers.
    Lua("Configs.wing = Plain(); Configs.wing.jumpDrag = function(scope) "
        "local list = {} for i = 1, 8 do list[i] = ScopeDrag(scope, i) end return list end");
    const GameVehicleId a = AddGlider();
    // After three frames the first two scopes are gone, so a row pointing into them would read
    // rewound memory.
    for (int frame = 0; frame < 3; ++frame) Frame();
    const GliderComponent& g = Glider(a);
    ASSERT_EQ(g.jumpDrag.size(), 8u);
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(g.jumpDrag[i].Cd.y, float(i + 1));
}

TEST_F(GliderTest, ScalingTouchesTheCopiesOnly) {
    Lua("Configs.wing = Plain()");
    const GameVehicleId a = AddGlider();
    Glider(a).aeroPartFactor = 1.0f / 3.0f;
    // Three frames expose compounding: a factor of 5/3 applied in place each time would give about
    // 4.63 instead of 1.67.
    for (int frame = 0; frame < 3; ++frame) Frame();

    // boost = 1 + (1 - 1/3): drag grows, lift shrinks, every frame from the
    // script's unchanged values.
    const float boost = 1.0f + (1.0f - 1.0f / 3.0f);
    const GliderComponent& g = Glider(a);
    EXPECT_FLOAT_EQ(g.jumpDrag[0].Cd.x, 1.0f * boost);
    EXPECT_FLOAT_EQ(g.jumpDrag[0].Cd.w, 1.0f * boost);
    EXPECT_FLOAT_EQ(g.jumpWings[0].Cl, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(g.jumpWings[0].Cd, 0.5f * boost);
    EXPECT_FLOAT_EQ(g.groundDrag[0].Cd.z, 3.0f * boost);
    EXPECT_FLOAT_EQ(g.groundWings[0].Cl, 4.0f / 3.0f);

    // Fetches the script's own objects from Configs.wing to see that their values are still
    // unscaled.
    lua_State* L = m_lua.L;
    lua_getglobal(L, "Configs");
    lua_getfield(L, -1, "wing");
    lua_getfield(L, -1, "jumpDrag");
    lua_rawgeti(L, -1, 1);
    const DragEffect* cached = FetchLuaPointer<DragEffect>(L, -1, lua_type(L, -1));
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->Cd.x, 1.0f);
    // With four values on the stack, -3 is the wing table; the two pushed next bring the total to
    // the six popped below.
    lua_getfield(L, -3, "jumpWings");
    lua_rawgeti(L, -1, 1);
    const WingEffect* wing = FetchLuaPointer<WingEffect>(L, -1, lua_type(L, -1));
    ASSERT_NE(wing, nullptr);
    EXPECT_EQ(wing->Cl, 2.0f);
    lua_pop(L, 6);
}

TEST_F(GliderTest, ScaleAeroTable) {
    struct Case {
        float factor, drag, lift;
    };
    // Drag is doubled at most; lift follows the factor itself.
    const Case cases[] = {{1.0f, 1.0f, 1.0f}, {0.5f, 1.5f, 0.5f}, {0.0f, 2.0f, 0.0f}, {-1.0f, 2.0f, -1.0f}};
    for (const Case& c : cases) {
        DragEffect d({1, 2, 3, 4}, {}, {});
        WingEffect w;
        w.Cl = 1.0f;
        w.Cd = 1.0f;
        // Scales in place through the two views, with no row involved. Drag gets 1 + (1 - factor)
        // with the factor held to at least 0: -1 gives 2, not 3.
        GliderSystem::ScaleAero({ArrayView<DragEffect>(&d, 1), ArrayView<WingEffect>(&w, 1)}, c.factor);
        EXPECT_FLOAT_EQ(d.Cd.x, c.drag) << c.factor;
        EXPECT_FLOAT_EQ(d.Cd.w, 4.0f * c.drag) << c.factor;
        EXPECT_FLOAT_EQ(w.Cd, c.drag) << c.factor;
        EXPECT_FLOAT_EQ(w.Cl, c.lift) << c.factor;
    }
}

TEST_F(GliderTest, MissingOrFailingScriptAnswers) {
    struct Case {
        const char* name;
        const char* script;
        u32 errors;  // reports through the error callback
        bool effects, hop;
        float landingTimer;  // 0.5 from the script, 0 the default
    };
    // A nil configuration or tuning is an accepted answer and reports nothing; a wrong type or a
    // raised error reports once. Failing jump effects do not stop the tuning calls, so the hop and
    // the landing timer still come from the script.
    const Case cases[] = {
        {"no configuration: defaults", "Configs.wing = nil", 0, false, false, 0.0f},
        {"configuration not a table", "Configs.wing = 5", 1, false, false, 0.0f},
        {"jump aero raises", "Fail.DoJumpAero = 'boom'", 1, false, true, 0.5f},
        {"effect list not a table", "Configs.wing.jumpDrag = 3", 1, false, true, 0.5f},
        {"effect of the wrong type", "Configs.wing.jumpDrag = { Wing(1, 1) }", 1, false, true, 0.5f},
        {"no hop tuning", "Configs.wing.hop = nil", 0, true, false, 0.5f},
        {"hop tuning raises", "Fail.GetHopConfig = 'boom'", 1, true, false, 0.5f},
        {"no jump tuning: defaults", "Configs.wing.jump = nil", 0, true, true, 0.0f},
    };
    const GameVehicleId a = AddGlider();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the configuration and clears Fail, so one case's damage does not reach the
        // next.
        Lua("Fail = {} Configs.wing = Plain() Configs.wing.jump = Jump({ landingTimer = 0.5 })");
        Frame();  // the row first holds the script's values
        m_errors.messages.clear();
        Lua(c.script);
        Frame();
        const GliderComponent& g = Glider(a);
        EXPECT_EQ(m_errors.messages.size(), c.errors);
        EXPECT_EQ(g.jumpDrag.empty(), !c.effects);
        EXPECT_EQ(g.hasHopConfig, c.hop);
        EXPECT_EQ(g.jumpConfig.landingTimer, c.landingTimer);
        EXPECT_EQ(g.jumpConfig.airTimeGrace, 1.0f);
    }
    // The failing paths must clean up after themselves too: one leftover value per call would pile
    // up on the shared state.
    EXPECT_EQ(lua_gettop(m_lua.L), 0);
}

TEST_F(GliderTest, NoPhysicsResultEmptiesTheListsAndKeepsTheState) {
    Lua("Configs.wing = Plain()");
    const GameVehicleId a = AddGlider();
    Frame();
    Settle();
    // A recognisable value, so that a tick which still touched the row would show.
    Glider(a).airTime = 1.0f;
    ClearPhysics(a);
    Frame();
    EXPECT_TRUE(Glider(a).jumpDrag.empty());
    EXPECT_TRUE(Glider(a).groundWings.empty());
    EXPECT_FALSE(Glider(a).hasHopConfig);
    EXPECT_EQ(Tick().Size(), 0u);  // nothing to act on
    EXPECT_EQ(Glider(a).airTime, 1.0f);
}

TEST_F(GliderTest, TheScriptSeesTheWingScaledInput) {
    struct Case {
        float wings;
        float axis2, seen2;
        bool downforce, drs;
    };
    const Case cases[] = {
        {1.0f, 0.8f, 0.8f, true, true},
        {0.5f, 0.8f, 0.4f, true, true},
        {0.0f, 0.8f, 0.0f, true, false},  // no wings: no downforce either
    };
    Lua("Configs.wing = Plain()");
    const GameVehicleId a = AddGlider();
    for (const Case& c : cases) {
        // The stick is multiplied by the wing factor before the script sees it: 0.8 with half
        // wings arrives as 0.4.
        Glider(a).wingPartFactor = c.wings;
        Input().aux_h.value = c.axis2;
        Input().downforce.presses = c.downforce ? 1 : 0;
        // The race is not running, yet the script is still called and given this input.
        Frame(false);
        EXPECT_FLOAT_EQ(std::stof(Eval("Seen.jump.axis2")), c.seen2) << c.wings;
        EXPECT_EQ(Eval("Seen.jump.downforce"), c.drs ? "true" : "false") << c.wings;
        EXPECT_EQ(Glider(a).isDrsActive, c.drs) << c.wings;
        EXPECT_EQ(Eval("Seen.ground.ground"), c.drs ? "true" : "false") << c.wings;
        EXPECT_EQ(Input().aux_h.value, c.axis2);  // the player's own input stays
    }
}

// ---- Air mode ------------------------------------------------------------------

TEST_F(GliderTest, ToggleWithinTheWindowIsIgnored) {
    Lua("Configs.wing = Plain()");
    const GameVehicleId a = AddGlider();
    // Airborne long after the last collision: the press hops nowhere, so no
    // ollie countdown holds the input.
    Physics(a).wheelsOnGround = 0;
    Settle();
    // The frame records the request in manualAirModeState; the mode itself follows in the next
    // tick.
    Press();
    EXPECT_TRUE(Glider(a).manualAirModeState);
    Tick();
    EXPECT_TRUE(Glider(a).isAirmode);
    // A second press 0.05 s later changes nothing.
    Press();
    Tick();
    EXPECT_TRUE(Glider(a).isAirmode);
    Settle();
    EXPECT_TRUE(Glider(a).isAirmode);  // latched once the window ran out
    // The window has run out by now, so this press counts and switches the mode off.
    Press();
    Tick();
    EXPECT_FALSE(Glider(a).isAirmode);
    Settle();
    EXPECT_FALSE(Glider(a).isAirmode);
}

TEST_F(GliderTest, ThreeWheelsEndAirModeInTheTick) {
    struct Case {
        s32 wheels;
        bool airmode;
    };
    const Case cases[] = {{0, true}, {2, true}, {3, false}, {4, false}};
    Lua("Configs.wing = Plain()");
    const GameVehicleId a = AddGlider();
    for (const Case& c : cases) {
        ResetRow(a);
        // Starts each case airborne with air mode latched, so that the wheel count set below is
        // what makes the difference.
        Physics(a).wheelsOnGround = 0;
        Settle();
        Press();
        Settle();
        ASSERT_TRUE(Glider(a).isAirmode);
        Physics(a).wheelsOnGround = c.wheels;
        const ArrayView<GliderAeroResult> acting = Tick();
        EXPECT_EQ(Glider(a).isAirmode, c.airmode) << c.wheels;
        ASSERT_EQ(acting.Size(), 1u);
        // The acting set follows in the same tick.
        EXPECT_EQ(acting[0].vehicle, a);
        // Plain gives 1 for the jump drag and 3 for the ground drag, so this value tells which set
        // acts.
        EXPECT_EQ(acting[0].effects.drag[0].Cd.x, c.airmode ? 1.0f : 3.0f) << c.wheels;
    }
}

TEST_F(GliderTest, AutomaticLandingCountsApproachingWheels) {
    // landingWheels 0.75: three of four wheels within 2 m, each closer by
    // more than 0.18 / 3.6 m than at the previous test, for longer than
    // landingTimer.
    Lua("Configs.wing = Plain(); Configs.wing.jump = Jump({ autoLandingMode = true, airTimeGrace = 0.1, "
        "landingTimer = 0.12, landingVelocity = 0.18, landingDistance = 2 })");
    const GameVehicleId a = AddGlider();
    Physics(a).wheelsOnGround = 0;
    // The tuning reaches the row in a frame, so one has to run before the ticks that use it.
    Frame();
    Settle();
    Press();
    Settle();
    ASSERT_TRUE(Glider(a).isAirmode);
    ASSERT_GT(Glider(a).airTime, 0.1f);

    // Each tick the first wheels come 0.1 m closer; the others hold.
    auto approach = [&](u32 approaching, u32 ticks) {
        for (u32 i = 0; i < ticks; ++i) {
            std::array<float, 4> p = m_probes;
            // Shortens the probes by 0.1 m per tick, more than the 0.05 m that 0.18 / 3.6 asks
            // for.
            for (u32 w = 0; w < approaching; ++w) p[w] -= 0.1f;
            SetProbes(a, p);
            Tick();
        }
    };
    // Gives the next tick distances to compare with; 1.9 m is already inside the 2 m limit.
    SetProbes(a, {1.9f, 1.9f, 1.9f, 1.9f});
    Tick();
    // Later checks are relative to this, so they do not depend on what the timer held before.
    const float held = Glider(a).landingTime;
    approach(2, 3);  // two wheels: neither adds nor removes
    EXPECT_EQ(Glider(a).landingTime, held);
    EXPECT_TRUE(Glider(a).isAirmode);
    // Three of four wheels is exactly 0.75 and counts. Two ticks add 0.1 s, still under 0.12; the
    // third makes 0.15 and lands.
    approach(3, 2);
    EXPECT_FLOAT_EQ(Glider(a).landingTime, held + 2 * kGliderFrame);
    EXPECT_TRUE(Glider(a).isAirmode);
    approach(3, 1);  // past landingTimer
    EXPECT_FALSE(Glider(a).isAirmode);
    EXPECT_EQ(Glider(a).landingBlend, 1.0f);

    // The ground effects get the blend, which then decays over
    // landingModeBlendTime (1 s).
    Frame();
    // The script gets the blend before it decays in that frame, hence 1 here and 0.95 in the row.
    EXPECT_EQ(Eval("Seen.ground.blend"), "1");
    EXPECT_FLOAT_EQ(Glider(a).landingBlend, 1.0f - kGliderFrame);
}

TEST_F(GliderTest, JumpZonesWithinFiftyMetres) {
    struct Case {
        float distance;
        bool held, near;
    };
    // The limit itself is outside: 50.0 does not count. A glider held in the air prepares for a
    // jump even 80 m away.
    const Case cases[] = {{49.9f, false, true}, {50.0f, false, false}, {80.0f, true, true}, {80.0f, false, false}};
    Lua("Configs.wing = Plain()");
    const GameVehicleId a = AddGlider();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        ResetRow(a);
        // Zone and vehicle share x and y, so the distance lies along z alone.
        const TVec4<float> zone{3.0f, 4.0f, 5.0f + c.distance, 1.0f};
        Gliders().SetJumpZones(ArrayView<const TVec4<float>>(&zone, 1));
        Mat4 pose = Mat4Identity();
        pose[3] = {3.0f, 4.0f, 5.0f, 1.0f};
        SetMotion(a, {0, 0, 0}, pose);
        Physics(a).wheelsOnGround = 1;
        Glider(a).heldInAir = c.held;
        Settle();
        EXPECT_EQ(Glider(a).prepareForJump, c.near);
        EXPECT_EQ(Glider(a).isAirmode, c.near);
        EXPECT_EQ(Glider(a).airmodeFromJumpZone, c.near);
        // On three wheels the zone no longer holds it in the air.
        Physics(a).wheelsOnGround = 3;
        Tick();
        EXPECT_FALSE(Glider(a).isAirmode);
        EXPECT_FALSE(Glider(a).airmodeFromJumpZone);
        // Preparing for the jump does not depend on the wheels; just the air mode and its flag are
        // dropped.
        EXPECT_EQ(Glider(a).prepareForJump, c.near);
    }
}

TEST_F(GliderTest, ImplicitTriggerNeedsWingsAndAirTime) {
    struct Case {
        const char* name;
        float wings, axis2;
        bool airborneFirst;
        bool airmode;
    };
    // The scaled stick must be above 0.5, so 0.8 with half wings, which is 0.4, falls short.
    const Case cases[] = {
        {"stick while airborne", 1.0f, 0.8f, true, true}, {"stick within the dead band", 1.0f, 0.5f, true, false},
        {"stick without wings", 0.0f, 0.8f, true, false}, {"half wings halve the stick", 0.5f, 0.8f, true, false},
        {"no air time yet", 1.0f, 0.8f, false, false},
    };
    Lua("Configs.wing = Plain()");
    const GameVehicleId a = AddGlider();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetRow(a);
        Glider(a).wingPartFactor = c.wings;
        // Wheels off for 0.3 s builds up air time. Two wheels give none, yet do not end air mode
        // either, which takes three.
        Physics(a).wheelsOnGround = c.airborneFirst ? 0 : 2;
        Settle();
        Physics(a).wheelsOnGround = 2;
        Input().aux_h.value = c.axis2;
        Frame();
        // The stick is released before the ticks, so the mode they show was latched by that one
        // frame.
        Input().aux_h.value = 0.0f;
        Settle();
        EXPECT_EQ(Glider(a).isAirmode, c.airmode);
    }
}

TEST_F(GliderTest, ToggleWorksWithoutWings) {
    Lua("Configs.wing = Plain()");
    const GameVehicleId a = AddGlider();
    // The button needs no wings, unlike the stick; DRS does, and stays off.
    Glider(a).wingPartFactor = 0.0f;
    Physics(a).wheelsOnGround = 0;
    Settle();
    Press();
    Settle();
    EXPECT_TRUE(Glider(a).isAirmode);
    EXPECT_FALSE(Glider(a).isDrsActive);
}

TEST_F(GliderTest, NoInputWhileTheRaceIsNotRunning) {
    Lua("Configs.wing = Plain()");
    const GameVehicleId a = AddGlider();
    Physics(a).wheelsOnGround = 0;
    Settle();
    Input().airMode.presses = 1;
    // The press arrives in a frame of a race that is not running and must be dropped, not kept for
    // the ticks that follow.
    Frame(false);
    Settle();
    EXPECT_FALSE(Glider(a).isAirmode);
}

TEST_F(GliderTest, LongAirTimeWithBodyContactLands) {
    Lua("Configs.wing = Plain()");
    const GameVehicleId a = AddGlider();
    Physics(a).wheelsOnGround = 0;
    Settle();
    Press();
    Settle(100);  // 5 s airborne: air time stops at 4
    ASSERT_TRUE(Glider(a).isAirmode);
    EXPECT_EQ(Glider(a).airTime, 4.0f);
    // Physics does not advance in this test, so the value stays 0 and each tick counts as contact.
    Physics(a).timeSinceContact = 0.0f;  // scraping along
    // Seventeen ticks are 0.85 s and must not end the mode; the eighteenth, at 0.9 s, does. If the
    // mode ends too soon the loop stops early and the check after it fails.
    for (u32 i = 0; i < 17 && Glider(a).isAirmode; ++i) Tick();
    EXPECT_TRUE(Glider(a).isAirmode);  // 0.85 s of contact is counted from here
    Tick();
    EXPECT_FALSE(Glider(a).isAirmode);
}

TEST_F(GliderTest, ExportWritesTheRowFlags) {
    Lua("Configs.wing = Plain()");
    const GameVehicleId a = AddGlider();
    const GameVehicleId b = AddGlider("wing", 1);
    Glider(b).isAirmode = true;
    Glider(b).airmodeFromJumpZone = true;
    Glider(a).isDrsActive = true;
    // Records are indexed by vehicle, so both vehicles must have an index below 4.
    VehicleData records[4];
    Gliders().ExportVisualData(ArrayView<VehicleData>(records, 4));
    EXPECT_FALSE(records[a.Index()].isAirmode);
    EXPECT_TRUE(records[a.Index()].isDrsActive);
    EXPECT_TRUE(records[b.Index()].isAirmode);
    EXPECT_TRUE(records[b.Index()].airmodeFromJumpZone);
    EXPECT_FALSE(records[b.Index()].isDrsActive);
    // Only a glider with wings has DRS to show.
    u32 none = 0;
    while (none == a.Index() || none == b.Index()) ++none;
    // This record belongs to no glider: with vehicles at 0 and 1 the search above stops at 2,
    // inside the four records.
    EXPECT_TRUE(records[none].drsHidden);
    EXPECT_FALSE(records[a.Index()].drsHidden);
    Glider(a).wingPartFactor = 0.0f;
    Gliders().ExportVisualData(ArrayView<VehicleData>(records, 4));
    EXPECT_TRUE(records[a.Index()].drsHidden);
}

TEST_F(GliderTest, RowCheckRefusesRowsWithoutAVehicle) {
    const GameVehicleId a = AddGlider();
    BitStream<0> stream;
    EXPECT_TRUE(TableRowCheck<GliderSystem>::Check(stream, Gliders()));
    // A default id refers to no vehicle, which makes the check refuse the table.
    Glider(a).vehicle = GameVehicleId();
    EXPECT_FALSE(TableRowCheck<GliderSystem>::Check(stream, Gliders()));
}

// ---- Hops ------------------------------------------------------------------------

TEST_F(GliderTest, HopIsPaidAndScaledByWhatWasPaid) {
    struct Case {
        float store;
        float left;
        float scale;  // of the first ollie half
    };
    // A full payment is 0.1. With 0.05 in the store half is paid and the impulse is halved to
    // 2500; an empty store gives no impulse.
    const Case cases[] = {{1.0f, 0.9f, 1.0f}, {0.05f, 0.0f, 0.5f}, {0.0f, 0.0f, 0.0f}};
    Lua("Configs.wing = Plain()");
    const GameVehicleId a = AddGlider();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.store);
        ResetRow(a);
        Energy(a).energystore = c.store;
        Settle();
        const ArrayView<VehicleForce> impulses = Press();
        EXPECT_NEAR(Energy(a).energystore, c.left, 1e-6f);
        if (c.scale == 0.0f) {
            EXPECT_EQ(impulses.Size(), 0u);
        } else {
            ASSERT_EQ(impulses.Size(), 1u);
            EXPECT_EQ(impulses[0].kind, u32(VehicleForce::LocalImpulse));
            EXPECT_EQ(impulses[0].vehicle, a);
            EXPECT_FLOAT_EQ(impulses[0].force.y, 5000.0f * c.scale);
        }
    }
}

TEST_F(GliderTest, OllieHalvesActAtBothEnds) {
    Lua("Configs.wing = Plain()");
    const GameVehicleId a = AddGlider();
    Energy(a).energystore = 1.0f;
    Settle();
    const ArrayView<VehicleForce> first = Press();
    ASSERT_EQ(first.Size(), 1u);
    EXPECT_EQ(first[0].force.y, 5000.0f);
    EXPECT_EQ(first[0].position.x, 0.0f);
    EXPECT_EQ(first[0].position.z, 2.0f);
    // Half a second remains until the other end follows; the payment checked next covers both
    // halves.
    EXPECT_EQ(Glider(a).ollieCountdown, 0.5f);
    EXPECT_FLOAT_EQ(Energy(a).energystore, 0.9f);

    // Counted down once per frame; presses meanwhile are ignored.
    Input().airMode.presses = 1;
    u32 frames = 0;
    ArrayView<VehicleForce> second;
    // Twenty frames, 1 s, bound the wait, so a missing second half fails the test instead of
    // hanging it.
    while (frames < 20 && second.Empty()) {
        second = Frame();
        ++frames;
    }
    // Leaves one frame of slack, since summed steps of 0.05 may reach 0.5 a frame early or late.
    EXPECT_NEAR(frames * kGliderFrame, 0.5f, kGliderFrame);
    ASSERT_EQ(second.Size(), 1u);
    EXPECT_EQ(second[0].force.y, 5000.0f);
    EXPECT_EQ(second[0].position.x, 0.0f);
    EXPECT_EQ(second[0].position.z, -2.0f);
    EXPECT_FLOAT_EQ(Energy(a).energystore, 0.9f);  // the second half is free
    EXPECT_EQ(Glider(a).ollieCountdown, 0.0f);
}

TEST_F(GliderTest, HopKindsAndLevers) {
    struct Case {
        const char* name;
        const char* hop;
        s32 wheels;
        float sinceContact;
        float axis2, axis3;
        u32 impulses;
        float magnitude, x, z;
        float countdown;
    };
    // The levers move the point of attack: x is axis2 times thumbX, and z is minus axis3 times
    // thumbY, added to the ollie's 2. With thumbY 3 that is 2 - 3 = -1. A reverse hop flips the
    // force and both levers.
    const Case cases[] = {
        {"single ground hop", "{ ollieTimeGap = 0 }", 4, 10.0f, 0.0f, 0.0f, 1, 10000.0f, 0.0f, 0.0f, 0.0f},
        {"single hop uses the thumb levers", "{ ollieTimeGap = 0 }", 4, 10.0f, 1.0f, 0.5f, 1, 10000.0f, 0.5f, -0.5f,
         0.0f},
        {"ollie levers", "{ thumbX = 2, thumbY = 3 }", 4, 10.0f, 1.0f, 1.0f, 1, 5000.0f, 2.0f, -1.0f, 0.5f},
        {"reverse hop after a fresh collision", "{}", 0, 0.05f, 1.0f, 1.0f, 1, -10000.0f, -0.5f, 1.0f, 0.0f},
        {"reverse hop within one frame", "{ timeSinceCollisionThreshold = 0 }", 0, 0.04f, 0.0f, 0.0f, 1, -10000.0f,
         0.0f, 0.0f, 0.0f},
        {"airborne with an old collision", "{}", 0, 0.2f, 0.0f, 0.0f, 0, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    const GameVehicleId a = AddGlider();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lua(std::string("Configs.wing = Plain() Configs.wing.hop = Hop(") + c.hop + ")");
        ResetRow(a);
        Energy(a).energystore = 1.0f;
        Physics(a).wheelsOnGround = c.wheels;
        // With the wheels off, a hop needs a contact newer than the threshold or the frame: 0.04 s
        // lies within the 0.05 s frame even when the threshold is 0.
        Physics(a).timeSinceContact = c.sinceContact;
        Settle();
        // Set after the ticks, because a tick with enough wheels down clears it. A hop must clear
        // it too, while a press without one leaves it.
        Glider(a).airmodeFromJumpZone = true;
        Input().aux_h.value = c.axis2;
        Input().aux_v.value = c.axis3;
        const ArrayView<VehicleForce> impulses = Press();
        // Centres the levers for the next case; ResetRow does not touch the input.
        Input().aux_h.value = Input().aux_v.value = 0.0f;
        ASSERT_EQ(impulses.Size(), c.impulses);
        EXPECT_FLOAT_EQ(Energy(a).energystore, c.impulses ? 0.9f : 1.0f);
        EXPECT_EQ(Glider(a).airmodeFromJumpZone, c.impulses == 0);
        EXPECT_EQ(Glider(a).ollieCountdown, c.countdown);
        if (c.impulses) {
            EXPECT_FLOAT_EQ(impulses[0].force.y, c.magnitude);
            EXPECT_FLOAT_EQ(impulses[0].position.x, c.x);
            EXPECT_FLOAT_EQ(impulses[0].position.z, c.z);
            EXPECT_EQ(impulses[0].force.x + impulses[0].force.z + impulses[0].position.y, 0.0f);
        }
    }
}

TEST_F(GliderTest, TurningAirModeOffOrMissingTuningDoesNotHop) {
    Lua("Configs.wing = Plain() Configs.plain = Plain() Configs.plain.hop = nil");
    const GameVehicleId a = AddGlider("wing");
    const GameVehicleId b = AddGlider("plain", 1);
    Energy(a).energystore = Energy(b).energystore = 1.0f;
    // Two wheels are enough for a ground hop and too few to end air mode.
    Physics(a).wheelsOnGround = Physics(b).wheelsOnGround = 2;
    Physics(a).timeSinceContact = Physics(b).timeSinceContact = 10.0f;
    Settle();
    Input(1).airMode.presses = 1;
    // Both buttons go down in the same frame; the second glider changes mode without an impulse or
    // a payment.
    EXPECT_EQ(Press().Size(), 1u);  // a hops on; b has no tuning
    Input(1).airMode.presses = 0;
    EXPECT_FLOAT_EQ(Energy(b).energystore, 1.0f);
    // Twelve frames, 0.6 s, outlast the 0.5 s gap; until then a press would be ignored.
    for (int i = 0; i < 12; ++i) Frame();  // the second ollie half
    Settle();
    ASSERT_TRUE(Glider(a).isAirmode);
    ASSERT_TRUE(Glider(b).isAirmode);
    const float before = Energy(a).energystore;
    EXPECT_EQ(Press().Size(), 0u);  // toggling off is free
    Settle();
    EXPECT_FALSE(Glider(a).isAirmode);
    EXPECT_FLOAT_EQ(Energy(a).energystore, before);
}

}  // namespace
}  // namespace tavik
