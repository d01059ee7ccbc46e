// What the vehicle scripts hand over about a car's looks: gradients, paints,
// lamps, spoiler poses and the dissolve constants, read as the game reads
// them, and the paint draw.
#include "vehicle/vehicle_looks.h"

#include <gtest/gtest.h>

#include <cstring>

#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/gx/gx_lua.h"
#include "tavik/lua/lua_glue.h"
#include "vehicle/vehicle_script.h"

namespace tavik::test {
namespace {

// With amp, freq and phase left at zero the cosine adds nothing, so the gradient gives (r, g, b)
// for any t.
CosGradient Flat(float r, float g, float b) {
    CosGradient c;
    c.offset = {r, g, b};
    return c;
}

// The values follow offset + amp * cos(2 pi * (freq * t + phase)), with the phase counted in whole
// turns. For the wave, t = 0.5 gives 0.5 + 0.5 * cos(pi) = 0.
TEST(CosGradient, Evaluate) {
    CosGradient wave;
    wave.offset = wave.amp = {0.5f, 0.5f, 0.5f};
    wave.freq = {1, 1, 1};
    CosGradient still = wave;
    // A frequency of 0 removes t from the sum, so the phase alone decides: 0.25 gives 0.5, 0.5
    // gives 0 and 0 gives 1, even for a negative t.
    still.freq = {0, 0, 0};
    still.phase = {0.25f, 0.5f, 0.0f};
    const struct {
        const CosGradient* g;
        float t;
        TVec3<float> expected;
    } cases[] = {
        {&wave, 0.0f, {1, 1, 1}},   {&wave, 0.5f, {0, 0, 0}},   {&wave, 1.0f, {1, 1, 1}},
        {&still, 0.0f, {0.5f, 0, 1}}, {&still, 0.7f, {0.5f, 0, 1}}, {&still, -3.0f, {0.5f, 0, 1}},
    };
    for (const auto& c : cases) {
        const TVec3<float> v = c.g->Evaluate(c.t);
        for (u32 i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.expected[i], 1e-6f) << "t " << c.t << " channel " << i;
    }
    // With amp at zero the cosine is multiplied away, so exact zeros can be expected even for a
    // huge t.
    const CosGradient zero;
    for (float t : {0.0f, 0.3f, 1e6f}) {
        const TVec3<float> v = zero.Evaluate(t);
        EXPECT_TRUE(v.x == 0 && v.y == 0 && v.z == 0) << t;
    }
}

// Chances are relative weights that need not add up to 1: 3 out of 1 + 3 is 0.75.
TEST(VehiclePaint, ChancesWeighTheDraw) {
    VehiclePaintConfig paint;
    paint.cosGradients.push_back({Flat(1, 0, 0), 1.0f});
    paint.cosGradients.push_back({Flat(0, 1, 0), 3.0f});
    std::mt19937 random(1234);
    constexpr int kDraws = 40000;
    int second = 0;
    for (int i = 0; i < kDraws; ++i) {
        // The odd start value shows that a draw writes the colour, including the w of 1.
        TVec4<float> colour{9, 9, 9, 9};
        ASSERT_TRUE(DrawVehiclePaint(paint, colour, random));
        EXPECT_EQ(colour.w, 1.0f);
        // Only the second gradient has a green of 1, so the comparison adds 1 for each time it was
        // drawn.
        second += colour.y == 1.0f;
    }
    // The standard deviation over 40000 draws is about 0.002, so 0.01 leaves ample room, and the
    // fixed seed repeats the same draws.
    EXPECT_NEAR(double(second) / kDraws, 0.75, 0.01);
}

TEST(VehiclePaint, NothingToChooseLeavesTheColour) {
    VehiclePaintConfig empty, never;
    never.cosGradients.push_back({Flat(1, 1, 1), 0.0f});
    std::mt19937 random(99);
    TVec4<float> colour{0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_FALSE(DrawVehiclePaint(empty, colour, random));
    // Repeated because a single draw could miss a random value at the edge of the range that picks
    // a pair of weight 0.
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(DrawVehiclePaint(never, colour, random));
    EXPECT_EQ(colour.x, 0.1f);
    EXPECT_EQ(colour.w, 0.4f);
    // A copy owns its own pairs.
    VehiclePaintConfig copy = never;
    never.cosGradients.clear();
    ASSERT_EQ(copy.cosGradients.size(), 1u);
    EXPECT_EQ(copy.cosGradients[0].key.offset.x, 1.0f);
}

// The types are registered before a script can use them, Scope included, since a pointer to it is
// pushed next. The member m_scope is already built when the constructor body runs, so its address
// is valid there.
class VehicleLooksScript : public LuaFixture {
protected:
    VehicleLooksScript() {
        RegisterGameLuaTypes(L);
        RegisterGxLuaTypes(L);
        RegisterLuaType<Scope>(L);
        LuaPushPointer(L, &m_scope.Get());
        lua_setglobal(L, "scope");
    }
    LocalScope<1024> m_scope{"script"};
};

// Lua compares table keys by identity, so a gradient can itself be the key and its chance the
// value. A key made by GcNew is already complete and reports nothing.
TEST_F(VehicleLooksScript, PaintTablesMapGradientsToChances) {
    Run("function GetVehiclePaints(set) return { cosGradients = {"
        "  [{ offset = {1, 0, 0}, amp = GcNew.Vec3(0.5, 0.5, 0.5) }] = 1,"
        "  [GcNew.CosGradient()] = 3 } } end");
    // A key's table names every member: the two it leaves out are reported
    // and stay zero.
    ExpectAssertions expect;
    const VehiclePaintConfig paint = ScriptGetVehiclePaints<VehiclePaintConfig>(*state, "street");
    EXPECT_EQ(expect.Count(), 2);
    ASSERT_EQ(paint.cosGradients.size(), 2u);
    float total = 0.0f;
    bool sawTable = false;
    // Lua's traversal order is not fixed, so the pairs are told apart by their chance and not by
    // index.
    for (const auto& pair : paint.cosGradients) {
        total += pair.value;
        if (pair.value == 1.0f) {
            sawTable = true;
            EXPECT_EQ(pair.key.offset.x, 1.0f);
            EXPECT_EQ(pair.key.amp.z, 0.5f);
            EXPECT_EQ(pair.key.freq.x, 0.0f);
        }
    }
    EXPECT_TRUE(sawTable);
    EXPECT_EQ(total, 4.0f);
    EXPECT_EQ(errors.Calls(), 0);

    // These cover a chance of the wrong type, a key that is no gradient and a value that is no
    // table. Unlike left-out members, each raises a Lua error, and matching part of its text is
    // enough.
    const struct {
        const char* source;
        const char* text;
    } bad[] = {
        {"SetMembers.VehiclePaintConfig(GcNew.VehiclePaintConfig(), {cosGradients = {[{}] = 'x'}})",
         "Expected float, received string"},
        {"SetMembers.VehiclePaintConfig(GcNew.VehiclePaintConfig(), {cosGradients = {[5] = 1}})",
         "Expected struct tavik::CosGradient, received number"},
        {"SetMembers.VehiclePaintConfig(GcNew.VehiclePaintConfig(), {cosGradients = 5})", "Expected"},
    };
    for (const auto& b : bad) {
        const std::string message = Error(b.source);
        EXPECT_NE(message.find(b.text), std::string::npos) << b.source << ": " << message;
    }
}

// Twelve lamps less the one named gives eleven reports.
TEST_F(VehicleLooksScript, ALampTableNamingOneLampReportsTheOtherEleven) {
    Run("function GetVehicleLights(set) return { brakeOn = {1, 2, 3, 4} } end");
    ExpectAssertions expect;
    const VehicleLightsConfig lights = ScriptGetVehicleLights<VehicleLightsConfig>(*state, "default");
    EXPECT_EQ(expect.Count(), 11);
    EXPECT_EQ(lights.brakeOn.x, 1.0f);
    EXPECT_EQ(lights.brakeOn.w, 4.0f);
    VehicleLightsConfig expected;
    expected.brakeOn = {1, 2, 3, 4};
    // Compares the whole record at once, so the eleven unnamed lamps must match a
    // default-constructed one byte for byte.
    EXPECT_EQ(memcmp(&expected, &lights, sizeof expected), 0);
}

TEST_F(VehicleLooksScript, SpoilerAndGradientTablesKeepWhatTheyLeaveOut) {
    Run("function GetSpoilerRotation() return { rearSpoilerGroundRotation = 0.75 } end "
        "g = GcNew.CosGradient() SetMembers.CosGradient(g, { phase = {1, 2}, amp = GcNew.Vec3(4, 5, 6) })");
    // Starts after Run, so the count covers the spoiler table alone: its inner angle is left out
    // and keeps the default of 0.25.
    ExpectAssertions expect;
    const SpoilerRotation spoiler = ScriptGetSpoilerRotation<SpoilerRotation>(*state);
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_EQ(spoiler.innerAeroGroundRotation, 0.25f);
    EXPECT_EQ(spoiler.rearSpoilerGroundRotation, 0.75f);
    lua_getglobal(L, "g");
    // Lua owns the gradient. The pointer stays good after the pop because the global g still
    // refers to it.
    const CosGradient* g = FetchLuaPointer<CosGradient>(L, -1, lua_type(L, -1));
    lua_pop(L, 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->phase.x, 1.0f);
    EXPECT_EQ(g->phase.y, 2.0f);
    // A vector given two numbers keeps its third component as it was.
    EXPECT_EQ(g->phase.z, 0.0f);
    EXPECT_EQ(g->amp.z, 6.0f);
    EXPECT_EQ(g->offset.x, 0.0f);
}

TEST_F(VehicleLooksScript, ADissolveTableSetsOnlyWhatItNames) {
    Run("function TryGetGlobal(name) return _G[name] end "
        "RenderPipe = { GetDisintegrate = function() return { disintegrate_end = 5 } end }");
    ExpectAssertions expect;
    const CB_ClippingPlanes planes = ScriptGetDisintegrate<CB_ClippingPlanes>(*state);
    // One member is named and seven are reported. Those keep the struct's own defaults, which are
    // not all zero: 4, 1.5 and 0.5 below.
    EXPECT_EQ(expect.Count(), 7);
    EXPECT_EQ(planes.disintegrate_end, 5.0f);
    EXPECT_EQ(planes.cameraDistance, 4.0f);
    EXPECT_EQ(planes.disintegrate_scale, 1.5f);
    EXPECT_EQ(planes.disintegrate_gridInv, 0.5f);
    EXPECT_EQ(planes.numPlanes, 0u);
    for (const auto& plane : planes.planes)
        for (float f : plane) EXPECT_EQ(f, 0.0f);
}

}  // namespace
}  // namespace tavik::test
