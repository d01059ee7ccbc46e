// The renderer's script bindings, driven from Lua against a headless
// renderer: the constant tables, the methods and their argument errors,
// the refused constructors and conversion, and the queued form of a call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lua_support.h"
#include "support/imgui_headless.h"
#include "tavik/core/message.h"
#include "tavik/core/thread/thread.h"
#include "tavik/gx/gx_lua.h"
#include "tavik/imgui/imgui_lua_types.h"
#include "tavik/imgui/imgui_renderer.h"

namespace tavik {
namespace {

// Registers the renderer's script types in a fresh Lua state and calls them as a script would,
// with the renderer and a thread id as globals. The tests cover the records and constant tables,
// frame and lock calls, argument errors, refused construction, and a call queued from native code.
// The renderer, the thread id and m_open are shared state: a test that leaves a frame open must
// set m_open, so that the destructor can end the frame while the renderer still exists, and clear
// it once a script has ended it.
class ImGuiLuaTest : public test::LuaFixture {
protected:
    ImGuiLuaTest() {
        RegisterImGuiTypes(L);
        m_thread.mask = 1;
        m_thread.poolSize = 1;
        m_thread.poolMask = 1;
        LuaPushPointer(L, &m_gui.Renderer());
        lua_setglobal(L, "renderer");
        LuaPushPointer(L, &m_thread);
        lua_setglobal(L, "thread");
    }
    ~ImGuiLuaTest() override {
        if (m_open) m_gui.Renderer().EndFrame(m_thread);
    }

    test::ImGuiHeadless m_gui;
    internal::ThreadId m_thread{};
    bool m_open = false;
};

// Later code picks records by position, 0 for the renderer and 6 and 7 for the vectors, so the
// order is part of what is checked.
TEST_F(ImGuiLuaTest, TheTypesComeInTheirOrderWithTheirNativeSizes) {
    struct Case {
        const char* name;
        u32 size, alignment;
        u32 enumerators;
    } cases[] = {{"ImGuiRenderer", u32(sizeof(ImGuiRenderer)), u32(alignof(ImGuiRenderer)), 0},
                 {"ImGui", 1, 1, 0},
                 {"ImGuiWindowFlags", 4, 4, 0},
                 {"ImGuiInputTextFlags", 4, 4, 16},
                 {"ImGuiSelectableFlags", 4, 4, 3},
                 {"ImGuiKey", 4, 4, 19},
                 {"ImVec2", 8, 4, 0},
                 {"ImVec4", 16, 4, 0}};
    ASSERT_EQ(ImGuiLuaTypes().Size(), std::size(cases));
    for (u32 i = 0; i < ImGuiLuaTypes().Size(); ++i) {
        const bind::TypeBinding& t = *ImGuiLuaTypes()[i];
        EXPECT_STREQ(t.name, cases[i].name);
        EXPECT_EQ(t.size, cases[i].size) << t.name;
        EXPECT_EQ(t.alignment, cases[i].alignment) << t.name;
        EXPECT_EQ(t.enumMembers.Size(), cases[i].enumerators) << t.name;
    }
    // The vectors' constructors are described for native code only.
    for (const char* vector : {"ImVec2", "ImVec4"}) {
        const bind::TypeBinding& t = *ImGuiLuaTypes()[std::strcmp(vector, "ImVec2") == 0 ? 6 : 7];
        ASSERT_EQ(t.constructors.Size(), 3u) << vector;
        EXPECT_STREQ(t.constructors[0].name, t.size == 8 ? "float, float" : "float, float, float, float");
        EXPECT_STREQ(t.constructors[1].name, "[default]");
        EXPECT_STREQ(t.constructors[2].name, "[copy]");
        // With no luaGcNew the registration leaves no GcNew entry, so the lookup itself gives nil.
        // This differs from the renderer, whose entry exists and refuses when called.
        for (const bind::ConstructorBinding& c : t.constructors) EXPECT_EQ(c.luaGcNew, nullptr) << vector;
        EXPECT_EQ(Eval(("GcNew." + std::string(vector)).c_str()), "nil");
    }
    alignas(16) float made[4] = {};
    // Constructors take one packed block of arguments and raw storage; calling the record directly
    // shows that the native path works although scripts have none.
    const auto components = bind::PackArgs<bind::ArgLayout<float, float, float, float>>(1.0f, 2.0f, 3.0f, 4.0f);
    ImGuiLuaTypes()[7]->constructors[0].construct(made, &components);
    EXPECT_EQ(made[3], 4.0f);
}

TEST_F(ImGuiLuaTest, TheConstantTablesHoldTheirScriptValues) {
    // The two flags share no bit, so adding them equals or-ing them: 16384 + 32768 = 49152. Lua
    // tables hold plain numbers, so scripts can combine flags this way.
    EXPECT_EQ(Eval("ImGuiInputTextFlags.ReadOnly + ImGuiInputTextFlags.Password"), "49152");
    EXPECT_EQ(Eval("ImGuiKey.Z"), "20");
    EXPECT_EQ(Eval("ImGuiKey.A"), "15");
    // The values 9 and 12 lie between named keys but belong to no entry, so a walk over the whole
    // table must not find them.
    Run("holes = 0 for _, v in pairs(ImGuiKey) do if v == 9 or v == 12 then holes = holes + 1 end end");
    EXPECT_EQ(Eval("holes"), "0");
    EXPECT_EQ(Eval("ImGuiSelectableFlags.AllowDoubleClick"), "4");
    // The inner next gives the first key and the outer one looks for a second; nil means there is
    // exactly one entry.
    EXPECT_EQ(Eval("next(ImGuiWindowFlags, next(ImGuiWindowFlags))"), "nil") << "RawPointer alone";
    EXPECT_EQ(Eval("type(ImGui)"), "table");
}

TEST_F(ImGuiLuaTest, ScriptsOpenAndCloseTheFrameAndGetNoQueuedEntries) {
    // The first two calls return false and the third opens the frame. The answers are kept in a
    // table because table.concat takes strings and numbers only, hence the tostring calls below.
    Run("opened = {} for i = 1, 3 do opened[i] = renderer:BeginFrame(thread, 1 / 60) end");
    m_open = true;
    EXPECT_EQ(Eval("table.concat({tostring(opened[1]), tostring(opened[2]), tostring(opened[3])}, ' ')"),
              "false false true");
    EXPECT_EQ(ImGuiRenderer::Current(), &m_gui.Renderer());
    EXPECT_EQ(Eval("(renderer:EndFrame(thread))"), "nil");
    // Cleared as soon as the script has ended the frame, or the destructor would end it a second
    // time.
    m_open = false;
    EXPECT_EQ(ImGuiRenderer::Current(), nullptr);
    // The push table stays empty for scripts even though the record has queued forms, which the
    // last test calls from C++.
    EXPECT_EQ(Eval("next(ImGuiRenderer_Push)"), "nil");
}

// The call reports one assertion, returns nil and leaves the lock free; ran stays nil because the
// function is never called.
TEST_F(ImGuiLuaTest, LockTakesAndReleasesTheLockWithoutRunningTheFunction) {
    test::ExpectAssertions expect;
    EXPECT_EQ(Eval("(renderer:Lock(function() ran = true end))"), "nil");
    EXPECT_EQ(Eval("ran"), "nil");
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_FALSE(m_gui.Renderer().dbg_IsLocked());
}

TEST_F(ImGuiLuaTest, WrongArgumentsRaiseTheBindingsErrors) {
    struct Case {
        const char* source;
        const char* text;
    } cases[] = {
        {"renderer:BeginFrame(thread)", "Expected 3 args, received 2"},
        {"renderer:Lock()", "Expected 2 args, received 1"},
        {"ImGuiRenderer.EndFrame(nil, thread)", "NULL reference!"},
        {"ImGuiRenderer.Lock(nil, print)", "NULL reference!"},
        {"ImGuiRenderer.EndFrame(newproxy(), thread)", "Unknown userdata type"},
        {"renderer:EndFrame(newproxy())", "Unknown userdata type"},
        {"renderer:EndFrame(nil)", "Argument 2 is a NULL reference"},
        {"renderer:EndFrame(renderer)", "Expected struct tavik::ThreadId"},
        {"renderer:Render(thread, renderer, 5)", "Expected class tavik::GpuContext"},
        {"SetMembers.ImGuiRenderer(renderer, {})", "This type does not support conversion from a table"},
        {"SetMembers.ImGuiRenderer(nil, {})", "NULL reference"},
        {"SetMembers.ImGuiRenderer(renderer)", "Expected 2 args, received 1"},
    };
    // The texts are searched for inside the message, so any words around them do not matter.
    // Counts include self, which is why renderer:Lock() is 1 of 2. newproxy makes a userdata that
    // no binding knows.
    for (const Case& c : cases) {
        test::ExpectAssertions expect;
        const std::string message = Error(c.source);
        EXPECT_NE(message.find(c.text), std::string::npos) << c.source << " gave: " << message;
    }
    // None of the failed calls, the Lock ones included, may leave the renderer locked.
    EXPECT_FALSE(m_gui.Renderer().dbg_IsLocked());
}

TEST_F(ImGuiLuaTest, TheRendererCannotBeMadeOrCopiedFromScripts) {
    struct Case {
        const char* source;
    } cases[] = {{"return GcNew.ImGuiRenderer()"},
                 {"return GcClone.ImGuiRenderer(renderer)"},
                 {"return Scope.ImGuiRenderer(scope)"},
                 {"return ScopeClone.ImGuiRenderer(scope, renderer)"}};
    LocalScope<256> scope("lua test");
    LuaPushPointer(L, &scope.Get());
    lua_setglobal(L, "scope");
    for (const Case& c : cases) {
        test::ExpectAssertions expect;
        ASSERT_EQ(luaL_loadstring(L, c.source), 0);
        // pcall has to succeed: a refused construction is reported and gives nil, and only wrong
        // arguments raise an error. Calling Lua directly keeps a real nil apart from text that
        // merely reads so.
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << c.source << ": " << lua_tostring(L, -1);
        EXPECT_TRUE(lua_isnil(L, -1)) << c.source;
        lua_pop(L, 1);
        EXPECT_TRUE(expect.Saw("false")) << c.source;
    }
}

TEST_F(ImGuiLuaTest, AQueuedBeginFrameWritesItsResultByte) {
    const bind::TypeBinding& type = *ImGuiLuaTypes()[0];
    const bind::MethodBinding* begin = nullptr;
    for (const bind::MethodBinding& m : type.methods)
        if (std::strcmp(m.name, "BeginFrame") == 0) begin = &m;
    ASSERT_TRUE(begin && begin->pushWrapper);
    // Each renderer method except Lock, which takes a script function, can be queued.
    for (const bind::MethodBinding& m : type.methods)
        EXPECT_EQ(m.pushWrapper != nullptr, std::strcmp(m.name, "Lock") != 0) << m.name;

    LocalScope<1024> scope("queued");
    CallBuffer buffer(scope.Get());
    const auto block = bind::PackMethodArgs<&ImGuiRenderer::BeginFrame>(m_thread, 1.0f / 60);
    // Pushing returns the call's number, 0, 1 and 2, and only records the call. The same argument
    // block serves all three.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(begin->pushWrapper(buffer, &m_gui.Renderer(), &block, sizeof(block)), u16(i));
    ASSERT_EQ(buffer.CallCount(), 3u);
    alignas(16) u8 results[64];
    // The fill value makes any byte that a call did not write recognisable afterwards.
    std::memset(results, 0xAA, sizeof results);
    // The calls run in the order they were pushed, each writing at its own offset. As with direct
    // calls, the third BeginFrame is the one that opens the frame, so the results are 0, 0 and 1.
    for (const CallBuffer::Call* c = buffer.First(); c; c = c->next) {
        EXPECT_EQ(c->resultSize, 1u);
        c->execute(c->user, c->args, results + c->resultOffset);
    }
    // The third call has opened a frame that no queued call ends, so the destructor must.
    m_open = true;
    const CallBuffer::Call* c = buffer.First();
    EXPECT_EQ(results[c->resultOffset], 0);
    EXPECT_EQ(results[c->next->resultOffset], 0);
    EXPECT_EQ(results[c->next->next->resultOffset], 1);
    // The next byte keeps its fill, so the result is a single byte and the second call's result
    // does not start right behind it.
    EXPECT_EQ(results[c->resultOffset + 1], 0xAA) << "one byte only";
}

}  // namespace
}  // namespace tavik
