// The competition PIN entry: the script panel's calls and axes, one request
// per PIN, polling the stored answer under the service's lock, and the
// player's name from a valid answer.
#include "hud/pin_entry.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/gameplay/frame_hook_fixture.h"
#include "scene/gameframedata.h"
#include "hud/lua_hud_widgets.h"
#include "online/expo_competition.h"

namespace tavik::test {
namespace {

// Draw and InvalidPin note their calls; IsFinished answers Finished, Pin.
constexpr const char* kPinSpyScript = R"(
Calls, Finished, Pin = {}, false, nil
TheLayout = {}
PinEntry = {}
function PinEntry:New() return setmetatable({}, { __index = PinEntry }) end
function PinEntry:Draw(gui, layout, dt, flag, confirm, horizontal, vertical)
  Calls[#Calls + 1] = string.format('Draw(%s,%s,%s,%s,%d,%d,%d)', type(gui), tostring(layout == TheLayout),
                                    tostring(dt), tostring(flag), confirm, horizontal, vertical)
end
function PinEntry:IsFinished()
  Calls[#Calls + 1] = 'IsFinished'
  return Finished, Pin
end
function PinEntry:InvalidPin() Calls[#Calls + 1] = 'InvalidPin' end
)";

// Requests are noted; answers are stored by the test.
class PinCompetition final : public ExpoCompetition {
public:
    void Update(float) override {}
    const ExpoCompetitionConfig& Config() const override { return m_config; }
    // Drops the slot's stored answer as it notes the request, so a look-up after a new PIN finds
    // null until the test calls Answer again.
    void RequestPlayerInfo(const char* pin, u16 vehicle) override {
        requests.push_back(std::string(pin) + "@" + std::to_string(vehicle));
        answers.erase(vehicle);
    }
    const ExpoPlayerInfo* FindPlayerInfo(u16 vehicle) const override {
        // Checked inside the fake, so a poll made without the service's lock fails whichever test
        // caused it.
        EXPECT_TRUE(m_lock.dbg_IsLocked());
        const auto it = answers.find(vehicle);
        return it == answers.end() ? nullptr : &it->second;
    }
    // Creates the slot's answer or overwrites the one there; a test calls it between passes to
    // play the service's reply.
    void Answer(u16 vehicle, bool valid, const char* name) {
        ExpoPlayerInfo& info = answers[vehicle];
        info.valid = valid;
        info.name = name;
    }

    ExpoCompetitionConfig m_config;
    std::vector<std::string> requests;
    std::map<u16, ExpoPlayerInfo> answers;
};

// One local driver (input 0) in vehicle slot 1 of the frame's players.
class PinEntryTest : public FrameHookTest {
protected:
    // The script must run before its globals are read: TheLayout and the PinEntry table both come
    // from kPinSpyScript.
    void SetUp() override {
        FrameHookTest::SetUp();
        AddPlayers(0);
        m_lua = std::make_unique<LuaState>(nullptr, &m_handler);
        ASSERT_TRUE(LuaDoString(*m_lua, kPinSpyScript, "pin"));
        TryGetGlobal(m_layout, m_lua->L, LuaGlobalKey("TheLayout", true));
        NewLuaHudWidget(m_pin.m_table, *m_lua, "PinEntry", nullptr, nullptr, nullptr);
        ASSERT_FALSE(m_pin.m_table.Empty());
        // The tests start from a shown entry, because once visible is false a pass returns true
        // without calling the script.
        m_pin.exists = m_pin.visible = true;
        m_visual.players = m_players->ExportVisual(m_scope, Inputs(m_numUsers));
        // A quarter is exact in binary, so the script's tostring gives the plain 0.25 in the
        // expected Draw strings.
        m_time.dt = 0.25f;
    }
    // Both references need a living Lua state to release into, so they go here, before m_lua is
    // destroyed with the fixture.
    void TearDown() override {
        m_pin.m_table.Release(m_lua->L);
        m_layout.Release(m_lua->L);
        FrameHookTest::TearDown();
    }

    // One pass with the script answering (finished, pin); pin null is nil.
    bool Pass(bool finished, const char* pin) {
        // IsFinished reads the globals Finished and Pin when it is called, so both are set before
        // UpdateGui runs. Each lua_setglobal pops the value pushed for it and leaves the stack
        // level.
        lua_State* L = m_lua->L;
        lua_pushboolean(L, finished);
        lua_setglobal(L, "Finished");
        if (pin)
            lua_pushstring(L, pin);
        else
            lua_pushnil(L);
        lua_setglobal(L, "Pin");
        return m_pin.UpdateGui(*m_lua, Gui(), m_layout, m_time, m_visual, Inputs(m_numUsers), &m_competition,
                               m_players, 0);
    }
    // The script calls since the last look, space-separated.
    std::string TakeCalls() {
        // Reads the list, then swaps in an empty one, so a look covers only the passes since the
        // look before it.
        const std::string calls = JoinLuaStrings(m_lua->L, "Calls");
        EXPECT_TRUE(LuaDoString(*m_lua, "Calls = {}", "pin"));
        return calls;
    }
    // An int's address stands in for the gui and must not be dereferenced; the spy's Draw only
    // asks its type, which prints as userdata.
    GuiContext* Gui() { return reinterpret_cast<GuiContext*>(&m_guiStandIn); }
    // Requests and answers are keyed by the vehicle's index plus one, so the test must store its
    // answers under the same number.
    u16 Slot() const { return u16(VehicleOf(0).Index() + 1); }

    // Members are destroyed in reverse order: the Lua state goes first, while the handler it was
    // given and the answers behind that handler still exist.
    ErrorAnswers m_errors;
    LuaErrorHandler m_handler{&m_errors, &ErrorAnswers::OnError};
    std::unique_ptr<LuaState> m_lua;
    LuaTableReference m_layout;
    PinEntry m_pin;
    PinCompetition m_competition;
    GameVisual m_visual;
    FrameTimeSample m_time;
    int m_guiStandIn = 0;
};

TEST_F(PinEntryTest, APlayerWithoutControllerOrVehicleHasNothingToEnter) {
    struct Case {
        const char* name;
        s32 controller;
        bool viewport;
        u32 slot;
    };
    const Case cases[] = {
        {"no controller", -1, true, 0},
        {"a controller beyond the users", 7, true, 0},
        {"no viewport with a vehicle", 0, false, 0},
        {"a slot beyond the controller list", 0, true, 5},
    };
    PlayerVisual& pv = *m_visual.players.Get();
    // Kept so that the row after the -1 one gets its vehicle back; otherwise the last case would
    // pass for the wrong reason.
    const PlayerVisual::Viewport viewport = pv.viewports[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pv.inputIndices[0] = c.controller;
        pv.viewports[0].vehicleIndex = c.viewport ? viewport.vehicleIndex : -1;
        // The result is true although no PIN was entered: there is nothing to wait for, and the
        // script is not even asked to draw.
        EXPECT_TRUE(m_pin.UpdateGui(*m_lua, Gui(), m_layout, m_time, m_visual, Inputs(m_numUsers), &m_competition,
                                    m_players, c.slot));
        EXPECT_EQ(TakeCalls(), "");
        EXPECT_TRUE(m_pin.visible) << "the entry stays active";
    }
}

TEST_F(PinEntryTest, TheMenuButtonsGiveThreeAxes) {
    struct Case {
        const char* name;
        std::vector<InputSlot MenuUserInput::*> pressed;
        const char* draw;
    };
    const Case cases[] = {
        {"nothing", {}, "Draw(userdata,true,0.25,false,0,0,0)"},
        {"ok and cancel cancel out", {&MenuUserInput::ok, &MenuUserInput::cancel}, "Draw(userdata,true,0.25,false,0,0,0)"},
        {"cancel", {&MenuUserInput::cancel}, "Draw(userdata,true,0.25,false,-1,0,0)"},
        {"ok, right, down", {&MenuUserInput::ok, &MenuUserInput::right, &MenuUserInput::down},
         "Draw(userdata,true,0.25,false,1,1,1)"},
        {"left and up", {&MenuUserInput::left, &MenuUserInput::up}, "Draw(userdata,true,0.25,false,0,-1,-1)"},
        {"left and right, down and up", {&MenuUserInput::left, &MenuUserInput::right, &MenuUserInput::down,
                                          &MenuUserInput::up},
         "Draw(userdata,true,0.25,false,0,0,0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Presses would otherwise carry over: ok left from the second row would turn the cancel
        // row's -1 into 0.
        Inputs(m_numUsers).ResetAll();
        // The three numbers are ok minus cancel, right minus left and down minus up, so opposite
        // buttons pressed together give 0.
        for (InputSlot MenuUserInput::*b : c.pressed) (Inputs(m_numUsers).users[0].menu.*b).presses = 1;
        EXPECT_FALSE(Pass(false, nullptr));
        EXPECT_EQ(TakeCalls(), std::string(c.draw) + " IsFinished");
    }
    EXPECT_TRUE(m_competition.requests.empty());
}

TEST_F(PinEntryTest, OnePinIsRequestedOnceAndAValidAnswerNamesThePlayerOnce) {
    EXPECT_FALSE(Pass(true, "1234"));
    EXPECT_FALSE(Pass(true, "1234"));  // polls: no answer yet
    // Two finished passes with the same PIN make one request; the second pass only looks for the
    // answer.
    EXPECT_EQ(m_competition.requests, std::vector<std::string>{"1234@" + std::to_string(Slot())});
    // Stored after the request, since the request itself erases what the slot held.
    m_competition.Answer(Slot(), true, "Competitor Ann");
    // Throws away the calls of the two waiting passes, so the next look shows the accepting pass
    // alone.
    TakeCalls();
    // The pass that finds the valid answer still draws and asks IsFinished first; then it names
    // the player, hides the entry and returns true.
    EXPECT_TRUE(Pass(true, "1234"));
    EXPECT_EQ(TakeCalls(), "Draw(userdata,true,0.25,false,0,0,0) IsFinished");
    EXPECT_EQ(m_players->GetPlayer(0)->name, "Competitor Ann");
    EXPECT_FALSE(m_pin.visible);
    // Done: no further script calls.
    EXPECT_TRUE(Pass(true, "1234"));
    EXPECT_EQ(TakeCalls(), "");
    EXPECT_EQ(m_competition.requests.size(), 1u);
}

TEST_F(PinEntryTest, AnInvalidAnswerIsToldEveryFrameUntilAnotherPin) {
    EXPECT_FALSE(Pass(true, "11"));
    m_competition.Answer(Slot(), false, "");
    TakeCalls();
    // Two frames show that the refusal repeats: PIN and stored answer are unchanged, so each pass
    // finds the same invalid answer and tells the script.
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_FALSE(Pass(true, "11"));
        EXPECT_EQ(TakeCalls(), "Draw(userdata,true,0.25,false,0,0,0) IsFinished InvalidPin");
    }
    // A new PIN is sent and drops the stored answer.
    EXPECT_FALSE(Pass(true, "22"));
    EXPECT_EQ(m_competition.requests.size(), 2u);
    EXPECT_TRUE(m_competition.answers.empty());
    EXPECT_FALSE(Pass(true, "22"));
    // Neither pass with 22 calls InvalidPin, because the refusal of 11 went with the erased
    // answer.
    EXPECT_EQ(TakeCalls(), "Draw(userdata,true,0.25,false,0,0,0) IsFinished Draw(userdata,true,0.25,false,0,0,0) IsFinished");
    EXPECT_TRUE(m_pin.visible);
}

// A nil PIN equals the empty last one: no request, straight to the look-up.
TEST_F(PinEntryTest, AFinishedNilPinGoesStraightToTheLookUp) {
    EXPECT_FALSE(Pass(true, nullptr));
    EXPECT_TRUE(m_competition.requests.empty());
    // No request was made, so the true result below can only come from looking up this answer.
    m_competition.Answer(Slot(), true, "Nobody");
    EXPECT_TRUE(Pass(true, nullptr));
    EXPECT_EQ(m_players->GetPlayer(0)->name, "Nobody");
}

}  // namespace
}  // namespace tavik::test
