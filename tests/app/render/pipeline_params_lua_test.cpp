// The render parameter records as scripts give them: the ambient-occlusion
// table the scene asks for every frame, the "RenderPipe" getters, the
// generated entries of the records, and the shipped render script. Every
// path leaves the Lua stack as it found it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "lua/lua_support.h"
#include "render/aofx.h"
#include "render/pipeline_params.h"
#include "script/game_lua_types.h"
#include "gameplay/gameplay_hooks.h"
#include "support/harness.h"
#include "tavik/core/alloc/scope.h"
#include "tavik/core/bind.h"
#include "tavik/lua/lua_call.h"

namespace tavik::test {
namespace {

// Member by member through the reflection, so padding is not compared.
template <class T>
std::vector<std::string> DifferentMembers(const T& a, const T& b) {
    std::vector<std::string> out;
    for (const bind::DataBinding& m : bind::TypeOf<T>().members) {
        const u8* x = reinterpret_cast<const u8*>(&a) + m.offset;
        const u8* y = reinterpret_cast<const u8*>(&b) + m.offset;
        // Members are compared as raw bytes, so 0.0 and -0.0 count as different. A member that is
        // itself a record is compared as one block of its full size.
        if (memcmp(x, y, m.size) != 0) out.emplace_back(m.name);
    }
    return out;
}

// The process is pasted in as Lua source, so callers can pass a number, a quoted string or an
// expression such as "1/0". The table names all 18 members of a layer, because a member left out
// would be reported as missing.
std::string LayerTable(const char* process) {
    return std::string("{ layerProcess = ") + process +
           ", bilateralBlurRadius = 0, sampleCount = 0, pixelScale = 1, maxRadius = 1, minRadius = 0,"
           " distanceFade = 1, intensity = 1, curve = 1, nearCut = 0, near = 0, far = 1, farCut = 2,"
           " blurThreshold = 0, upsampleThreshold = 0, normalScale = 1, useNormals = true, randomTaps = false }";
}

// Runs the script conversions against a Lua state with the game types registered. Tests define
// getters through Run and then call the native ScriptGet functions, which read them through m_pipe
// or, for GetAofx, from the globals. Refusals are collected in errors, while missing members
// surface as assertion reports.
class RenderParamsLua : public LuaFixture {
protected:
    RenderParamsLua() {
        RegisterGameLuaTypes(L);
        Run("RenderPipe = {}");
        // The reference is to the table itself, so getters added to RenderPipe later are found
        // through it. A test that assigns a new table to the global has to take the reference
        // again.
        TryGetGlobal(m_pipe, L, LuaGlobalKey(render_pipe_script::kRenderPipe, true));
        // Taken last, so the setup's own use of the stack is part of the baseline the tests
        // compare against.
        m_top = lua_gettop(L);
    }
    void TearDown() override {
        EXPECT_EQ(lua_gettop(L), m_top);
        // One test releases the reference itself, so it may already be empty here.
        if (!m_pipe.Empty()) m_pipe.Release(L);
    }
    // The scene's per-frame conversion of GetAofx's result.
    AofxParams* Aofx(const std::string& body) {
        // Each call replaces the global GetAofx, so the body alone decides the result. A refused
        // result comes back as null.
        Run(("function GetAofx() " + body + " end").c_str());
        return ScriptGetAofx(*state, &m_frame.Get());
    }
    // A boxed value left in a global, as native code sees it.
    template <class T>
    T* Global(const char* name) {
        lua_getglobal(L, name);
        // The pointer is fetched while the value is still on the stack. After the pop only the
        // global keeps the object alive, so the pointer must not be used once the global is
        // reassigned and collected.
        T* object = FetchLuaPointer<T>(L, -1, lua_type(L, -1));
        lua_pop(L, 1);
        return object;
    }

    LuaTableReference m_pipe;
    LocalScope<8192> m_frame;
    // The stack height after setup. Each conversion has to return to it, whether it succeeds or is
    // refused.
    int m_top = 0;
};

// These values are what a script gets for anything it does not supply, so the Lua tests below
// build on them.
TEST(RenderParams, StartingValues) {
    const TonemapParams t;
    EXPECT_EQ(t.curveType, TonemapParams::Log);
    EXPECT_TRUE(t.doSaturation && t.doLevels && t.doVignette);
    EXPECT_EQ(t.extraOption, 0);
    EXPECT_EQ(t.exposure, 2.37f);
    EXPECT_EQ(t.inBlack, 19.0f / 255.0f);
    EXPECT_EQ(t.filmicCurve.W, 10000.0f);
    EXPECT_EQ(t.s2Curve.white, 65.0f);
    EXPECT_EQ(t.twisterLogCurve.bias, 0.95f);

    const MotionBlurParams m;
    EXPECT_EQ(m.shutterTime, 100.0f);
    EXPECT_TRUE(m.blurScaleMode && m.enable);
    EXPECT_FALSE(m.allowExtrapolate || m.debugView);
    EXPECT_EQ(m.quality, MotionBlurParams::High);

    const BloomConfig zero{};
    // Declared without braces on purpose: only the record's own initialisers can make it equal to
    // the value-initialised one.
    BloomConfig b;
    EXPECT_TRUE(DifferentMembers(b, zero).empty());
    EXPECT_TRUE(DifferentMembers(b.layerQuarter, zero.layerQuarter).empty());

    // A layer built without values is all zero: Standard, not Disabled.
    const AofxLayer layer{};
    EXPECT_EQ(layer.layerProcess, AofxLayerProcess::Standard);
    EXPECT_EQ(layer.bilateralBlurRadius, AofxBlurRadius::Radius_2);
    EXPECT_EQ(layer.sampleCount, AofxSampleCount::Low);
    EXPECT_FALSE(layer.randomTaps);
}

// The two types start differently: a new layer is all zero, while new params carry their own
// starting layers, the first of them Deinterleave_4.
TEST_F(RenderParamsLua, GcNewOfALayerIsAllZero) {
    Run("layer = GcNew.AofxLayer() params = GcNew.AofxParams()");
    const AofxLayer* layer = Global<AofxLayer>("layer");
    ASSERT_NE(layer, nullptr);
    const AofxLayer zero{};
    EXPECT_TRUE(DifferentMembers(*layer, zero).empty());
    const AofxParams* params = Global<AofxParams>("params");
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->m_layers[0].layerProcess, AofxLayerProcess::Deinterleave_4);
    EXPECT_EQ(params->m_layers[2].pixelScale, 0.25f);
}

// One layer table naming only its process: each other member of that layer
// is reported once and keeps the default; layers 1 and 2 are not read.
TEST_F(RenderParamsLua, AofxLayerTableFilledStrictly) {
    ExpectAssertions expect;
    LogCapture log;
    const AofxParams* p = Aofx("return { m_enabled = false, m_layers = { { layerProcess = 3 } } }");
    ASSERT_NE(p, nullptr);
    // A layer has 18 members and the table names one, which leaves 17 reports.
    EXPECT_EQ(expect.Count(), 17);
    EXPECT_EQ(log.Count("was missing from the table"), 17);
    EXPECT_TRUE(log.Has("float AofxLayer::maxRadius was missing from the table"));
    const AofxParams defaults;
    EXPECT_FALSE(p->m_enabled);
    EXPECT_EQ(p->m_layers[0].layerProcess, AofxLayerProcess::Deinterleave_8);
    // The expected layer is the default with the one supplied member changed, so any other member
    // the conversion touched would show.
    AofxLayer expected = defaults.m_layers[0];
    expected.layerProcess = AofxLayerProcess::Deinterleave_8;
    EXPECT_TRUE(DifferentMembers(p->m_layers[0], expected).empty());
    EXPECT_TRUE(DifferentMembers(p->m_layers[1], defaults.m_layers[1]).empty());
    EXPECT_TRUE(DifferentMembers(p->m_layers[2], defaults.m_layers[2]).empty());
    // Missing members are assertion reports, not conversion errors: the result is still usable and
    // the error callback stays silent.
    EXPECT_EQ(errors.Calls(), 0);
}

TEST_F(RenderParamsLua, AofxLayerListKeys) {
    // If the list has a key 0, that is layer 0 and key 1 is layer 1; otherwise key 1 is layer 0.
    // In "{ [0] = a, b, c }" Lua gives b and c the keys 1 and 2, so the three fill layers 0 to 2.
    // Layers without an element keep their defaults: Deinterleave_4, Disabled, Disabled.
    const struct {
        const char* name;
        std::string layers;
        AofxLayerProcess::Type expected[3];
    } cases[] = {
        {"keys 0 to 2", "{ [0] = " + LayerTable("0") + ", " + LayerTable("1") + ", " + LayerTable("2") + " }",
         {AofxLayerProcess::Standard, AofxLayerProcess::Deinterleave_2, AofxLayerProcess::Deinterleave_4}},
        {"keys 1 to 4, key 4 ignored",
         "{ " + LayerTable("3") + ", " + LayerTable("2") + ", " + LayerTable("1") + ", " + LayerTable("0") + " }",
         {AofxLayerProcess::Deinterleave_8, AofxLayerProcess::Deinterleave_4, AofxLayerProcess::Deinterleave_2}},
        {"only key 0", "{ [0] = " + LayerTable("1") + " }",
         {AofxLayerProcess::Deinterleave_2, AofxLayerProcess::Disabled, AofxLayerProcess::Disabled}},
        {"empty list keeps every layer", "{}",
         {AofxLayerProcess::Deinterleave_4, AofxLayerProcess::Disabled, AofxLayerProcess::Disabled}},
        {"a hole ends nothing: the length decides", "{ " + LayerTable("1") + " }",
         {AofxLayerProcess::Deinterleave_2, AofxLayerProcess::Disabled, AofxLayerProcess::Disabled}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AofxParams* p = Aofx("return { m_enabled = true, m_layers = " + c.layers + " }");
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(p->m_layers[i].layerProcess, c.expected[i]) << i;
        EXPECT_EQ(lua_gettop(L), m_top);
    }
    EXPECT_EQ(errors.Calls(), 0);
    // A filled layer takes every value of its table.
    const AofxParams* p = Aofx("return { m_enabled = true, m_layers = { [0] = " + LayerTable("0") + " } }");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_layers[0].farCut, 2.0f);
    EXPECT_TRUE(p->m_layers[0].useNormals);
    EXPECT_FALSE(p->m_layers[0].randomTaps);
}

// Layer elements given as objects are copied whole; anything but a table
// for the list, or but a table or layer for an element, is refused.
TEST_F(RenderParamsLua, AofxLayerObjectsAndWrongShapes) {
    // A new layer is all zero, so sampleCount and far are the only members that stand out in the
    // copies.
    Run("layer = GcNew.AofxLayer() SetMembers.AofxLayer(layer, { sampleCount = 2, far = 42 })");
    // The same object fills two elements, which is allowed because each layer receives a copy of
    // it.
    AofxParams* p = Aofx("return { m_enabled = true, m_layers = { layer, layer } }");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_layers[1].sampleCount, AofxSampleCount::High);
    EXPECT_EQ(p->m_layers[1].far, 42.0f);
    // Layer 1 defaults to Disabled. Standard here comes from the object's zeroed member, so the
    // copy did replace the whole layer and not just the members that had been set.
    EXPECT_EQ(p->m_layers[1].layerProcess, AofxLayerProcess::Standard);
    EXPECT_EQ(p->m_layers[2].layerProcess, AofxLayerProcess::Disabled);

    // Lua source has no way to write a null light userdata, so it is pushed from native code and
    // left in a global for the last case.
    lua_pushlightuserdata(L, nullptr);
    lua_setglobal(L, "nothing");
    const struct {
        const char* name;
        const char* layers;
        const char* messagePrefix;
    } cases[] = {
        {"list not a table", "5", "Expected table"},
        {"element a number", "{ 7 }", "Expected struct tavik::AofxLayer, received number"},
        {"element a string", "{ 'x' }", "Expected struct tavik::AofxLayer, received string"},
        {"element of another type", "{ GcNew.BloomLayer() }", "Expected struct tavik::AofxLayer"},
        {"element a null object", "{ nothing }", "NULL reference!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder per case, so that the count and messages[0] belong to this case alone.
        // With no answers queued the conversion gives up after one report.
        errors = {};
        EXPECT_EQ(Aofx(std::string("return { m_enabled = true, m_layers = ") + c.layers + " }"), nullptr);
        ASSERT_EQ(errors.Calls(), 1);
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(errors.messages[0].rfind(c.messagePrefix, 0), 0u) << errors.messages[0];
        EXPECT_EQ(lua_gettop(L), m_top);
    }
}

// Enumeration members take numbers only, stored without a range check;
// numbers without a 32-bit integer value are refused.
TEST_F(RenderParamsLua, EnumerationMembers) {
    // Fractions are cut toward zero, so 2.75 is stored as 2. Both ends of the 32-bit range are
    // accepted and the next integers beyond them, 2^31 and -2^31 - 1, are refused, as are NaN
    // (0/0) and the infinities (1/0, -1/0).
    const struct {
        const char* value;
        bool accepted;
        s32 stored;
    } cases[] = {
        {"7", true, 7},           {"-1", true, -1},     {"2.75", true, 2},         {"-2147483648", true, INT32_MIN},
        {"2147483647", true, INT32_MAX}, {"'Standard'", false, 0}, {"0/0", false, 0}, {"1/0", false, 0},
        {"-1/0", false, 0},       {"2^31", false, 0},   {"-2^31 - 1", false, 0},   {"true", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        errors = {};
        // The same value goes through three routes: a layer table nested in the params, SetMembers
        // called inside a getter, and a table returned by a getter. They must agree on what they
        // accept.
        const std::string layer = std::string("{ [0] = ") + LayerTable(c.value) + " }";
        const AofxParams* p = Aofx("return { m_enabled = true, m_layers = " + layer + " }");
        Run((std::string("function RenderPipe.GetTonemap() local t = GcNew.TonemapParams() "
                         "SetMembers.TonemapParams(t, { curveType = ") +
             c.value + " }) return t end").c_str());
        const TonemapParams tonemap = ScriptGetTonemap(*state, m_pipe);
        // All seven members are given, so no missing member is reported and the enumeration alone
        // decides the outcome.
        Run((std::string("function RenderPipe.GetMotionBlur() return { shutterTime = 1, allowExtrapolate = true,"
                         " blurScale = 1, blurScaleMode = true, enable = true, debugView = true, quality = ") +
             c.value + " } end").c_str());
        const MotionBlurParams blur = ScriptGetMotionBlur(*state, m_pipe);
        if (c.accepted) {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(s32(p->m_layers[0].layerProcess), c.stored);
            EXPECT_EQ(s32(tonemap.curveType), c.stored);
            EXPECT_EQ(s32(blur.quality), c.stored);
            EXPECT_EQ(errors.Calls(), 0);
        } else {
            // The table conversions report to the callback; "SetMembers"
            // raises inside the getter, which the callback hears too.
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(tonemap.curveType, TonemapParams::Log);
            EXPECT_EQ(blur.quality, MotionBlurParams::High);
            // The table says true, yet the result has the starting value: one refused member drops
            // the whole record and nothing of it is kept.
            EXPECT_FALSE(blur.debugView);
            // One report from each route, in the order of the calls above, which is what the
            // message indexes below rely on.
            ASSERT_EQ(errors.Calls(), 3);
            EXPECT_EQ(errors.messages[0].rfind("Expected enum tavik::AofxLayerProcess::Type, received", 0), 0u)
                << errors.messages[0];
            // This error is raised inside the running getter, so the text is looked for anywhere
            // in the message and not just at its start.
            EXPECT_NE(errors.messages[1].find("Expected enum tavik::TonemapParams::CurveType, received"),
                      std::string::npos)
                << errors.messages[1];
            EXPECT_EQ(errors.messages[2].rfind("Expected enum tavik::MotionBlurParams::Quality, received", 0), 0u)
                << errors.messages[2];
        }
    }
}

// SetMembers is meant for partial tables: members absent from the outermost table keep their
// values and are not reported.
TEST_F(RenderParamsLua, SetMembersLeavesAbsentMembersAlone) {
    Run("p = GcNew.AofxParams() SetMembers.AofxParams(p, { m_enabled = false })");
    const AofxParams* p = Global<AofxParams>("p");
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->m_enabled);
    EXPECT_EQ(p->m_layers[0].maxRadius, 20.0f);

    // A nested record's table is not the outermost one: each member it
    // leaves out is reported, and keeps its value all the same.
    {
        ExpectAssertions expect;
        Run("t = GcNew.TonemapParams() SetMembers.TonemapParams(t, { exposure = 4, sCurve = { slope = 2 } })");
        // Of sCurve's members only slope is given and the other three are reported. The many
        // members absent from the outer table add nothing to the count.
        EXPECT_EQ(expect.Count(), 3);
    }
    const TonemapParams* t = Global<TonemapParams>("t");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->exposure, 4.0f);
    EXPECT_EQ(t->sCurve.slope, 2.0f);
    EXPECT_EQ(t->sCurve.shoulder, 3.0f);
    EXPECT_EQ(t->gamma, 2.2f);
    EXPECT_EQ(errors.Calls(), 0);

    // Each of these raises a Lua error: too few arguments, a number where a table belongs, a nil
    // target and too many arguments.
    const struct {
        const char* source;
        const char* message;
    } cases[] = {
        {"SetMembers.AofxParams(p)", "Expected 2 args, received 1"},
        {"SetMembers.AofxLayer(GcNew.AofxLayer(), 5)", "This type does not support conversion from a table"},
        {"SetMembers.AofxParams(nil, {})", "NULL reference"},
        {"SetMembers.BloomConfig(GcNew.BloomConfig(), {}, {})", "Expected 2 args, received 3"},
    };
    // A wrong argument count is also an assertion report.
    ExpectAssertions expect;
    for (const auto& c : cases) EXPECT_NE(Error(c.source).find(c.message), std::string::npos) << c.source;
}

// The getters' table results: every member is required; each one missing is
// reported and keeps the starting value.
TEST_F(RenderParamsLua, GetterTablesReportMissingMembers) {
    // The key "extra" matches no member. It causes no error and leaves the record as if it were
    // not there.
    Run("function RenderPipe.GetBloom() return { flaresIntensity = 1, extra = 5 } end "
        "function RenderPipe.GetTonemap() return {} end "
        "function RenderPipe.GetMotionBlur() return { enable = false } end");
    {
        ExpectAssertions expect;
        const BloomConfig bloom = ScriptGetBloom(*state, m_pipe);
        EXPECT_EQ(expect.Count(), 7);
        EXPECT_EQ(bloom.flaresIntensity, 1.0f);
        BloomConfig expected{};
        expected.flaresIntensity = 1.0f;
        EXPECT_TRUE(DifferentMembers(bloom, expected).empty());
    }
    {
        ExpectAssertions expect;
        LogCapture log;
        const TonemapParams tonemap = ScriptGetTonemap(*state, m_pipe);
        EXPECT_EQ(expect.Count(), 31);
        // A nested record that is left out is reported under its own name, like any other member.
        EXPECT_TRUE(log.Has("TonemapParams::s2Curve was missing from the table"));
        EXPECT_TRUE(DifferentMembers(tonemap, TonemapParams()).empty());
    }
    {
        ExpectAssertions expect;
        const MotionBlurParams blur = ScriptGetMotionBlur(*state, m_pipe);
        // Seven members less the one given.
        EXPECT_EQ(expect.Count(), 6);
        MotionBlurParams expected;
        expected.enable = false;
        EXPECT_TRUE(DifferentMembers(blur, expected).empty());
    }
    EXPECT_EQ(errors.Calls(), 0);
}

// A getter that does not exist is a normal case, unlike one that fails or returns nil: no log line
// and no error, just the starting values.
TEST_F(RenderParamsLua, MissingGettersGiveTheStartingValuesQuietly) {
    LogCapture log;
    // No getters in the table, then no table at all.
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(DifferentMembers(ScriptGetBloom(*state, m_pipe), BloomConfig()).empty());
        EXPECT_TRUE(DifferentMembers(ScriptGetTonemap(*state, m_pipe), TonemapParams()).empty());
        EXPECT_TRUE(DifferentMembers(ScriptGetMotionBlur(*state, m_pipe), MotionBlurParams()).empty());
        // Releasing at the end of the first round leaves the reference empty for the second, which
        // then stands for a script without any table. The test keeps a second release from
        // happening.
        if (!m_pipe.Empty()) m_pipe.Release(L);
    }
    // A getter name holding something other than a function counts as missing too. The old
    // reference is gone, so the new table has to be looked up.
    Run("RenderPipe = { GetBloom = 5 }");
    TryGetGlobal(m_pipe, L, LuaGlobalKey(render_pipe_script::kRenderPipe, true));
    EXPECT_EQ(ScriptGetBloom(*state, m_pipe).layerFull.repeats, 0);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(errors.Calls(), 0);
}

// A failed call or a result of the wrong type goes to the error callback:
// 0 runs the call again, 1 gives the starting value.
TEST_F(RenderParamsLua, ErrorCallbackRetriesOrGivesUp) {
    // The counter lives in a Lua global and so survives the failed call: the first run raises an
    // error, the second returns an exposure of 5.
    Run("tries = 0 "
        "function RenderPipe.GetTonemap() tries = tries + 1 "
        "  if tries == 1 then error('first try fails') end "
        "  local t = GcNew.TonemapParams() SetMembers.TonemapParams(t, { exposure = 5 }) return t end");
    // The queued 0 answers the first error and asks for the call to be repeated.
    errors.answers = {0};
    EXPECT_EQ(ScriptGetTonemap(*state, m_pipe).exposure, 5.0f);
    // Two runs for one reported error: the retry calls the getter again from its start.
    EXPECT_EQ(Eval("tries"), "2");
    ASSERT_EQ(errors.Calls(), 1);
    EXPECT_NE(errors.messages[0].find("first try fails"), std::string::npos);

    // The empty text of the first case matches any message, so that case checks only the single
    // report and the starting values.
    const struct {
        const char* getter;
        const char* messagePrefix;
    } cases[] = {
        {"error('always')", ""},
        {"return 5", "Expected struct tavik::MotionBlurParams, received number"},
        {"return nil", "Expected struct tavik::MotionBlurParams, received nil"},
        {"return GcNew.TonemapParams()", "Expected struct tavik::MotionBlurParams"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.getter);
        Run((std::string("function RenderPipe.GetMotionBlur() ") + c.getter + " end").c_str());
        errors = {};
        // The answer must be queued after the reset, which would otherwise wipe it.
        errors.answers = {1};
        const MotionBlurParams blur = ScriptGetMotionBlur(*state, m_pipe);
        EXPECT_TRUE(DifferentMembers(blur, MotionBlurParams()).empty());
        ASSERT_EQ(errors.Calls(), 1);
        EXPECT_NE(errors.messages[0].find(c.messagePrefix), std::string::npos) << errors.messages[0];
        EXPECT_EQ(lua_gettop(L), m_top);
    }
}

// The shipped script gives every member of every record: nothing reported.
TEST_F(RenderParamsLua, ShippedScriptGivesCompleteRecords) {
    const std::string script = ReadFile(TAVIK_SAMPLE_SOURCE "/packs/game/render.lua");
    ASSERT_FALSE(script.empty());
    // The script is run before the recorders are set up, so they count only what the conversions
    // report.
    Run(script.c_str());
    ExpectAssertions expect;
    LogCapture log;
    const BloomConfig bloom = ScriptGetBloom(*state, m_pipe);
    // A zero here would mean the getter was not used, because zero is the starting value of every
    // bloom member.
    EXPECT_GT(bloom.layerFull.repeats, 0);
    EXPECT_GT(bloom.flaresIntensity, 0.0f);
    // For tonemap and motion blur the script repeats the native starting values. Changing either
    // side alone fails here, so the two have to be edited together.
    EXPECT_TRUE(DifferentMembers(ScriptGetTonemap(*state, m_pipe), TonemapParams()).empty());
    EXPECT_TRUE(DifferentMembers(ScriptGetMotionBlur(*state, m_pipe), MotionBlurParams()).empty());
    // GetAofx is a plain global function and not part of RenderPipe, hence no m_pipe argument.
    const AofxParams* aofx = ScriptGetAofx(*state, &m_frame.Get());
    ASSERT_NE(aofx, nullptr);
    const AofxParams defaults;
    EXPECT_EQ(aofx->m_enabled, defaults.m_enabled);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(DifferentMembers(aofx->m_layers[i], defaults.m_layers[i]).empty()) << i;
    EXPECT_EQ(expect.Count(), 0);
    EXPECT_TRUE(log.Lines().empty());
    EXPECT_EQ(errors.Calls(), 0);
}

}  // namespace
}  // namespace tavik::test
