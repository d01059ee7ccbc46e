// What native code relies on when it asks a script for a record: a missing
// function gives the default, an error is logged and retried or given up on
// as the error hook answers, a table names every member, and a table result
// by pointer needs the caller's scratch scope.
#include <gtest/gtest.h>

#include <string>

#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "tavik/lua/lua_call.h"
#include "tavik/lua/lua_glue.h"
#include "thread/support.h"
#include "vehicle/cos_gradient.h"

namespace tavik::test {
namespace {

class ScriptContract : public LuaFixture {
protected:
    ScriptContract() { RegisterGameLuaTypes(L); }
    CosGradient Call(const char* function) {
        CosGradient fallback;
        fallback.phase = {9, 9, 9};
        return LuaCallForRecord<CosGradient>(*state, function, fallback);
    }
};

TEST_F(ScriptContract, MissingFunctionGivesTheDefault) {
    ExpectAssertions expect;
    EXPECT_EQ(Call("NoSuchFunction").phase.x, 9.0f);
    EXPECT_EQ(errors.Calls(), 0);
}

TEST_F(ScriptContract, ErrorsAreLoggedAndRetriedOrGivenUpAsTheHookAnswers) {
    Run("calls = 0 function Gradient() calls = calls + 1 if calls < 3 then error('boom') end "
        "return {offset = {1, 1, 1}, amp = {2, 2, 2}, freq = {3, 3, 3}, phase = {4, 4, 4}} end");
    errors.answers = {0, 1};
    LogCapture log;
    // 0 calls again, 1 keeps the default.
    EXPECT_EQ(Call("Gradient").phase.x, 9.0f);
    EXPECT_EQ(errors.Calls(), 2);
    EXPECT_EQ(Eval("calls"), "2");
    EXPECT_EQ(log.Count("Lua: "), 2);
    EXPECT_EQ(log.Count("boom"), 2);
    // A third call succeeds.
    const CosGradient g = Call("Gradient");
    EXPECT_EQ(g.offset.x, 1.0f);
    EXPECT_EQ(g.phase.z, 4.0f);
}

TEST_F(ScriptContract, TableMustNameEveryMember) {
    Run("function Partial() return {offset = {1, 1, 1}, amp = {2, 2, 2}, freq = {3, 3, 3}} end");
    LogCapture log;
    ExpectAssertions expect;
    const CosGradient g = Call("Partial");
    EXPECT_EQ(expect.Count(), 1);
    EXPECT_EQ(log.Count("phase was missing from the table"), 1);
    EXPECT_EQ(g.offset.x, 1.0f);
    EXPECT_EQ(g.phase.x, 9.0f);
    // An object is copied whole.
    Run("function Object() local g = GcNew.CosGradient() SetMembers.CosGradient(g, {freq = {5, 5, 5}}) return g end");
    EXPECT_EQ(Call("Object").freq.y, 5.0f);
}

TEST_F(ScriptContract, TableAsPointerResultNeedsAScratchScope) {
    Run("function Table() return {offset = {1, 2, 3}, amp = {0, 0, 0}, freq = {0, 0, 0}, phase = {0, 0, 0}} end");
    auto read = [&](Scope* scratch) {
        return LuaPCallResult<0>(*state, LuaGlobalKey("Table"), 1, static_cast<const CosGradient*>(nullptr),
                                 [scratch](lua_State* L, int first, const CosGradient*& out, LuaErrorSink sink) {
                                     out = FetchLuaResultPointer<CosGradient>(L, first, scratch, sink);
                                 });
    };
    {
        LogCapture log;
        ExpectAssertions expect;
        EXPECT_EQ(read(nullptr), nullptr);
        EXPECT_TRUE(expect.Saw(lua_texts::kScratchScopeRequired));
    }
    HeapScope scratch;
    const CosGradient* g = read(&scratch.Get());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->offset.z, 3.0f);
}

}  // namespace
}  // namespace tavik::test
