// The cameras' tuning as the scripts give it: a table by member name, an
// object copied whole, and what a missing function, a failing script or a
// wrong result leave behind.
#include <gtest/gtest.h>

#include <cstring>

#include "camera/camera_config.h"
#include "camera/camera_system.h"
#include "gameplay/controller_task.h"
#include "scene/gameframedata.h"
#include "lua/lua_support.h"
#include "script/game_lua_types.h"
#include "support/harness.h"
#include "tavik/core/bind.h"
#include "thread/support.h"

namespace tavik::test {
namespace {

// Every registered member reads 0 (and the vector (0, 0, 0, 0)).
bool IsZeroRecord(const CameraConfig& c) {
    // Compares raw bytes over the registered members only, so padding and the unregistered
    // reloadRequested are never looked at. A float of -0.0 would count as nonzero, because its
    // sign bit is set.
    for (const bind::DataBinding& m : bind::TypeOf<CameraConfig>().members)
        for (u32 i = 0; i < m.size; ++i)
            if (reinterpret_cast<const u8*>(&c)[m.offset + i] != 0) return false;
    return true;
}

class CameraConfigLua : public LuaFixture {
protected:
    CameraConfigLua() { RegisterGameLuaTypes(L); }

    // Declared before m_system, whose initialiser takes its scope from here, and so destroyed
    // after it.
    HeapScope m_scope{1u << 20};
    CameraSystem m_system{m_scope.Get(), 1, nullptr, nullptr, nullptr, nullptr, nullptr};
};

TEST(CameraConfig, ScriptsReadTheMembersInTheirOwnOrderWithTheirKinds) {
    const auto& members = bind::TypeOf<CameraConfig>().members;
    // The positions are pinned along with the names: a member inserted ahead of index 43 would
    // push enable_blackout to 44 and fail here.
    ASSERT_EQ(members.Size(), 60u);
    EXPECT_STREQ(members[0].name, "thirdperson_cameraHeight");
    EXPECT_STREQ(members[38].name, "thirdperson_fovBoostingExtra");
    EXPECT_STREQ(members[43].name, "enable_blackout");
    EXPECT_STREQ(members[44].name, "hardpoint_avelocityCrashWeight");
    EXPECT_STREQ(members[45].name, "hardpoint_avelocityCrashWeight2");
    EXPECT_STREQ(members[52].name, "replaymixer_avoidOrbitCamera");
    EXPECT_STREQ(members[59].name, "hero_generate");
    // The flag stays out of the binding, which is why IsZeroRecord cannot see it and the tests
    // check it separately.
    for (const bind::DataBinding& m : members) EXPECT_STRNE(m.name, "reloadRequested");

    // A copy keeps the request, the registered record's "[copy]" as well:
    // whoever holds the copy still reloads.
    CameraConfig asked;
    asked.reloadRequested = true;
    asked.hardpoint_recoverySpeed = 3.0f;
    const CameraConfig copy(asked);
    EXPECT_TRUE(copy.reloadRequested);
    const bind::TypeBinding* record = nullptr;
    for (GameLuaTypeGetter getter : GameLuaTypes())
        if (strcmp(getter().name, "CameraConfig") == 0) record = &getter();
    ASSERT_NE(record, nullptr);
    // The constructors are picked by index below: 0 builds a default record and ignores its
    // source, 1 copies from the source.
    ASSERT_EQ(record->constructors.Size(), 2u);
    alignas(CameraConfig) unsigned char made[sizeof(CameraConfig)];
    // The filler byte is nonzero, so a member the constructor failed to write would not read as 0
    // in the checks below.
    std::memset(made, 0xAB, sizeof(made));
    record->constructors[1].construct(made, &asked);
    const auto* copied = reinterpret_cast<const CameraConfig*>(made);
    EXPECT_TRUE(copied->reloadRequested);
    EXPECT_EQ(copied->hardpoint_recoverySpeed, 3.0f);
    EXPECT_EQ(copied->thirdperson_fov, 0.0f);
    // Built over the copy just made, which still holds 3.0 and a raised flag, so the zeroes that
    // follow must come from this constructor.
    record->constructors[0].construct(made, nullptr);
    EXPECT_TRUE(IsZeroRecord(*copied));
    EXPECT_FALSE(copied->reloadRequested);
}

TEST_F(CameraConfigLua, APartialTableSetsThoseMembersAndZeroesTheRest) {
    // Both start out set, so the 0 and false checked at the end show that the load overwrote them
    // and did not just leave defaults.
    m_system.m_config->hardpoint_maxBlackout = 0.5f;
    m_system.m_config->reloadRequested = true;
    Run("function GetCameraConfig() return { thirdperson_fov = 66, enable_blackout = 2, hero_generate = true,"
        " hardpoint_avelocityCrashWeight = GcNew.Vec4(1, 2, 3, 0) } end");
    // The table names 4 of the 60 members; the 56 missing ones raise reports, yet the load still
    // returns true.
    ExpectAssertions missing;
    EXPECT_TRUE(m_system.GetCameraConfig(*state));
    EXPECT_TRUE(missing.Saw("false"));  // each missing member is reported

    const CameraConfig& c = *m_system.m_config;
    EXPECT_EQ(c.thirdperson_fov, 66.0f);
    EXPECT_EQ(c.enable_blackout, 2);
    EXPECT_TRUE(c.hero_generate);
    EXPECT_EQ(c.hardpoint_avelocityCrashWeight.y, 2.0f);
    EXPECT_EQ(c.hardpoint_maxBlackout, 0.0f);
    EXPECT_EQ(c.thirdperson_cameraHeight, 0.0f);
    EXPECT_FALSE(c.reloadRequested);
}

TEST_F(CameraConfigLua, AnObjectIsCopiedWhole) {
    Run("function GetCameraConfig() local c = GcNew.CameraConfig();"
        " SetMembers.CameraConfig(c, { track_maxDist = 40 }) return c end");
    EXPECT_TRUE(m_system.GetCameraConfig(*state));
    EXPECT_EQ(m_system.m_config->track_maxDist, 40.0f);
}

// Every failure leaves a zero record, whatever the previous load gave.
TEST_F(CameraConfigLua, FailuresLeaveAZeroRecord) {
    struct Case {
        const char* script;
        const char* assertion;  // expected report, or null
        int handlerCalls;
    };
    // A global that is missing or not a function raises an assertion and never reaches the error
    // handler. A script that throws or returns the wrong type does the opposite: one handler call
    // and no assertion expected.
    const Case cases[] = {
        {"GetCameraConfig = nil", "false", 0},
        {"GetCameraConfig = 5", "false", 0},
        {"function GetCameraConfig() error('broken') end", nullptr, 1},
        {"function GetCameraConfig() return 3 end", nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // Set again for each case, since the case before has already left the record at zero.
        m_system.m_config->thirdperson_fov = 70.0f;
        errors.messages.clear();
        Run(c.script);
        ExpectAssertions reports;
        EXPECT_FALSE(m_system.GetCameraConfig(*state));
        EXPECT_TRUE(IsZeroRecord(*m_system.m_config));
        if (c.assertion) {
            EXPECT_TRUE(reports.Saw(c.assertion));
        }
        EXPECT_EQ(errors.Calls(), c.handlerCalls);
        // The failing paths must also leave the Lua stack balanced, or values would pile up from
        // one load to the next.
        EXPECT_EQ(lua_gettop(L), 0);
    }
}

TEST_F(CameraConfigLua, AHandlerAnsweringZeroRerunsUntilTheCallSucceeds) {
    Run("calls = 0 function GetCameraConfig() calls = calls + 1"
        " if calls < 3 then error('not yet') end return GcNew.CameraConfig() end");
    // One answer for each failure: calls 1 and 2 throw and are rerun, call 3 returns an object, so
    // the handler runs twice and the script three times.
    errors.answers = {0, 0};
    EXPECT_TRUE(m_system.GetCameraConfig(*state));
    EXPECT_EQ(errors.Calls(), 2);
    EXPECT_EQ(Eval("calls"), "3");
}

TEST_F(CameraConfigLua, TheReloadFlagReloadsAtTheNextPreUpdateOnce) {
    // The field of view carries the call number, so the record itself tells which load filled it.
    Run("calls = 0 function GetCameraConfig() calls = calls + 1 local c = GcNew.CameraConfig();"
        " SetMembers.CameraConfig(c, { thirdperson_fov = calls }) return c end");
    UserInputs inputs;
    GameVisual visual;
    m_system.OnPreUpdate(inputs, visual, nullptr, state.get());
    EXPECT_EQ(Eval("calls"), "0");  // never loaded without the flag

    m_system.m_config->reloadRequested = true;
    m_system.OnPreUpdate(inputs, visual, nullptr, state.get());
    // The second update must find the flag already lowered by the load; otherwise calls and
    // thirdperson_fov would both reach 2.
    m_system.OnPreUpdate(inputs, visual, nullptr, state.get());
    EXPECT_EQ(Eval("calls"), "1");
    EXPECT_EQ(m_system.m_config->thirdperson_fov, 1.0f);
    EXPECT_FALSE(m_system.m_config->reloadRequested);
}

}  // namespace
}  // namespace tavik::test
