// The script's font list: its shapes (tables from index 0 or 1, boxed and
// pointer userdata; sizes as numbers or a float array), wrong values reported
// to the error callback, Retry running the call again, and a missing function.
#include "loop/game_systems_lua.h"
#include "lua/lua_support.h"
#include "tavik/ui/gui_lua_types.h"

namespace tavik::test {
namespace {

class GuiFontsCall : public LuaFixture {
protected:
    GuiFontsCall() {
        LuaRegisterTypeMetatables<ArrayData<GuiFontName>>(L, TypeName<ArrayData<GuiFontName>>::Get(),
                                                          &LuaBoxGc<ArrayData<GuiFontName>>);
        // The game's state has the script GUI's types (GcNew, SetMembers).
        RegisterGuiTypes(L);
        native.Allocate(2, MemoryTag());
        native.Data()[0].name = "mono";
        native.Data()[0].sizes.push_back(12.0f);
        native.Data()[1].name = "serif";
        single.name = "title";
        single.sizes.push_back(48.0f);
        single.sizes.push_back(64.0f);
        sizes.Allocate(2, MemoryTag());
        sizes[0] = 9.0f;
        sizes[1] = 11.0f;
        // Script access to the native values: a pointer to each, and a box.
        lua_pushlightuserdata(L, this);
        lua_pushcclosure(
            L,
            [](lua_State* L) {
                auto* self = static_cast<GuiFontsCall*>(lua_touserdata(L, lua_upvalueindex(1)));
                const char* what = lua_tostring(L, 1);
                if (strcmp(what, "array") == 0) {
                    LuaPushPointer(L, &self->native);
                } else if (strcmp(what, "font") == 0) {
                    LuaPushPointer(L, &self->single);
                } else if (strcmp(what, "sizes") == 0) {
                    LuaPushPointer(L, &self->sizes);
                } else {
                    auto* box = new (LuaNewBox<ArrayData<GuiFontName>>(L)) ArrayData<GuiFontName>(1, MemoryTag());
                    box->Data()[0].name = "boxed";
                }
                return 1;
            },
            1);
        lua_setglobal(L, "native");
    }

    std::vector<std::string> Fonts() {
        ArrayData<GuiFontName> fonts;
        CallScriptGuiFonts(fonts, *state);
        std::vector<std::string> names;
        for (const GuiFontName& f : fonts) {
            std::string text = f.name.c_str();
            for (u32 i = 0; i < f.sizes.size(); ++i) text += " " + std::to_string(int(f.sizes[i]));
            names.push_back(text);
        }
        return names;
    }

    ArrayData<GuiFontName> native;
    GuiFontName single;
    ArrayData<float> sizes;
};

TEST_F(GuiFontsCall, ReadsEveryShapeOfTheList) {
    struct Case {
        const char* script;
        std::vector<std::string> fonts;
    };
    const Case cases[] = {
        {"return { [0] = { name = 'a', sizes = { 10, 20 } }, { name = 'b' } }", {"a 10 20", "b"}},
        {"return { { name = 'a' }, { name = 'b', sizes = { 8 } } }", {"a", "b 8"}},
        {"return {}", {}},
        {"return native('array')", {"mono 12", "serif"}},
        {"return native('box')", {"boxed"}},
        {"return { native('font'), { name = 'x' } }", {"title 48 64", "x"}},
        // The sizes copied out of the game's float array.
        {"return { { name = 'f', sizes = native('sizes') } }", {"f 9 11"}},
        {"local f = GcNew.GuiFontName() SetMembers.GuiFontName(f, { name = 's', sizes = { 5 } }) return { f }",
         {"s 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Run((std::string("function GlobalGuiFonts() ") + c.script + " end").c_str());
        EXPECT_EQ(Fonts(), c.fonts);
        EXPECT_EQ(errors.Calls(), 0);
    }
}

TEST_F(GuiFontsCall, WrongValuesGoToTheErrorCallbackAndGivenUpStayEmpty) {
    Run("function GlobalGuiFonts() return nil end");
    EXPECT_TRUE(Fonts().empty());
    ASSERT_EQ(errors.Calls(), 2);
    EXPECT_NE(errors.messages[0].find("Expected class tavik::ArrayData<struct tavik::GuiFontName>"), std::string::npos)
        << errors.messages[0];
    EXPECT_EQ(errors.messages[1], "NULL reference!");

    errors.messages.clear();
    Run("function GlobalGuiFonts() return { { name = 'ok' }, 7 } end");
    EXPECT_EQ(Fonts(), (std::vector<std::string>{"ok", ""}));
    EXPECT_EQ(errors.Calls(), 2);

    // Sizes that are neither a table nor a float array: the font keeps its name.
    errors.messages.clear();
    Run("function GlobalGuiFonts() return { { name = 'n', sizes = 3 } } end");
    EXPECT_EQ(Fonts(), (std::vector<std::string>{"n"}));
    ASSERT_EQ(errors.Calls(), 1);
    EXPECT_NE(errors.messages[0].find("Expected struct tavik::ArrayData<float,0>"), std::string::npos)
        << errors.messages[0];
}

TEST_F(GuiFontsCall, RetryRunsTheCallAgain) {
    // A wrong value first, then a script error, then a list.
    Run("calls = 0\n"
        "function GlobalGuiFonts()\n"
        "  calls = calls + 1\n"
        "  if calls == 1 then return 5 end\n"
        "  if calls == 2 then error('boom') end\n"
        "  return { { name = 'third' } }\n"
        "end");
    errors.answers = {0, 0};
    EXPECT_EQ(Fonts(), (std::vector<std::string>{"third"}));
    EXPECT_EQ(Eval("calls"), "3");
    ASSERT_EQ(errors.Calls(), 2);
    EXPECT_NE(errors.messages[1].find("boom"), std::string::npos);
}

TEST_F(GuiFontsCall, AMissingFunctionIsReportedAndLeavesNoFonts) {
    ExpectAssertions expect;
    LogCapture log;
    EXPECT_TRUE(Fonts().empty());
    EXPECT_TRUE(log.Has("Failed to call Lua function"));
    EXPECT_EQ(errors.Calls(), 0);
}

}  // namespace
}  // namespace tavik::test
