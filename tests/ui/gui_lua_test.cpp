// The script GUI's bindings, driven from Lua on a real context: argument
// counts and conversions, the objects handed back, the constructor and
// conversion entries, and the deferred forms' blocks and result slots.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gui_fixture.h"
#include "support/harness.h"
#include "tavik/core/message.h"
#include "tavik/gx/gx_lua.h"
#include "tavik/lua/lua.h"
#include "tavik/lua/lua_glue.h"
#include "tavik/ui/gui_asset_scope.h"
#include "tavik/ui/gui_lua_types.h"

namespace tavik {
namespace {

// Runs short pieces of Lua against the GUI bindings and checks what reaches C++: error messages,
// recorded draw commands, changed objects and packed deferred calls. Setup opens a GUI frame on a
// fresh Lua state and publishes the context, asset scope, device and default font as globals. A
// test feeds source through a protected run, then reads back the context's command list or the Lua
// stack. Lua globals such as the open window and its canvas survive from one run to the next
// within a test, while locals end with their chunk. The state is destroyed before the objects its
// globals point to.
int Go(LuaState*, void*, const char*) { return 1; }

class GuiLuaTest : public test::GuiFixture {
protected:
    // A failed ASSERT in the base setup returns from that function alone, so the check has to come
    // before m_gui is dereferenced here.
    void SetUp() override {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;
        // The state takes the handler by address; m_handler is declared before m_lua so that it is
        // also destroyed after it.
        m_lua = std::make_unique<LuaState>(nullptr, &m_handler);
        L = m_lua->L;
        RegisterGuiTypes(L);
        m_context = GetScope().New<GuiContext>(GetScope(), *m_gui);
        // The layout width equals the display width, so one layout unit is one pixel, and the
        // windows test can expect 1920 by 1080 for both the viewport and the layout.
        m_context->BeginFrame(0, 0, 1920, 1080, 1920.0f);
        m_assets = GetScope().New<GuiAssetScope>(GetScope(), *m_gui);
        Set("context", m_context);
        Set("assets", m_assets);
        Set("device", m_device);
        Set("font", &m_gui->m_fonts.DefaultFont()->handle);
    }
    void TearDown() override {
        // Lua goes first, while everything its globals refer to still exists. The asset scope then
        // drops its graphics before the base class tears down the GUI device and the GPU device.
        // The null test covers a setup that stopped early.
        m_lua.reset();
        if (m_assets) m_assets->DisposeGraphics(*m_device);
        GuiFixture::TearDown();
    }
    // T is deduced from the argument, so the static type of the pointer decides the type the
    // object is pushed as; a caller casts first to publish it as a base type.
    template <class T>
    void Set(const char* name, T* object) {
        LuaPushPointer(L, object);
        lua_setglobal(L, name);
    }
    // The message of a protected run of source; "" when it succeeded.
    std::string Error(const std::string& source) {
        // A syntax error and a runtime error both leave their message on top of the stack, so one
        // branch handles both. The text is copied before the pop, because Lua may collect the
        // string afterwards. Success asks for no results, which keeps the stack level.
        if (luaL_loadstring(L, source.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
            std::string message = lua_tostring(L, -1);
            lua_pop(L, 1);
            return message;
        }
        return "";
    }
    void Run(const std::string& source) { ASSERT_EQ(Error(source), "") << source; }
    // Gathers pointers to the commands themselves, not copies, in the order nk_foreach visits
    // them.
    std::vector<const nk_command*> Commands() {
        std::vector<const nk_command*> out;
        const nk_command* c;
        nk_foreach(c, m_context->m_kit) out.push_back(c);
        return out;
    }
    // The commands the window records after its own background.
    size_t Drawn() { return Commands().size(); }

    LuaErrorHandler m_handler{nullptr, &Go};
    std::unique_ptr<LuaState> m_lua;
    lua_State* L = nullptr;
    GuiContext* m_context = nullptr;
    GuiAssetScope* m_assets = nullptr;
};

// Leaves w and canvas as globals and the window open, so later runs can draw into it until they
// call w:End().
constexpr const char* kOpen = "w = context:FullWindow() canvas = w:GetCanvas() ";

TEST_F(GuiLuaTest, WrongCountsTypesAndNullsAreLuaErrorsThatDrawNothing) {
    Run(kOpen);
    // Counted once the window is open, so its background is already in the number.
    const size_t before = Drawn();
    const struct {
        // Counts and argument numbers include the receiver: canvas: plus five numbers makes 6 of
        // the 7 that StrokeLine wants, and the nil point list is argument 2. The message is
        // matched as a substring.
        const char* call;
        const char* message;
    } cases[] = {
        {"canvas:StrokeLine(1, 2, 3, 4, 5)", "Expected 7 args, received 6"},
        {"GuiCanvas.StrokeLine(nil, 1, 2, 3, 4, 5, 6)", "Expected struct GuiCanvas, received nil"},
        {"canvas:StrokeLine(1, 2, 3, 'x', 5, 6)", "Expected float, received string"},
        {"canvas:StrokePolyline(nil, 1, -1)",
         "Argument 2 is a NULL reference (struct tavik::ArrayData<float,0> &)"},
        {"assets:LoadUiImage(nil, 'a.png')", "Argument 2 is a NULL reference (class tavik::GpuDevice &)"},
        {"assets:LoadUiImage(device, 5)", "Expected string"},
        {"GuiAssetScope.GetFont(nil, 'a', 1)", "Expected class GuiAssetScope, received nil"},
        {"GcNew.GuiFontName(1)", "Expected 0 args, received 1"},
        {"SetMembers.GuiCanvas(canvas, {})", "This type does not support conversion from a table"},
        {"SetMembers.GuiCanvas(nil, {})", "NULL reference"},
        {"SetMembers.GuiCanvas(canvas)", "Expected 2 args, received 1"},
        // A font made by a script has no width function.
        {"nk_user_font.GetWidth(GcNew.nk_user_font(), 'a')", "NULL reference!"},
        // Placeholders are no window or canvas.
        {"GcNew.GuiCanvas():FillRect(0, 0, 1, 1, 0, -1)", "Expected struct GuiCanvas, received placeholder"},
        {"GcNew.CurrentGuiWindow():End()", "Expected struct CurrentGuiWindow, received placeholder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        test::ExpectAssertions asserts;
        // The streamed second call to Error runs only when the expectation fails, so a passing
        // case executes its source once.
        EXPECT_NE(Error(c.call).find(c.message), std::string::npos) << Error(c.call);
    }
    EXPECT_EQ(Drawn(), before);
    Run("w:End()");
}

TEST_F(GuiLuaTest, ColoursAreWholeNumbersOfTheirLowThirtyTwoBitsAndAlphaZeroDrawsNothing) {
    Run(kOpen);
    const struct {
        // The top byte is alpha and the lowest byte is red, so 0xFF0000FF is opaque red. -1 has
        // all of its low 32 bits set and gives opaque white; the 0.9 added to 0xFF000010 is
        // dropped, leaving red at 0x10.
        const char* colour;
        bool drawn;
        nk_color recorded;
    } cases[] = {
        {"0x00FFFFFF", false, {}},
        {"0xFF0000FF", true, {255, 0, 0, 255}},
        {"-1", true, {255, 255, 255, 255}},
        {"0xFF000010 + 0.9", true, {0x10, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.colour);
        // Taken again for each colour, since the commands of earlier cases stay in the same
        // window.
        const size_t before = Drawn();
        Run(std::string("assert(canvas:FillRect(0, 0, 10, 10, 0, ") + c.colour + ") == nil)");
        ASSERT_EQ(Drawn(), before + (c.drawn ? 1 : 0));
        if (!c.drawn) continue;
        // The cast holds because the count above proved that a command was added, and a Nuklear
        // command struct starts with the common header.
        const auto* rect = reinterpret_cast<const nk_command_rect_filled*>(Commands().back());
        EXPECT_EQ(rect->color.r, c.recorded.r);
        EXPECT_EQ(rect->color.g, c.recorded.g);
        EXPECT_EQ(rect->color.b, c.recorded.b);
        EXPECT_EQ(rect->color.a, c.recorded.a);
    }
    Run("w:End()");
}

TEST_F(GuiLuaTest, WindowsAndTheirResultsComeBackAsReferencesNumbersAndBooleans) {
    Run("a = context:Window('Title', nil, 10, 20, 300, 200, 0) assert(a ~= nil)");
    // select('#', ...) counts the returned values, which shows that bounds and sizes come back as
    // separate numbers and not as a table.
    Run("assert(type(a:HasFocus()) == 'boolean' and type(a:IsHovered()) == 'boolean')\n"
        "assert(select('#', a:GetBounds()) == 4 and select('#', a:GetSize()) == 2)\n"
        "assert(select('#', context:GetDisplayViewportAndLayoutSize()) == 6)\n"
        "local x, y, w, h = a:GetBounds() assert(x == 10 and y == 20 and w == 300 and h == 200)\n"
        "local _, _, vw, vh, lw, lh = context:GetDisplayViewportAndLayoutSize()\n"
        "assert(vw == 1920 and vh == 1080 and lw == 1920 and lh == 1080)\n"
        "b = a:GetCanvas() assert(b ~= nil)\n");
    // Two references to the one context are equal.
    Set("other", static_cast<CurrentGuiWindow*>(m_context));
    Run("assert(a == other)\n a:End()");
    EXPECT_EQ(m_context->m_kit->windows[0].used, nk_true);
}

TEST_F(GuiLuaTest, PointListsFromTablesAreCopiesAndArraysAreMovedByTheOrigin) {
    ArrayData<float> points(4, MemoryTag());
    for (u32 i = 0; i < 4; ++i) points[i] = float(i);
    Set("points", &points);
    Run("w = context:ThinWindow(100, 50, 400, 300) canvas = w:GetCanvas()\n"
        "t = {0, 1, 2, 3}\n"
        "canvas:StrokePolyline(t, 1, -1)\n"
        "assert(t[1] == 0 and t[2] == 1 and t[3] == 2 and t[4] == 3)\n"
        "canvas:StrokePolyline(points, 1, -1)\n"
        "w:End()");
    // The window's origin (100, 50) is added to alternating x and y values: 0, 1, 2, 3 becomes
    // 100, 51, 102, 53. The Lua table with the same numbers kept its values.
    EXPECT_EQ(points[0], 100.0f);
    EXPECT_EQ(points[1], 51.0f);
    EXPECT_EQ(points[2], 102.0f);
    EXPECT_EQ(points[3], 53.0f);
}

TEST_F(GuiLuaTest, TextFontsAlignmentsAndWidths) {
    test::LogCapture logs;
    Run(kOpen);
    const size_t before = Drawn();
    Run("assert(canvas:DrawText(0, 0, 100, 20, 'hello', nil, -1) == nil)");
    EXPECT_EQ(Drawn(), before);
    EXPECT_TRUE(logs.Has("Tried to draw text with null font (hello)"));
    Run("canvas:DrawTextAligned(0, 0, 100, 20, 'hi', font, -1, GuiCanvas.BottomRight)");
    EXPECT_EQ(Drawn(), before + 1);
    Run("assert(GuiCanvas.MiddleCenter == 4 and GuiCanvas.BottomRight == 8 and GuiCanvas.TopLeft == 0)\n"
        "w:End()");
    const nk_user_font& f = m_gui->m_fonts.DefaultFont()->handle;
    lua_getglobal(L, "font");
    lua_getfield(L, -1, "GetWidth");
    // The stack holds the font and then GetWidth, so index -2 copies the font as the receiver. The
    // call consumes the function and both arguments, leaving the font and the result for the final
    // pop of two.
    lua_pushvalue(L, -2);
    lua_pushstring(L, "width");
    ASSERT_EQ(lua_pcall(L, 2, 1, 0), 0) << lua_tostring(L, -1);
    EXPECT_FLOAT_EQ(float(lua_tonumber(L, -1)), f.width(f.userdata, f.height, "width", 5));
    lua_pop(L, 2);
}

TEST_F(GuiLuaTest, ConstructorEntriesAndFontNamesFromTables) {
    test::ExpectAssertions asserts;
    Run("assert(GcNew.GuiContext() == nil and GcNew.GuiAssetScope() == nil)");
    Run("n = GcNew.GuiFontName()\n"
        "SetMembers.GuiFontName(n, {name = 'face.ttf', sizes = {12, 14.5}})\n"
        "f = GcNew.nk_user_font()");
    lua_getglobal(L, "n");
    // The pointer stays usable after the pop because the global n still holds the object.
    const GuiFontName* name = FetchLuaPointer<GuiFontName>(L, -1, lua_type(L, -1));
    lua_pop(L, 1);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->name.c_str(), "face.ttf");
    ASSERT_EQ(name->sizes.size(), 2u);
    EXPECT_EQ(name->sizes[1], 14.5f);
    // A table in place of the object is refused after the report.
    EXPECT_NE(Error("SetMembers.GuiFontName({}, {name = 'x'})").find("if a scratch scope is provided"),
              std::string::npos);
    EXPECT_TRUE(asserts.Saw("scratch"));
}

// The deferred form of each kind of method: the block it packs and the
// result slot its call writes.
TEST_F(GuiLuaTest, DeferredFormsCarryTheirBlocksAndResultSlots) {
    struct Row {
        const char* type;
        const char* method;
        // Bytes of the result slot: 0 for no result, 1 for a bool, 4 for a float, 8 for two floats
        // or a 64-bit pointer, 16 for four floats and 24 for six.
        u32 result;
    } rows[] = {
        {"CurrentGuiWindow", "End", 0},          {"CurrentGuiWindow", "HasFocus", 1},
        {"CurrentGuiWindow", "GetWidth", 4},     {"CurrentGuiWindow", "GetPosition", 8},
        {"CurrentGuiWindow", "GetCanvas", 8},    {"CurrentGuiWindow", "GetBounds", 16},
        {"GuiContext", "FullWindow", 8},         {"GuiContext", "GetDisplayViewportAndLayoutSize", 24},
        {"GuiCanvas", "DisableScissor", 0},      {"GuiAssetScope", "LoadFont", 0},
    };
    const auto none = bind::PackMethodArgs<&CurrentGuiWindow::End>();
    const auto font = bind::PackMethodArgs<&GuiAssetScope::LoadFont>("face.ttf", 12.0f);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.method);
        const bind::TypeBinding* type = nullptr;
        for (const bind::TypeBinding* t : GuiLuaTypes())
            if (std::strcmp(t->name, r.type) == 0) type = t;
        ASSERT_NE(type, nullptr);
        const bind::MethodBinding* m = nullptr;
        for (const bind::MethodBinding& each : type->methods)
            if (std::strcmp(each.name, r.method) == 0) m = &each;
        ASSERT_TRUE(m && m->pushWrapper && m->callWrapper && m->luaCall);
        // C++ can queue the method through its wrappers, but there is no entry for queueing it
        // from Lua.
        EXPECT_EQ(m->luaPush, nullptr);
        // A new scope and buffer for each row make the call count 1 and the first call the one
        // just pushed.
        LocalScope<1024> scope("deferred");
        CallBuffer buffer(scope.Get());
        const bool withArgs = std::strcmp(r.method, "LoadFont") == 0;
        if (withArgs)
            m->pushWrapper(buffer, m_assets, &font, sizeof(font));
        else
            m->pushWrapper(buffer, m_context, &none, sizeof(none));
        ASSERT_EQ(buffer.CallCount(), 1u);
        EXPECT_EQ(buffer.First()->resultSize, r.result);
    }
    // Scripts reach none of them: the queued tables stay empty.
    Run("for _, t in ipairs({GuiContext_Push, CurrentGuiWindow_Push, GuiCanvas_Push, GuiAssetScope_Push}) do\n"
        "  assert(next(t) == nil) end");
}

}  // namespace
}  // namespace tavik
